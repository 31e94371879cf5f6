#pragma once
// File-name pieces used by the menu workbook's photo lookup and export, with the usual
// meaning: "a.tar.gz" has the suffix ".gz" and the stem "a.tar"; ".hidden" has no suffix.

#include <string>
#include <string_view>

namespace brewnest {

std::string file_suffix(std::string_view file_name);
std::string file_stem(std::string_view file_name);
// The part after the last "/" or "\" (Windows owners type either), trailing ones ignored.
std::string last_path_component(std::string_view path);

} // namespace brewnest
