/*
 * Sends a job over TCP in two steps. A first connection asks for the status, which is decoded and,
 * if it shows a fault, thrown as a PrinterFault before any job byte is sent. A second connection
 * then carries the job. Waiting is measured against fixed deadlines, passed down to the helpers,
 * so repeated short waits cannot add up past the limit.
 */
#include "services/network_printer.h"

#include <QTcpSocket>

#include <algorithm>
#include <chrono>

namespace brewnest {

// Six bytes and the terminating zero; read_status leaves that zero out when sending.
const char STATUS_REQUEST[7] = "\x10\x04\x02\x10\x04\x04";

namespace {

using Clock = std::chrono::steady_clock;

// A real printer holds little in its own buffer; a small send buffer keeps "taken" close to
// "the printer has it" instead of "the kernel has it".
constexpr int SEND_BUFFER_BYTES = 32 * 1024;

// Never below 0, because Qt takes a timeout of -1 as waiting without limit.
int ms_left(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

Clock::time_point after_ms(int ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

void open_or_fail(QTcpSocket &socket, const std::string &host, int port, const std::string &label,
    Clock::time_point deadline)
{
    socket.connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
    if (socket.waitForConnected(std::max(1, ms_left(deadline))))
        return;
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        throw PrinterFault("Printer " + label + " refused the connection.");
    case QAbstractSocket::HostNotFoundError:
        throw PrinterFault("Printer " + label + " was not found on the network.");
    default:
        throw PrinterFault("Printer " + label + " did not answer.");
    }
}

bool write_all(QTcpSocket &socket, const std::string &bytes, Clock::time_point deadline)
{
    if (socket.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        return false;
    // One wait may cover only part of the bytes, so the time left is worked out anew on each turn.
    while (socket.bytesToWrite() > 0) {
        const int left = ms_left(deadline);
        if (left == 0 || !socket.waitForBytesWritten(left))
            return false;
    }
    return true;
}

// None means the status is unknown: the request was not taken, no full answer came in time, or the
// bytes are not status bytes. The two bytes may arrive separately, hence the loop.
std::optional<PrinterStatus> read_status(QTcpSocket &socket, Clock::time_point deadline)
{
    if (!write_all(socket, std::string(STATUS_REQUEST, sizeof STATUS_REQUEST - 1), deadline))
        return std::nullopt;
    QByteArray answer;
    while (answer.size() < 2) {
        const int left = ms_left(deadline);
        if (left == 0 || !socket.waitForReadyRead(left))
            return std::nullopt;
        answer += socket.readAll();
    }
    return decode_printer_status(
        static_cast<unsigned char>(answer[0]), static_cast<unsigned char>(answer[1]));
}

// Completes a sentence after "Printer <label> "; empty means no fault. The double fault is tested
// first, or only the paper would be named. Low paper is no fault.
std::string status_fault(const PrinterStatus &status)
{
    if (status.paper_out && status.cover_open)
        return "is out of paper and its cover is open";
    if (status.paper_out)
        return "is out of paper";
    if (status.cover_open)
        return "has its cover open";
    if (status.error)
        return "reports an error (check the paper and the cutter)";
    return {};
}

} // namespace

std::optional<PrinterStatus> decode_printer_status(unsigned char offline, unsigned char paper)
{
    // An offline byte of 0x16 masks to 0x12, so it is valid, and its bit 0x04 means the cover is
    // open. A paper byte of 0x1e is valid too: 0x0c is set, so paper is low, while 0x60 is clear.
    const auto is_status = [](unsigned char byte) { return (byte & 0x93) == 0x12; };
    if (!is_status(offline) || !is_status(paper))
        return std::nullopt;
    PrinterStatus status;
    status.cover_open = offline & 0x04;
    status.paper_out = (offline & 0x20) || (paper & 0x60);
    status.paper_low = paper & 0x0c;
    status.error = offline & 0x40;
    return status;
}

std::string send_to_network_printer(const std::string &host, int port, const std::string &label,
    const std::string &job, const NetworkTimeouts &timeouts)
{
    std::optional<PrinterStatus> status;
    Clock::time_point send_deadline;
    {
        QTcpSocket probe;
        open_or_fail(probe, host, port, label, after_ms(timeouts.connect_ms));
        // The clock for sending starts once the probe is connected. With the defaults, connecting
        // may take 3000 ms, then 5000 ms cover the rest, of which the status gets at most 1000.
        send_deadline = after_ms(timeouts.send_ms);
        status = read_status(probe, std::min(send_deadline, after_ms(timeouts.status_ms)));
        probe.abort();
    }
    // A printer that gives no usable status still gets the job.
    if (status) {
        const std::string fault = status_fault(*status);
        if (!fault.empty())
            throw PrinterFault("Printer " + label + " " + fault + ".");
    }

    QTcpSocket socket;
    open_or_fail(socket, host, port, label, send_deadline);
    socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, SEND_BUFFER_BYTES);
    if (!write_all(socket, job, send_deadline)) {
        socket.abort();
        throw PrinterFault("Printer " + label + " did not take the job.");
    }
    socket.disconnectFromHost();
    return "Printed on " + label + (status && status->paper_low ? " (paper running low)" : "");
}

} // namespace brewnest
