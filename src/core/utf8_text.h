#pragma once
// Column widths of receipt text count Unicode code points of UTF-8 strings.

#include <string>
#include <string_view>

namespace brewnest {

std::size_t code_point_count(std::string_view utf8);
// The first `count` code points.
std::string left_code_points(std::string_view utf8, std::size_t count);
std::string pad_right(std::string_view utf8, std::size_t width);
std::string pad_left(std::string_view utf8, std::size_t width);
// Centred in width: left pad p/2 (+1 when p and width are both odd); text as wide or wider stays.
std::string centre(std::string_view utf8, std::size_t width);
std::string trim(std::string_view text);
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);
// True when the text holds a C0 control character or DEL: names holding one are refused, since
// a receipt printer would take it for a command.
bool has_control_character(std::string_view text);

} // namespace brewnest
