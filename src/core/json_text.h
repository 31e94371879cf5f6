#pragma once
// The exact JSON text stored in the upload queues: ", " between members, ": " after names,
// non-ASCII characters as lower-case \uXXXX (surrogate pairs beyond U+FFFF).

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace brewnest {

std::string to_json_text(const nlohmann::ordered_json &value);

// Appends `text` as a JSON string in that form, for writers that build the text without a tree.
void append_json_string(std::string &out, std::string_view text);

} // namespace brewnest
