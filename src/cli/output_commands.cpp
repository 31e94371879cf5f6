// tillowave-cli escpos / print / test-page / render / photo: print jobs (written out or sent to a
// printer the way the POS sends them), the printer test page, receipt images and product photos.

#include "cli/arguments.h"
#include "cli/command.h"
#include "core/errors.h"
#include "services/escpos.h"
#include "services/item_images.h"
#include "services/printer.h"
#include "services/receipt_image.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QSaveFile>
#include <QString>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#include <cstdio>
#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

namespace brewnest::cli {

namespace {

// Drawing text and decoding pictures need a GUI application; the CLI shows no window, so
// the offscreen platform serves unless the caller chose one.
void ensure_gui()
{
    // Qt allows one application object per process, so a repeated call must stop here.
    if (QGuiApplication::instance() != nullptr)
        return;
    // Set before the application is constructed, because Qt picks its platform plugin during
    // construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own notices (fonts, runtime folder) would break the one-line error rule.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // Debug, info and warning messages are dropped; critical and fatal ones still reach
        // stderr.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::cerr << message.toStdString() << std::endl;
    });
    // QGuiApplication keeps references to argc and argv for its whole life, so these are static
    // like the application itself rather than locals that would dangle after the return.
    static int argc = 1;
    static char name[] = "tillowave-cli";
    static char *argv[] = { name, nullptr };
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

// libpng writes its own "libpng error" line straight to stderr before Qt reports the failure;
// while a picture is decoded, stderr is muted so a bad file gives the CLI's one error line only.
class MutedStderr {
public:
    MutedStderr()
    {
        // Pushes out what is already buffered while descriptor 2 still points at the real stderr;
        // otherwise it would end up in the null device.
        std::fflush(stderr);
#ifdef _WIN32
        // Works on the descriptor rather than on std::cerr, because a C library writes through
        // stderr directly. The duplicate remembers where descriptor 2 pointed so that the
        // destructor can put it back.
        saved_ = _dup(2);
        const int sink = _open("NUL", _O_WRONLY);
        // If the null device cannot be opened, stderr simply stays as it was and decoding goes on
        // unmuted.
        if (sink >= 0) {
            _dup2(sink, 2);
            _close(sink);
        }
#else
        saved_ = ::dup(2);
        const int sink = ::open("/dev/null", O_WRONLY);
        if (sink >= 0) {
            ::dup2(sink, 2);
            ::close(sink);
        }
#endif
    }
    ~MutedStderr()
    {
        if (saved_ < 0)
            return;
        // Flushed before descriptor 2 is restored, so text buffered while muted goes to the null
        // device and does not appear afterwards.
        std::fflush(stderr);
#ifdef _WIN32
        _dup2(saved_, 2);
        _close(saved_);
#else
        ::dup2(saved_, 2);
        ::close(saved_);
#endif
    }
    // A copy would hold the same saved descriptor, and both destructors would restore and close
    // it.
    MutedStderr(const MutedStderr &) = delete;
    MutedStderr &operator=(const MutedStderr &) = delete;

private:
    // Duplicate of the original stderr, owned by this object; negative when none is held.
    int saved_ = -1;
};

// Takes the value-less flags out of `args`; returns which of them were present.
std::set<std::string> take_flags(std::vector<std::string> &args, const std::set<std::string> &flags)
{
    // Flags have to leave the list before parse_arguments sees it, since that refuses an option
    // without a value. From { "--no-cut", "--in", "a.txt" } the list keeps { "--in", "a.txt" } and
    // the result is { "--no-cut" }. The other arguments keep their order, and a repeated flag
    // counts once.
    std::set<std::string> found;
    const auto is_flag = [&](const std::string &arg) {
        if (!flags.count(arg))
            return false;
        found.insert(arg);
        return true;
    };
    args.erase(std::remove_if(args.begin(), args.end(), is_flag), args.end());
    return found;
}

std::string read_text(const std::optional<std::string> &path)
{
    // Without a path, standard input is read until it ends.
    if (!path)
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        throw UserError("cannot read " + *path);
    std::ostringstream content;
    // An empty file makes this insertion set the fail bit of content, but str() still returns the
    // empty text, so it is not an error.
    content << in.rdbuf();
    return content.str();
}

void write_whole(const std::string &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves an existing file at the path untouched.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError("cannot write " + path + ": " + file.errorString().toStdString());
}

std::string parse_paper(const Arguments &parsed)
{
    const std::string paper = parsed.option("--paper").value_or(DEFAULT_PAPER);
    // Whatever is returned is a key of PAPER_COLUMNS, which run_render relies on when it looks the
    // paper up with at().
    if (!PAPER_COLUMNS.count(paper))
        throw UserError("paper must be 58 or 80, not \"" + paper + "\"");
    return paper;
}

// The receipt text (from --in or standard input) and the job options escpos and print share.
struct JobRequest {
    Arguments parsed;
    PrintSettings settings;
    std::string text;
};

// Takes the arguments by value because take_flags edits them. own_option is the one option the two
// callers do not share: "--out" for escpos, "--printer" for print.
JobRequest job_request(std::vector<std::string> rest, const char *own_option)
{
    const std::set<std::string> flags = take_flags(rest, { "--no-cut", "--drawer" });
    JobRequest request;
    request.parsed = parse_arguments(rest, { "--paper", "--in", own_option }, 0);
    request.settings.paper = parse_paper(request.parsed);
    request.settings.cut = !flags.count("--no-cut");
    request.settings.open_drawer = flags.count("--drawer") > 0;
    request.text = read_text(request.parsed.option("--in"));
    // The GUI application is started only for text that needs drawing, and before the callers
    // build or send the job.
    if (needs_image(request.text))
        ensure_gui();
    return request;
}

int run_escpos(const std::vector<std::string> &args, std::ostream &out)
{
    const JobRequest request = job_request(args, "--out");
    const PrintSettings &settings = request.settings;
    const std::string job = build_escpos(request.text, settings.cut, settings.open_drawer, settings.paper);
    // The job goes out without a trailing newline, unlike the text commands, because an extra byte
    // would become part of the print job.
    if (const auto path = request.parsed.option("--out"))
        write_whole(*path, QByteArray::fromStdString(job));
    else
        out << job;
    return 0;
}

int run_print(const std::vector<std::string> &args, std::ostream &out)
{
    JobRequest request = job_request(args, "--printer");
    const auto printer = request.parsed.option("--printer");
    if (!printer || printer->empty())
        throw UserError("--printer TARGET is required (a queue name, or socket://HOST[:PORT])");
    // job_request leaves the target unset, so it has to be filled in before print_with is called.
    request.settings.target = parse_printer_setting(*printer);
    const PrintResult result = print_with(request.settings, request.text, "");
    // A failed print comes back as a result, not an exception; throwing here turns its message
    // into the error line and the failure status.
    if (!result.ok)
        throw UserError(result.message);
    out << result.message << "\n";
    return 0;
}

int run_test_page(const std::vector<std::string> &args, std::ostream &out)
{
    const Arguments parsed = parse_arguments(args, { "--columns" }, 0);
    // The default passes through parse_width as text, just like a given value.
    out << test_page(parse_width(parsed.option("--columns").value_or("32"))) << "\n";
    return 0;
}

int run_render(const std::vector<std::string> &args, std::ostream &)
{
    const Arguments parsed = parse_arguments(args, { "--paper", "--in", "--out" }, 0);
    const std::string paper = parse_paper(parsed);
    const auto in = parsed.option("--in");
    const auto png = parsed.option("--out");
    // An absent --in is refused here because read_text would otherwise wait on standard input.
    if (!in || !png)
        throw UserError("--in FILE and --out PNG are required");
    const std::string text = read_text(in);
    ensure_gui();
    QSaveFile file(QString::fromStdString(*png));
    // The steps run in order and stop at the first failure: open, draw and encode, then commit.
    // The image is not drawn if the file cannot be opened, and a failed encoding never reaches
    // commit, so an earlier PNG at that path survives.
    if (!file.open(QIODevice::WriteOnly)
        || !printed_dots(render_receipt_image(text, PAPER_DOTS.at(paper), PAPER_COLUMNS.at(paper)))
                .save(&file, "PNG")
        || !file.commit())
        throw UserError("cannot write " + *png + ": " + file.errorString().toStdString());
    return 0;
}

int run_photo(const std::vector<std::string> &args, std::ostream &)
{
    const Arguments parsed = parse_arguments(args, {}, 2);
    ensure_gui();
    bool saved = false;
    {
        // The inner block limits the muting to the decoding and saving; stderr is restored before
        // the result is checked and any error is reported.
        const MutedStderr muted;
        saved = save_resized_image(parsed.positional[0], parsed.positional[1]);
    }
    if (!saved)
        throw UserError("Could not read image file");
    return 0;
}

const CommandRegistration escpos { { "escpos",
    "[--paper 58|80] [--no-cut] [--drawer] [--in FILE] [--out FILE]",
    "ESC/POS print job of the receipt text (standard input by default)", run_escpos } };
const CommandRegistration print { { "print",
    "--printer TARGET [--paper 58|80] [--no-cut] [--drawer] [--in FILE]",
    "prints the receipt text on TARGET: a print queue, or socket://HOST[:PORT] for a network printer "
    "(port 9100 by default)",
    run_print } };
const CommandRegistration test_page_command { { "test-page", "[--columns 32|48]",
    "text of the printer test page", run_test_page } };
const CommandRegistration render { { "render", "[--paper 58|80] --in FILE --out PNG",
    "receipt image of the text, black and white dots as the printer prints them", run_render } };
const CommandRegistration photo { { "photo", "SRC DEST",
    "square 320 px product photo of SRC written to DEST as JPEG", run_photo } };

} // namespace

} // namespace brewnest::cli
