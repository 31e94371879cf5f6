#include "core/json_text.h"

namespace brewnest {

namespace {

void append_json_text(const nlohmann::ordered_json &value, std::string &out)
{
    // Scalars come from the library with ASCII-only escapes; a stray invalid UTF-8 byte
    // becomes U+FFFD rather than failing the sale whose payload is being queued.
    constexpr auto error_handler = nlohmann::ordered_json::error_handler_t::replace;
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto &member : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += nlohmann::ordered_json(member.key()).dump(-1, ' ', true, error_handler);
            out += ": ";
            append_json_text(member.value(), out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += ", ";
            first = false;
            append_json_text(element, out);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', true, error_handler);
    }
}

} // namespace

std::string to_json_text(const nlohmann::ordered_json &value)
{
    std::string out;
    append_json_text(value, out);
    return out;
}

} // namespace brewnest
