#include "core/json_text.h"

#include <algorithm>

namespace brewnest {

namespace {

// A character the text carries as it is: printable ASCII other than the quote and backslash.
bool stays_as_is(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\';
}

void append_json_text(const nlohmann::ordered_json &value, std::string &out)
{
    if (value.is_string()) {
        append_json_string(out, value.get_ref<const std::string &>());
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto &member : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            append_json_string(out, member.key());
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
        out += value.dump();
    }
}

} // namespace

void append_json_string(std::string &out, std::string_view text)
{
    // Most names, ids, amounts and instants need no escape, so they skip the library's escaper.
    if (std::all_of(text.begin(), text.end(), stays_as_is)) {
        out += '"';
        out.append(text);
        out += '"';
        return;
    }
    // The library escapes with ASCII only; a stray invalid UTF-8 byte becomes U+FFFD rather
    // than failing the sale whose payload is being queued.
    out += nlohmann::ordered_json(std::string(text))
               .dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

std::string to_json_text(const nlohmann::ordered_json &value)
{
    std::string out;
    append_json_text(value, out);
    return out;
}

} // namespace brewnest
