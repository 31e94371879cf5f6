/*
 * Measures, cuts, pads and trims UTF-8 text by code points instead of bytes, so that columns line
 * up when names hold non-ASCII characters. Counting and cutting look only at which bytes are
 * continuation bytes, while trimming decodes each code point to compare it with the white space
 * list. The case and control character helpers work on single bytes, which leaves multi-byte
 * characters alone.
 */
#include "core/utf8_text.h"

#include <algorithm>

namespace brewnest {

namespace {

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Byte offset just past the first `count` code points.
std::size_t byte_offset(std::string_view utf8, std::size_t count)
{
    // Each round takes one byte and the continuation bytes behind it, so a cut never falls inside
    // a character: for "₹5" and a count of 1 the offset is 3. A count beyond the text gives its
    // full size.
    std::size_t pos = 0;
    while (pos < utf8.size() && count > 0) {
        ++pos;
        while (pos < utf8.size() && is_continuation(static_cast<unsigned char>(utf8[pos])))
            ++pos;
        --count;
    }
    return pos;
}

// Decodes the code point starting at `pos` and its length; malformed bytes count as one
// code point each so that trimming never splits or drops them.
char32_t decode_at(std::string_view utf8, std::size_t pos, std::size_t &length)
{
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    std::size_t extra = 0;
    char32_t code = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
        extra = 3;
        code = lead & 0x07;
    } else if (lead >= 0xE0) {
        extra = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xC0) {
        extra = 1;
        code = lead & 0x1F;
    }
    // Refuses a byte that cannot lead a sequence, and a sequence cut off by the end of the text,
    // before any following byte is read.
    if (lead >= 0xF8 || (lead >= 0x80 && lead < 0xC0) || pos + extra >= utf8.size()) {
        length = 1;
        return lead;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[pos + i]);
        if (!is_continuation(byte)) {
            length = 1;
            return lead;
        }
        // Each continuation byte adds six bits: E2 82 B9 goes 2, then 130, then 8377, which is
        // U+20B9.
        code = (code << 6) | (byte & 0x3F);
    }
    length = extra + 1;
    return code;
}

// The characters Unicode calls white space (what text fields and imported cells may carry).
bool is_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

} // namespace

// Counts the bytes that start a character, so the three bytes of "₹" count once.
std::size_t code_point_count(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        if (!is_continuation(static_cast<unsigned char>(c)))
            ++count;
    return count;
}

std::string left_code_points(std::string_view utf8, std::size_t count)
{
    return std::string(utf8.substr(0, byte_offset(utf8, count)));
}

// Text wider than the column is returned whole; callers that need a hard limit cut it with
// left_code_points first.
std::string pad_right(std::string_view utf8, std::size_t width)
{
    std::string out(utf8);
    const std::size_t length = code_point_count(utf8);
    if (length < width)
        out.append(width - length, ' ');
    return out;
}

std::string pad_left(std::string_view utf8, std::size_t width)
{
    const std::size_t length = code_point_count(utf8);
    std::string out(length < width ? width - length : 0, ' ');
    out += utf8;
    return out;
}

std::string centre(std::string_view utf8, std::size_t width)
{
    const std::size_t length = code_point_count(utf8);
    if (length >= width)
        return std::string(utf8);
    const std::size_t pad = width - length;
    // The odd blank goes left only in an odd width: 2 characters in width 5 get 2 blanks left and
    // 1 right, 3 characters in width 6 get 1 left and 2 right.
    const std::size_t left = pad / 2 + ((pad % 2 == 1 && width % 2 == 1) ? 1 : 0);
    std::string out(left, ' ');
    out += utf8;
    out.append(pad - left, ' ');
    return out;
}

std::string trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t length = 0;
    while (begin < text.size() && is_space(decode_at(text, begin, length)))
        begin += length;
    // Scans forward because decoding needs the lead byte. kept_end moves only past non-space
    // characters, so inner blanks stay and trailing ones fall away: "  a b " keeps bytes 2 to 5.
    // Text of blanks alone gives an empty string.
    std::size_t end = begin;
    std::size_t kept_end = begin;
    while (end < text.size()) {
        const bool space = is_space(decode_at(text, end, length));
        end += length;
        if (!space)
            kept_end = end;
    }
    return std::string(text.substr(begin, kept_end - begin));
}

std::string to_lower_ascii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string to_upper_ascii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool has_control_character(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

} // namespace brewnest
