#include "services/escpos.h"

#include "billing/upi_intent.h"
#include "core/errors.h"
#include "services/receipt_image.h"

#include <QString>

namespace brewnest {

const std::map<std::string, int> PAPER_COLUMNS = { { "58", 32 }, { "80", 48 } };
const std::map<std::string, int> PAPER_DOTS = { { "58", 384 }, { "80", 576 } };
const std::string DEFAULT_PAPER = "58";

const std::string ESC = "\x1b";
const std::string GS = "\x1d";
const std::string INIT = ESC + "@";
const std::string DRAWER_KICK = ESC + std::string("p\x00\x19\xfa", 4);
const std::string CUT = GS + std::string("V\x42\x00", 3);
const std::string ALIGN_CENTRE = ESC + std::string("a\x01", 2);
const std::string ALIGN_LEFT = ESC + std::string("a\x00", 2);

const AsciiFallback ASCII_FALLBACKS[7] = {
    { u'\u2014', "-" },
    { u'\u2013', "-" },
    { u'\u20b9', "Rs." },
    { u'\u2019', "'" },
    { u'\u2018', "'" },
    { u'\u201c', "\"" },
    { u'\u201d', "\"" },
};

namespace {

QString with_fallbacks(const std::string &utf8)
{
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (const AsciiFallback &fallback : ASCII_FALLBACKS)
        text.replace(QChar(fallback.character), QString::fromLatin1(fallback.replacement));
    return text;
}

bool all_ascii(const QString &text)
{
    for (QChar ch : text) {
        if (ch.unicode() > 127)
            return false;
    }
    return true;
}

// Receipt text reaches the printer as bytes, so a control character in an item name would run as
// a command (ESC p kicks the drawer, GS V cuts). CR LF becomes LF and every other C0 control a
// space, which keeps the columns; UTF-8 never uses these bytes inside a longer character.
std::string printer_safe_text(const std::string &utf8)
{
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        text += byte < 0x20 && byte != '\n' ? ' ' : utf8[i];
    }
    return text;
}

// GS ( k pL pH cn fn parameters: the 2-symbol QR functions share this frame.
std::string qr_function(char fn, const std::string &parameters)
{
    const std::size_t length = parameters.size() + 2; // cn and fn count in pL pH
    return GS + "(k" + static_cast<char>(length & 0xFF) + static_cast<char>(length >> 8) + "1" + fn
        + parameters;
}

// Rows as they are, but a payment link row as the printer's QR code.
std::string text_body(const std::string &ascii, const std::string &paper)
{
    std::string body;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = ascii.find('\n', start);
        const std::string row
            = ascii.substr(start, end == std::string::npos ? std::string::npos : end - start);
        body += is_upi_payment_link(row) ? ALIGN_CENTRE + escpos_qr(row, paper) + ALIGN_LEFT : row;
        if (end == std::string::npos)
            return body;
        body += '\n';
        start = end + 1;
    }
}

} // namespace

bool needs_image(const std::string &utf8)
{
    return !all_ascii(with_fallbacks(utf8));
}

std::string build_escpos(const std::string &utf8, bool cut, bool open_drawer, const std::string &paper)
{
    std::string job = INIT;
    if (open_drawer)
        job += DRAWER_KICK;

    const std::string text = printer_safe_text(utf8);
    const QString substituted = with_fallbacks(text);
    if (all_ascii(substituted)) {
        // Only 0..127 remain, which code page 437 maps to the same bytes.
        job += text_body(substituted.toLatin1().toStdString(), paper);
    } else {
        job += raster_bytes(render_receipt_image(text, PAPER_DOTS.at(paper), PAPER_COLUMNS.at(paper)));
    }

    job += "\n\n\n\n";
    if (cut)
        job += CUT;
    return job;
}

std::string escpos_qr(const std::string &data, const std::string &paper)
{
    if (data.size() + 3 > 0xFFFF)
        throw UserError("Too much data for a printed QR code (" + std::to_string(data.size()) + " bytes)");
    const char module_dots = paper == "80" ? 8 : 6;
    return qr_function('A', std::string("2\0", 2)) // model 2
        + qr_function('C', std::string(1, module_dots)) + qr_function('E', "1") // level M
        + qr_function('P', "0" + data) // store
        + qr_function('Q', "0"); // print the stored symbol
}

} // namespace brewnest
