#include "cli/arguments.h"

#include "core/errors.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

namespace brewnest::cli {

namespace {

using nlohmann::ordered_json;

std::string member_name(const std::string &where, const std::string &key)
{
    return where.empty() ? key : where + "." + key;
}

// The member, or null when it is missing.
const ordered_json &member(const ordered_json &object, const std::string &key)
{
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

std::string Arguments::required(const std::string &name) const
{
    const std::optional<std::string> value = option(name);
    if (!value || value->empty())
        throw UserError("option " + name + " is required");
    return *value;
}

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
            if (!parsed.options.emplace(arg, args[++i]).second)
                throw UserError("option " + arg + " given twice");
        } else {
            parsed.positional.push_back(arg);
        }
    }
    if (parsed.positional.size() != positional_count) {
        throw UserError("expected " + std::to_string(positional_count) + " argument(s), got "
            + std::to_string(parsed.positional.size()));
    }
    return parsed;
}

Decimal parse_decimal_argument(const std::string &what, const std::string &text)
{
    Decimal value;
    if (!Decimal::try_parse(text, value))
        throw UserError(what + " is not a decimal number: \"" + text + "\"");
    return value;
}

int parse_width(const std::string &text)
{
    if (text == "32")
        return 32;
    if (text == "48")
        return 48;
    throw UserError("width must be 32 or 48, not \"" + text + "\"");
}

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

std::string text_member(const ordered_json &object, const std::string &key, const std::string &where,
    const std::optional<std::string> &fallback)
{
    if (auto text = optional_text_member(object, key, where))
        return *text;
    if (!fallback)
        throw UserError(member_name(where, key) + " is missing");
    return *fallback;
}

std::optional<Decimal> optional_decimal_member(
    const ordered_json &object, const std::string &key, const std::string &where)
{
    const ordered_json &value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw UserError(member_name(where, key) + " must be decimal text such as \"12.50\"");
    return parse_decimal_argument(member_name(where, key), value.get<std::string>());
}

Decimal decimal_member(const ordered_json &object, const std::string &key, const std::string &where,
    const std::optional<std::string> &fallback)
{
    if (auto value = optional_decimal_member(object, key, where))
        return *value;
    if (!fallback)
        throw UserError(member_name(where, key) + " is missing");
    return Decimal::parse(*fallback);
}

int integer_member(const ordered_json &object, const std::string &key, const std::string &where,
    const std::optional<int> &fallback)
{
    const ordered_json &value = member(object, key);
    if (value.is_null()) {
        if (!fallback)
            throw UserError(member_name(where, key) + " is missing");
        return *fallback;
    }
    const bool in_range = value.is_number_unsigned()
        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
        : value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<int>::min()
            && value.get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!in_range)
        throw UserError(member_name(where, key) + " must be a whole number");
    return static_cast<int>(value.get<std::int64_t>());
}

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
        std::string where = key + "[" + std::to_string(i) + "]";
        if (!list[i].is_object())
            throw UserError(where + " must be an object");
        elements.emplace_back(std::move(where), &list[i]);
    }
    return elements;
}

} // namespace brewnest::cli
