/*
 * Fixes the exact text that to_json_text produces: a single line, a space after commas and colons,
 * and nothing but ASCII. Whole strings are compared, and ordered_json keeps members in the order
 * they were added, so that order is part of the result.
 */
#include "core/json_text.h"

#include <gtest/gtest.h>

using brewnest::to_json_text;
using Json = nlohmann::ordered_json;

namespace {

TEST(JsonText, SeparatorsKeepMemberOrder)
{
    Json payload = Json::object();
    payload["local_id"] = "b1";
    payload["total"] = "44.00";
    payload["items"] = Json::array({ Json { { "item_id", nullptr }, { "qty", 2 } }, Json { { "qty", -1 } } });
    payload["empty"] = Json::object();
    payload["none"] = Json::array();
    payload["flag"] = true;
    EXPECT_EQ(to_json_text(payload),
        R"({"local_id": "b1", "total": "44.00", "items": [{"item_id": null, "qty": 2}, )"
        R"({"qty": -1}], "empty": {}, "none": [], "flag": true})");
}

struct EscapeCase {
    const char *name;
    std::string value;
    const char *text;
};

TEST(JsonText, EscapesLikeAsciiOnlyJson)
{
    // Characters beyond U+FFFF become two escapes: U+1F375 less 0x10000 is 0xF375, whose upper and
    // lower ten bits give d83c and df75. DEL is escaped too, although it is ASCII.
    const std::vector<EscapeCase> cases = {
        { "rupee sign", "₹12", R"("\u20b912")" },
        { "emoji beyond U+FFFF", "tea 🍵", R"("tea \ud83c\udf75")" },
        { "Devanagari", "चाय", R"("\u091a\u093e\u092f")" },
        { "quote and backslash", "a\"b\\c", R"("a\"b\\c")" },
        { "short control escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")" },
        { "other controls and DEL", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")" },
        { "slash stays", "a/b", R"("a/b")" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_json_text(Json(c.value)), c.text);
    }
}

TEST(JsonText, NonAsciiMemberNamesAreEscapedToo)
{
    EXPECT_EQ(to_json_text(Json { { "₹", 1 } }), R"({"\u20b9": 1})");
}

} // namespace
