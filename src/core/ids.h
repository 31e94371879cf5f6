#pragma once
// Random identifiers of rows made on this PC.

#include <string>

namespace brewnest {

// UUID version 4, 36 characters, lower case.
std::string new_uuid();

} // namespace brewnest
