/*
 * Turns the stored printer setting, or an address somebody typed, into a PrinterTarget, and a
 * target back into setting text or a label. A stored value with the network prefix goes through
 * the same parser as typed input, so both obey one set of rules. The setting text of a network
 * target carries its port and puts a host with colons in brackets, so parsing it again gives the
 * same host and port.
 */
#include "services/printer_target.h"

#include "core/errors.h"
#include "core/utf8_text.h"

#include <cctype>

namespace brewnest {

const char *const NETWORK_PRINTER_PREFIX = "socket://";

namespace {

const char *const ADDRESS_FORM = "Enter the printer's address, e.g. 192.168.1.50 or 192.168.1.50:9100.";

bool starts_with(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

int parse_port(const std::string &digits)
{
    // At most five digits keeps std::stoi from overflowing; 65536 to 99999 still get through here
    // and fall to the range check below.
    if (digits.empty() || digits.size() > 5)
        throw UserError(ADDRESS_FORM);
    // std::stoi alone would take "+80" or stop quietly at the letter in "91x", so each character
    // must be a digit.
    for (const char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw UserError(ADDRESS_FORM);
    const int port = std::stoi(digits);
    if (port < 1 || port > 65535)
        throw UserError(ADDRESS_FORM);
    return port;
}

// Checks characters, not form: ':' is there for v6 addresses and '%' for a zone, as in
// fe80::1%eth0. A blank or a '/' inside the host is refused.
bool plain_host(const std::string &host)
{
    if (host.empty())
        return false;
    for (const char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '.' || c == '-' || c == '_' || c == ':' || c == '%'))
            return false;
    }
    return true;
}

} // namespace

PrinterTarget parse_network_address(const std::string &typed)
{
    std::string address = trim(typed);
    if (starts_with(address, NETWORK_PRINTER_PREFIX))
        address = address.substr(std::string(NETWORK_PRINTER_PREFIX).size());
    while (!address.empty() && address.back() == '/')
        address.pop_back();

    PrinterTarget target;
    target.kind = PrinterTarget::Kind::network;
    if (starts_with(address, "[")) {
        // "[v6 address]" with an optional ":port"
        const auto close = address.find(']');
        if (close == std::string::npos)
            throw UserError(ADDRESS_FORM);
        // In "[fe80::1]:9100" the bracket closes at index 8, so the 7 characters from index 1 are
        // the host.
        target.host = address.substr(1, close - 1);
        const std::string rest = address.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                throw UserError(ADDRESS_FORM);
            target.port = parse_port(rest.substr(1));
        }
    } else if (address.find(':') != address.rfind(':')) {
        target.host = address; // a bare v6 address: no room for a port
    } else if (const auto colon = address.find(':'); colon != std::string::npos) {
        target.host = address.substr(0, colon);
        target.port = parse_port(address.substr(colon + 1));
    } else {
        target.host = address;
    }
    // Every branch ends here, so an empty host from "", ":9100" or "[]" is refused too.
    if (!plain_host(target.host))
        throw UserError(ADDRESS_FORM);
    return target;
}

PrinterTarget parse_printer_setting(const std::string &value)
{
    if (value.empty())
        return {};
    if (starts_with(value, NETWORK_PRINTER_PREFIX))
        return parse_network_address(value);
    PrinterTarget target;
    target.kind = PrinterTarget::Kind::queue;
    target.queue = value;
    return target;
}

std::string printer_setting(const PrinterTarget &target)
{
    switch (target.kind) {
    case PrinterTarget::Kind::none:
        return {};
    case PrinterTarget::Kind::queue:
        return target.queue;
    case PrinterTarget::Kind::network:
        break;
    }
    const bool v6 = target.host.find(':') != std::string::npos;
    return NETWORK_PRINTER_PREFIX + (v6 ? "[" + target.host + "]" : target.host) + ":"
        + std::to_string(target.port);
}

std::string printer_label(const PrinterTarget &target)
{
    if (target.kind != PrinterTarget::Kind::network)
        return target.queue;
    if (target.port == DEFAULT_PRINTER_PORT)
        return target.host;
    const bool v6 = target.host.find(':') != std::string::npos;
    return (v6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port);
}

} // namespace brewnest
