/*
 * Turns a command's arguments and the JSON it reads into checked values, and throws UserError
 * naming the option or member that does not fit. The member readers share one lookup in which a
 * missing member and an explicit null are the same, so both lead to the fallback or to a "missing"
 * error. A member of the wrong type is an error and does not take the fallback. The where text is
 * the path put before a member's name in messages; object_list_member makes one for each list
 * element, to be passed on to the other readers.
 */
#include "cli/arguments.h"

#include "core/amount_rule.h"
#include "core/errors.h"
#include "core/utf8_text.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

namespace brewnest::cli {

namespace {

using nlohmann::ordered_json;

// With where "items[2]" and key "price" the name is "items[2].price"; at the top level where is
// empty and the key stands alone.
std::string member_name(const std::string &where, const std::string &key)
{
    return where.empty() ? key : where + "." + key;
}

// The member, or null when it is missing.
const ordered_json &member(const ordered_json &object, const std::string &key)
{
    // Static because the function returns a reference, which must outlive the call. Otherwise the
    // reference points into the object, so the object has to stay alive while it is used.
    static const ordered_json null_value;
    const auto found = object.find(key);
    return found == object.end() ? null_value : *found;
}

} // namespace

std::optional<std::string> Arguments::option(const std::string &name) const
{
    const auto found = options.find(name);
    if (found == options.end())
        return std::nullopt;
    return found->second;
}

// An option given with an empty value counts as not given here, whereas option() returns the empty
// text.
std::string Arguments::required(const std::string &name) const
{
    const std::optional<std::string> value = option(name);
    if (!value || value->empty())
        throw UserError("option " + name + " is required");
    return *value;
}

// Each option takes the next argument as its value, even one that starts with "--", so there are
// no options without a value. A bare "--" or a single-dash word is positional. With "--width"
// known, the arguments "a.json --width 48" give one positional and one option.
Arguments parse_arguments(
    const std::vector<std::string> &args, const std::set<std::string> &known, std::size_t positional_count)
{
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (!known.count(arg))
                throw UserError("unknown option " + arg);
            if (i + 1 >= args.size())
                throw UserError("option " + arg + " needs a value");
            // The increment steps over the value so that the loop does not read it as an argument
            // of its own. The map refuses a key it already holds, which is how a repeated option
            // is noticed.
            if (!parsed.options.emplace(arg, args[++i]).second)
                throw UserError("option " + arg + " given twice");
        } else {
            parsed.positional.push_back(arg);
        }
    }
    // Counted only after the loop, so a mistyped option is reported as such and not as a wrong
    // number of arguments.
    if (parsed.positional.size() != positional_count) {
        throw UserError("expected " + std::to_string(positional_count) + " argument(s), got "
            + std::to_string(parsed.positional.size()));
    }
    return parsed;
}

// Sets no range or number of places; a caller that needs limits must check them itself.
Decimal parse_decimal_argument(const std::string &what, const std::string &text)
{
    Decimal value;
    if (!Decimal::try_parse(text, value))
        throw UserError(what + " is not a decimal number: \"" + text + "\"");
    return value;
}

// Compares the text as it stands, so "048" or "48 " is refused.
int parse_width(const std::string &text)
{
    if (text == "32")
        return 32;
    if (text == "48")
        return 48;
    throw UserError("width must be 32 or 48, not \"" + text + "\"");
}

// An empty file is reported as invalid JSON, because the parser does not accept empty text. Valid
// JSON of another kind, such as a list, gets its own message.
ordered_json read_json_object(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UserError("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ordered_json value;
    try {
        value = ordered_json::parse(bytes.str());
    } catch (const ordered_json::parse_error &error) {
        throw UserError(path + " is not valid JSON: " + error.what());
    }
    if (!value.is_object())
        throw UserError(path + " must hold a JSON object");
    return value;
}

std::optional<std::string> optional_text_member(
    const ordered_json &object, const std::string &key, const std::string &where)
{
    const ordered_json &value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw UserError(member_name(where, key) + " must be text");
    return value.get<std::string>();
}

// The fallback stands in only for a missing or null member. An empty string counts as present and
// is returned as it is.
std::string text_member(const ordered_json &object, const std::string &key, const std::string &where,
    const std::optional<std::string> &fallback)
{
    if (auto text = optional_text_member(object, key, where))
        return *text;
    if (!fallback)
        throw UserError(member_name(where, key) + " is missing");
    return *fallback;
}

namespace {

enum class DecimalKind { amount, gst_rate };

// Decimals must be written as JSON text: the parser would turn a bare 12.50 into a binary
// floating-point number, which cannot hold every decimal amount exactly. The kind picks the rule
// the text must pass before it is converted.
std::optional<Decimal> optional_decimal_member(
    const ordered_json &object, const std::string &key, const std::string &where, DecimalKind kind)
{
    const ordered_json &value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw UserError(member_name(where, key) + " must be decimal text such as \"12.50\"");
    const AmountFault fault = kind == DecimalKind::amount ? amount_fault(value) : gst_rate_fault(value);
    if (fault != AmountFault::none)
        throw UserError(
            member_name(where, key) + " " + fault_text(fault) + ", not \"" + value.get<std::string>() + "\"");
    return read_json_decimal(value);
}

Decimal decimal_member(const ordered_json &object, const std::string &key, const std::string &where,
    DecimalKind kind, const std::optional<std::string> &fallback)
{
    if (auto value = optional_decimal_member(object, key, where, kind))
        return *value;
    if (!fallback)
        throw UserError(member_name(where, key) + " is missing");
    // The fallback does not go through the amount or rate rule, so callers must pass valid decimal
    // text that already keeps to it.
    return Decimal::parse(*fallback);
}

} // namespace

Decimal amount_member(const ordered_json &object, const std::string &key, const std::string &where,
    const std::optional<std::string> &fallback)
{
    return decimal_member(object, key, where, DecimalKind::amount, fallback);
}

Decimal gst_rate_member(const ordered_json &object, const std::string &key, const std::string &where,
    const std::optional<std::string> &fallback)
{
    return decimal_member(object, key, where, DecimalKind::gst_rate, fallback);
}

// Gives none for a missing rate, so the caller can tell it from a rate of 0.
std::optional<Decimal> optional_gst_rate_member(
    const ordered_json &object, const std::string &key, const std::string &where)
{
    return optional_decimal_member(object, key, where, DecimalKind::gst_rate);
}

// The maximum must be 0 or more, because it is compared as an unsigned number. With a range of 0
// to 100, 101 fails the unsigned comparison, -1 takes the signed branch and fails the minimum, and
// 5.0 is refused as it is not stored as an integer. The upper limit is tested first, so a value is
// read as signed only once it is known to fit. The fallback is returned without a range check.
long long integer_member(const ordered_json &object, const std::string &key, const std::string &where,
    long long minimum, long long maximum, const std::optional<long long> &fallback)
{
    const ordered_json &value = member(object, key);
    if (value.is_null()) {
        if (!fallback)
            throw UserError(member_name(where, key) + " is missing");
        return *fallback;
    }
    // JSON integers from 0 up are unsigned, and may not fit a signed 64-bit number at all.
    const bool in_range = value.is_number_unsigned()
        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(maximum)
            && value.get<std::int64_t>() >= minimum
        : value.is_number_integer() && value.get<std::int64_t>() >= minimum
            && value.get<std::int64_t>() <= maximum;
    if (!in_range)
        throw UserError(member_name(where, key) + " must be a whole number from " + std::to_string(minimum)
            + " to " + std::to_string(maximum));
    return value.get<std::int64_t>();
}

// The allowed words must be lower case, as the text is trimmed and lower-cased before the
// comparison. What is returned is the text as written: " Card " matches "card" but comes back with
// its blanks and capital, so the caller has to fold it again. A fallback must be among the allowed
// words too.
std::string choice_member(const ordered_json &object, const std::string &key, const std::string &where,
    const std::vector<std::string> &allowed, const std::optional<std::string> &fallback)
{
    const std::string text = text_member(object, key, where, fallback);
    const std::string folded = to_lower_ascii(trim(text));
    if (std::find(allowed.begin(), allowed.end(), folded) == allowed.end()) {
        std::string list;
        for (const std::string &choice : allowed)
            list += (list.empty() ? "" : ", ") + choice;
        throw UserError(member_name(where, key) + " must be one of " + list + ", not \"" + text + "\"");
    }
    return text;
}

std::optional<std::string> date_option(const Arguments &arguments)
{
    const auto text = arguments.option("--date");
    if (!text)
        return std::nullopt;
    const QDate date = QDate::fromString(QString::fromStdString(*text), QStringLiteral("yyyy-MM-dd"));
    // The length test holds the text to ten characters, and the validity test refuses days that do
    // not exist, such as 30 February.
    if (text->size() != 10 || !date.isValid())
        throw UserError("--date must be a calendar date written YYYY-MM-DD, not \"" + *text + "\"");
    return text;
}

// The pointers lead into the given object, which must outlive the result and stay unchanged
// meanwhile. A missing list gives no elements when it is optional; when required, it fails the
// array test and is reported as not being a list.
std::vector<std::pair<std::string, const ordered_json *>> object_list_member(
    const ordered_json &object, const std::string &key, bool required)
{
    const ordered_json &list = member(object, key);
    std::vector<std::pair<std::string, const ordered_json *>> elements;
    if (list.is_null() && !required)
        return elements;
    if (!list.is_array())
        throw UserError(key + " must be a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Positions count from 0, so the second element of "lines" is named "lines[1]" in
        // messages.
        std::string where = key + "[" + std::to_string(i) + "]";
        if (!list[i].is_object())
            throw UserError(where + " must be an object");
        elements.emplace_back(std::move(where), &list[i]);
    }
    return elements;
}

} // namespace brewnest::cli
