#pragma once
// Where receipts go, as the printer setting names it: a print queue of this PC (the Windows
// spooler, or CUPS on Linux and macOS) or a receipt printer on the network that takes raw jobs
// on a TCP port. A plain name is a queue, so settings saved before network printers still work.

#include <string>

namespace brewnest {

inline constexpr int DEFAULT_PRINTER_PORT = 9100;
// Marks a network printer in the setting: "socket://192.168.1.50:9100", as CUPS names the same
// kind of device. Neither a CUPS queue name nor a Windows printer name starts this way.
extern const char *const NETWORK_PRINTER_PREFIX;

struct PrinterTarget {
    enum class Kind { none, queue, network };
    Kind kind = Kind::none;
    std::string queue; // the queue's name
    std::string host;
    int port = DEFAULT_PRINTER_PORT;
};

// The stored setting: empty is none, the prefix a network printer, anything else a queue.
// Throws UserError for a network printer whose address does not read.
PrinterTarget parse_printer_setting(const std::string &value);
// What an owner types for a network printer: "192.168.1.50", "printer.local:9101", "[fe80::1]:9100"
// or a whole "socket://" setting. Throws UserError with the form to use.
PrinterTarget parse_network_address(const std::string &typed);

std::string printer_setting(const PrinterTarget &target);
// The queue's name, or the printer's address with the port only when it is not 9100.
std::string printer_label(const PrinterTarget &target);

} // namespace brewnest
