/*
 * Turns receipt text into a print job and hands it to the chosen printer, or saves it as a file.
 * print_text reads the shop's settings and passes them to print_with, which builds the ESC/POS
 * bytes and lets deliver pick the network or the spooler. Sending runs on a worker thread when
 * called from the application's own thread. Failures to build or send the job become a result with
 * a sentence for the cashier, while saving a file reports them by throwing UserError.
 */
#include "services/printer.h"

#include "core/errors.h"
#include "core/utf8_text.h"
#include "db/local_db.h"
#include "services/escpos.h"
#include "services/network_printer.h"
#include "services/spooler.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <exception>
#include <optional>

namespace brewnest {

const char *const RECEIPT_FILE_KEPT = "Receipt saved to file.";

namespace {

// Already says that the receipt was saved, so `kept` is not added to it.
const char *const NO_PRINTER = "No printer selected (Admin \u2192 Receipt). Receipt saved to file.";

// Runs `work` on a thread of its own when called on the event loop's thread, and keeps that loop
// turning without user input meanwhile: timers and painting go on, no click or key can start a
// second checkout. Elsewhere (the command line, tests without an application) it runs in place.
template <class Work> auto beside_event_loop(Work work) -> decltype(work())
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return work();
    // Filled by the worker, so `work` must return a value, not void. The references the worker
    // captures stay valid because this function waits for it before returning.
    std::optional<decltype(work())> result;
    std::exception_ptr error;
    QEventLoop loop;
    QThread *thread = QThread::create([&] {
        try {
            result = work();
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over and thrown again on the calling thread.
            error = std::current_exception();
        }
    });
    // The loop belongs to the calling thread, so quit arrives as a queued event. A worker that
    // finishes before exec starts is still noticed.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    // The override cursor exists only in a GUI application; a plain QCoreApplication goes without.
    const bool gui = qobject_cast<QGuiApplication *>(app) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal comes shortly before the thread has really ended, and deleting a running
    // QThread is fatal.
    thread->wait();
    delete thread;
    if (gui)
        QGuiApplication::restoreOverrideCursor();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// "Access is denied. " becomes "Access is denied", so callers can add their own full stop without
// doubling it.
std::string without_full_stop(std::string text)
{
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The message for the cashier once the target took the job; throws with the failure's sentence.
std::string deliver(const PrinterTarget &target, const std::string &job)
{
    if (target.kind == PrinterTarget::Kind::network)
        return beside_event_loop(
            [&] { return send_to_network_printer(target.host, target.port, printer_label(target), job); });
    // Network failures already arrive as full sentences, so only spooler errors are wrapped here
    // with the queue's name.
    try {
        return beside_event_loop([&] { return send_raw(target.queue, job); });
    } catch (const std::exception &error) {
        throw PrinterFault(
            "Printer not ready (" + target.queue + "): " + without_full_stop(error.what()) + ".");
    }
}

// For 32 columns: three full runs of ten, then "12".
std::string ruler(int width)
{
    const std::string digits = "1234567890";
    std::string out;
    for (int i = 0; i < width / 10; ++i)
        out += digits;
    return out + digits.substr(0, static_cast<std::size_t>(width % 10));
}

// The last 10 columns hold the amount and the label is padded to the rest, 22 of 32.
std::string amount_row(const std::string &label, int width)
{
    return pad_right(label, static_cast<std::size_t>(std::max(0, width - 10))) + pad_left("40.00", 10);
}

} // namespace

// An unknown stored value falls back to the default, which lets receipt_columns use at() on the
// result. DEFAULT_PAPER must itself stay a key of PAPER_COLUMNS.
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

// The comparison is exact, so "TRUE" or "on" reads as false. The fallback is passed as text and
// goes through the same test.
bool _flag(const LocalDB &store, const std::string &key, bool fallback)
{
    const std::string value = trim(store.get_setting(key, fallback ? "1" : "0"));
    return value == "1" || value == "true" || value == "yes";
}

PrintSettings print_settings(const LocalDB &store, bool cash)
{
    PrintSettings settings;
    settings.target = parse_printer_setting(store.get_setting(SETTING_PRINTER, ""));
    settings.paper = paper_mm(&store);
    settings.cut = _flag(store, SETTING_CUT, true);
    // The drawer opens only for a cash sale, and only if the setting allows it.
    settings.open_drawer = cash && _flag(store, SETTING_DRAWER, false);
    return settings;
}

// `kept` tells where the receipt went instead, so it is added to failure messages and left out on
// success.
PrintResult print_with(const PrintSettings &settings, const std::string &text, const std::string &kept)
{
    if (settings.target.kind == PrinterTarget::Kind::none)
        return { false, NO_PRINTER };
    const std::string tail = kept.empty() ? std::string() : " " + kept;
    try {
        return { true,
            deliver(
                settings.target, build_escpos(text, settings.cut, settings.open_drawer, settings.paper)) };
    } catch (const PrinterFault &fault) {
        // PrinterFault derives from std::exception and must be caught first, or its finished
        // sentence would be wrapped in a second "Printer not ready".
        return { false, fault.what() + tail };
    } catch (const std::exception &error) {
        return { false,
            "Printer not ready (" + printer_label(settings.target) + "): " + without_full_stop(error.what())
                + "." + tail };
    } catch (...) {
        return { false, "Printer not ready (" + printer_label(settings.target) + ")." + tail };
    }
}

PrintResult print_text(const LocalDB *store, const std::string &text, bool cash, const std::string &kept)
{
    if (store == nullptr || store->get_setting(SETTING_PRINTER, "").empty())
        return { false, NO_PRINTER };
    PrintSettings settings;
    // Settings that cannot be read give a failed result with `kept`, like a failed print.
    try {
        settings = print_settings(*store, cash);
    } catch (const std::exception &error) {
        return { false, std::string(error.what()) + (kept.empty() ? "" : " " + kept) };
    }
    return print_with(settings, text, kept);
}

std::string test_page(int columns)
{
    // Keeps a negative count from turning into a huge unsigned width.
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
    // Line breaks go between rows only, so the page does not end with one.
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
    // Expects text with bare "\n"; an existing "\r\n" would become "\r\r\n".
    bytes.replace("\n", "\r\n");
#endif
    // Written beside the target and renamed over it, so a crash never leaves half a receipt.
    QSaveFile file(path);
    // The order matters: commit does the rename, and it is reached only after a full write. On
    // failure an earlier receipt of that name stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError("Could not write the receipt file " + path.toStdString() + ": "
            + file.errorString().toStdString());
    return QDir::toNativeSeparators(path).toStdString();
}

PrintResult try_print_receipt(
    const std::string &text, const LocalDB *store, bool cash, const std::string &kept)
{
    return print_text(store, text, cash, kept);
}

} // namespace brewnest
