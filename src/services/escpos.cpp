#include "services/escpos.h"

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

    const QString substituted = with_fallbacks(utf8);
    if (all_ascii(substituted)) {
        QString body = substituted;
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Only 0..127 remain, which code page 437 maps to the same bytes.
        job += body.toLatin1().toStdString();
    } else {
        job += raster_bytes(render_receipt_image(utf8, PAPER_DOTS.at(paper), PAPER_COLUMNS.at(paper)));
    }

    job += "\n\n\n\n";
    if (cut)
        job += CUT;
    return job;
}

} // namespace brewnest
