// Print spooler calls of the Windows build; the job bytes go out with the RAW data type so
// the printer driver renders nothing itself.
#ifdef _WIN32

#include "services/spooler.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <stdexcept>

namespace brewnest {

namespace {

std::wstring widen(const std::string &utf8)
{
    // MultiByteToWideChar treats a zero length as an error, so empty text never reaches it.
    if (utf8.empty())
        return {};
    // The first call measures and the second fills. Given a byte count, neither adds a terminator:
    // "Büro" is 5 bytes and gives 4 wide characters.
    const int length
        = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(const wchar_t *wide)
{
    if (wide == nullptr || *wide == L'\0')
        return {};
    // A length of -1 reads up to the NUL and counts it: "Bar" measures 4 and is cut back to 3
    // below.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length) - 1); // the terminating NUL
    return utf8;
}

// "<call> failed (error <code>): <system message>"
std::runtime_error spooler_error(const char *call, DWORD code)
{
    wchar_t *buffer = nullptr;
    // Windows allocates the text itself and stores its address in `buffer`, hence the cast and the
    // LocalFree. Inserts are ignored because no arguments are supplied for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text = length > 0 ? narrow(buffer) : std::string();
    if (buffer != nullptr)
        LocalFree(buffer);
    // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!text.empty()
        && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    std::string message = std::string(call) + " failed (error " + std::to_string(code) + ")";
    if (!text.empty())
        message += ": " + text;
    return std::runtime_error(message);
}

} // namespace

std::vector<std::string> list_printers()
{
    // Covers printers installed on this PC and the network printers the user has connected to.
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD returned = 0;
    // Called without a buffer to learn the size: the insufficient-buffer error is the expected
    // outcome and sets `needed`. Success with nothing needed means there are no printers.
    if (!EnumPrintersW(flags, nullptr, 1, nullptr, 0, &needed, &returned)) {
        const DWORD code = GetLastError();
        if (code != ERROR_INSUFFICIENT_BUFFER)
            throw spooler_error("EnumPrinters", code);
    }
    if (needed == 0)
        return {};

    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(flags, nullptr, 1, buffer.data(), needed, &needed, &returned))
        throw spooler_error("EnumPrinters", GetLastError());

    // The records lie at the start of the buffer and their pName pointers lead into the same
    // block, so it must outlive the loop.
    const auto *info = reinterpret_cast<const PRINTER_INFO_1W *>(buffer.data());
    std::vector<std::string> names;
    names.reserve(returned);
    for (DWORD i = 0; i < returned; ++i)
        names.push_back(narrow(info[i].pName));
    return sorted_printer_names(std::move(names));
}

std::string send_raw(const std::string &printer_name, const std::string &data, const std::string &job_name)
{
    std::wstring printer = widen(printer_name);
    std::wstring document = widen(job_name);
    wchar_t datatype[] = L"RAW";

    HANDLE handle = nullptr;
    // Nothing is open yet, so this may throw directly. Past this point failures are only noted, so
    // that control always reaches ClosePrinter.
    if (!OpenPrinterW(printer.data(), &handle, nullptr))
        throw spooler_error("OpenPrinter", GetLastError());

    // The first failing call is reported; the document and the printer are closed regardless.
    const char *failed_call = nullptr;
    DWORD failure = 0;
    // Takes the code as an argument, read right after the failing call, because the closing calls
    // that follow can overwrite GetLastError.
    auto fail = [&](const char *call, DWORD code) {
        if (failed_call == nullptr) {
            failed_call = call;
            failure = code;
        }
    };

    DOC_INFO_1W doc_info {};
    doc_info.pDocName = document.data();
    doc_info.pOutputFile = nullptr;
    doc_info.pDatatype = datatype;
    // Returns the job's id, or 0 on failure, in which case there is no document to end.
    if (StartDocPrinterW(handle, 1, reinterpret_cast<LPBYTE>(&doc_info)) == 0) {
        fail("StartDocPrinter", GetLastError());
    } else {
        // Each step runs only if the one before it succeeded. A short write still returns success
        // and sets no error, so it is given ERROR_WRITE_FAULT.
        DWORD written = 0;
        if (!StartPagePrinter(handle))
            fail("StartPagePrinter", GetLastError());
        else if (!WritePrinter(
                     handle, const_cast<char *>(data.data()), static_cast<DWORD>(data.size()), &written))
            fail("WritePrinter", GetLastError());
        else if (written != data.size())
            fail("WritePrinter", ERROR_WRITE_FAULT);
        else if (!EndPagePrinter(handle))
            fail("EndPagePrinter", GetLastError());
        // Runs even after a failed page or write, since the document was started.
        if (!EndDocPrinter(handle))
            fail("EndDocPrinter", GetLastError());
    }
    if (!ClosePrinter(handle))
        fail("ClosePrinter", GetLastError());

    if (failed_call != nullptr)
        throw spooler_error(failed_call, failure);
    // Reached once the spooler has taken every byte; the job's later state is not polled here,
    // unlike in the CUPS build.
    return "Printed on " + printer_name;
}

} // namespace brewnest

#endif // _WIN32
