/*
 * Checks text helpers that measure and pad by code point, so that columns line up for text beyond
 * ASCII, and that trim white space or change case without damaging other bytes.
 */
#include "core/utf8_text.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brewnest;

namespace {

TEST(Utf8Text, WidthsCountCodePoints)
{
    EXPECT_EQ(code_point_count(""), 0u);
    EXPECT_EQ(code_point_count("₹12"), 3u);
    // Two of the five are vowel signs, so the count is of code points, not of visible letters.
    EXPECT_EQ(code_point_count("मसाला"), 5u);
    EXPECT_EQ(left_code_points("₹12.00", 2), "₹1");
    EXPECT_EQ(left_code_points("ab", 5), "ab");
    EXPECT_EQ(pad_right("₹1", 4), "₹1  ");
    EXPECT_EQ(pad_left("₹1", 4), "  ₹1");
    EXPECT_EQ(pad_right("toolong", 3), "toolong");
    EXPECT_EQ(pad_left("toolong", 3), "toolong");
}

struct CentreCase {
    const char *text;
    std::size_t width;
    const char *centred;
};

TEST(Utf8Text, CentrePutsTheOddSpaceByTheWidth)
{
    // Here p is the padding, width less code points. For "₹" at width 4, p is 3: one space left,
    // two right. Counting its three bytes would leave only one.
    const std::vector<CentreCase> cases = {
        { "abc", 8, "  abc   " }, // p = 5, even width: odd space to the right
        { "ab", 7, "   ab  " }, // p = 5, odd width: odd space to the left
        { "abc", 7, "  abc  " },
        { "₹", 4, " ₹  " },
        { "abcd", 4, "abcd" },
        { "abcdef", 4, "abcdef" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(centre(c.text, c.width), c.centred);
    }
}

TEST(Utf8Text, TrimDropsUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(trim("  tea \t\r\n"), "tea");
    EXPECT_EQ(trim("\xc2\xa0masala\xe3\x80\x80"), "masala"); // no-break space, ideographic space
    EXPECT_EQ(trim("a b"), "a b");
    EXPECT_EQ(trim(" ₹ "), "₹");
    EXPECT_EQ(trim("   "), "");
    // The invalid bytes at both ends are not white space, so they shield the inner spaces and the
    // text returns unchanged.
    EXPECT_EQ(trim(std::string("\xff x \xc3", 5)), std::string("\xff x \xc3", 5));
}

TEST(Utf8Text, CaseChangesTouchAsciiOnly)
{
    EXPECT_EQ(to_lower_ascii("CaSh ₹"), "cash ₹");
    EXPECT_EQ(to_upper_ascii("gstin é"), "GSTIN é");
}

} // namespace
