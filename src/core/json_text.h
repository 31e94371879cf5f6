#pragma once
// The exact JSON text stored in the upload queues: ", " between members, ": " after names,
// non-ASCII characters as lower-case \uXXXX (surrogate pairs beyond U+FFFF).

#include <nlohmann/json.hpp>

#include <string>

namespace brewnest {

std::string to_json_text(const nlohmann::ordered_json &value);

} // namespace brewnest
