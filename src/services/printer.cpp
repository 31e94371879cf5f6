#include "services/printer.h"

#include "core/errors.h"
#include "core/utf8_text.h"
#include "db/local_db.h"
#include "services/escpos.h"
#include "services/spooler.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace brewnest {

namespace {

const char *const RECEIPT_SAVED = ". Receipt saved to file.";

PrintResult print_job(const LocalDB *store, const std::string &text, bool cash, const JobSink *sink)
{
    const std::string printer = store ? store->get_setting(SETTING_PRINTER, "") : std::string();
    if (printer.empty())
        return { false, "No printer selected (Admin \u2192 Receipt). Receipt saved to file." };
    if (sink == nullptr)
        return { false, "Printing is only supported on Windows. Receipt saved to file." };
    try {
        const bool cut = _flag(*store, SETTING_CUT, true);
        const bool open_drawer = cash && _flag(*store, SETTING_DRAWER, false);
        (*sink)(printer, build_escpos(text, cut, open_drawer, paper_mm(store)));
    } catch (const std::exception &error) {
        return { false, "Printer not ready (" + printer + "): " + error.what() + RECEIPT_SAVED };
    } catch (...) {
        return { false, "Printer not ready (" + printer + "): unknown error" + RECEIPT_SAVED };
    }
    return { true, "Printed on " + printer };
}

std::string ruler(int width)
{
    const std::string digits = "1234567890";
    std::string out;
    for (int i = 0; i < width / 10; ++i)
        out += digits;
    return out + digits.substr(0, static_cast<std::size_t>(width % 10));
}

std::string amount_row(const std::string &label, int width)
{
    return pad_right(label, static_cast<std::size_t>(std::max(0, width - 10))) + pad_left("40.00", 10);
}

} // namespace

std::string paper_mm(const LocalDB *store)
{
    if (store == nullptr)
        return DEFAULT_PAPER;
    const std::string value = store->get_setting(SETTING_PAPER, DEFAULT_PAPER);
    return PAPER_COLUMNS.count(value) ? value : DEFAULT_PAPER;
}

int receipt_columns(const LocalDB *store)
{
    return PAPER_COLUMNS.at(paper_mm(store));
}

bool _flag(const LocalDB &store, const std::string &key, bool fallback)
{
    const std::string value = trim(store.get_setting(key, fallback ? "1" : "0"));
    return value == "1" || value == "true" || value == "yes";
}

PrintResult print_text(const LocalDB *store, const std::string &text, bool cash)
{
    const JobSink spooler
        = [](const std::string &printer, const std::string &job) { send_raw(printer, job); };
    return print_job(store, text, cash, spooler_available() ? &spooler : nullptr);
}

PrintResult print_text(const LocalDB *store, const std::string &text, bool cash, const JobSink &sink)
{
    return print_job(store, text, cash, &sink);
}

std::string test_page(int columns)
{
    const std::size_t w = static_cast<std::size_t>(std::max(0, columns));
    const std::string rows[] = {
        std::string(w, '='),
        centre("TilloWave", w),
        centre("Printer test", w),
        std::string(w, '='),
        "Paper width: " + std::string(columns >= 48 ? "80" : "58") + " mm (" + std::to_string(columns)
            + " chars)",
        ruler(columns),
        amount_row("Masala Tea x2", columns),
        amount_row("TOTAL", columns),
        std::string(w, '-'),
        "\u0bae\u0b9a\u0bbe\u0bb2\u0bbe \u0b9f\u0bc0 \u00b7 \u092e\u0938\u093e\u0932\u093e "
        "\u091a\u093e\u092f \u00b7 "
        "\u0cae\u0cb8\u0cbe\u0cb2\u0cbe \u0c9f\u0cc0",
        centre("If this line fits on one row,", w),
        centre("the paper width is correct.", w),
        std::string(w, '='),
    };
    std::string page;
    for (const std::string &row : rows) {
        if (!page.empty())
            page += '\n';
        page += row;
    }
    return page;
}

std::string save_receipt_file(
    const std::string &text, const std::string &receipts_dir, const std::string &bill_number)
{
    // The bill number becomes a file name; it must not reach outside the folder.
    if (bill_number.empty() || bill_number == "." || bill_number == ".."
        || bill_number.find_first_of("/\\") != std::string::npos)
        throw UserError("Invalid bill number for a receipt file: " + bill_number);

    const QString folder = QString::fromStdString(receipts_dir);
    if (!QDir().mkpath(folder))
        throw UserError("Could not create the receipts folder " + receipts_dir);
    const QString path = QDir(folder).filePath(QString::fromStdString(bill_number) + QStringLiteral(".txt"));

    QByteArray bytes = QByteArray::fromStdString(text);
#ifdef _WIN32
    bytes.replace("\n", "\r\n");
#endif
    // Written beside the target and renamed over it, so a crash never leaves half a receipt.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError("Could not write the receipt file " + path.toStdString() + ": "
            + file.errorString().toStdString());
    return QDir::toNativeSeparators(path).toStdString();
}

PrintResult try_print_receipt(const std::string &text, const LocalDB *store, bool cash)
{
    return print_text(store, text, cash);
}

} // namespace brewnest
