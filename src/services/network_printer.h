#pragma once
// Raw ESC/POS jobs to a receipt printer on the network (Ethernet or Wi-Fi, TCP port 9100 by
// default). The printer's real-time status is asked for first on a connection of its own, so
// a printer with its cover open or out of paper is reported instead of fed, and the job's
// connection carries the job's bytes and nothing else.

#include <optional>
#include <stdexcept>
#include <string>

namespace brewnest {

// A printer fault as one sentence for the cashier: "Printer 192.168.1.50 did not answer."
class PrinterFault : public std::runtime_error {
public:
    explicit PrinterFault(const std::string &sentence)
        : std::runtime_error(sentence)
    {
    }
};

struct NetworkTimeouts {
    int connect_ms = 3000;
    int send_ms = 5000; // the status answer, the job's connection and its bytes together
    int status_ms = 1000; // how long a printer may take to answer the status request
};

// DLE EOT 2 (offline causes), then DLE EOT 4 (paper roll sensor).
extern const char STATUS_REQUEST[7];

struct PrinterStatus {
    bool cover_open = false;
    bool paper_out = false;
    bool paper_low = false;
    bool error = false;
};
// The two answer bytes; none when they are not status bytes (fixed bits 1 and 4 set, 0 and 7 clear).
std::optional<PrinterStatus> decode_printer_status(unsigned char offline, unsigned char paper);

// Sends `job` whole to host:port and returns the message for the cashier ("Printed on
// 192.168.1.50"). Throws PrinterFault naming the printer as `label` shows it.
std::string send_to_network_printer(const std::string &host, int port, const std::string &label,
    const std::string &job, const NetworkTimeouts &timeouts = {});

} // namespace brewnest
