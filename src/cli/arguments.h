#pragma once
// Argument and JSON-file reading shared by the command files of tillowave-cli. Every
// refusal is a UserError whose message names the argument or member at fault.

#include "core/decimal.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brewnest::cli {

// "--name VALUE" options (each at most once) and positional arguments.
struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;

    std::optional<std::string> option(const std::string &name) const;
    // The option's value; refuses one that is missing or empty.
    std::string required(const std::string &name) const;
};

// Refuses options outside `known`, an option without a value, and a positional count other
// than `positional_count`.
Arguments parse_arguments(
    const std::vector<std::string> &args, const std::set<std::string> &known, std::size_t positional_count);

Decimal parse_decimal_argument(const std::string &what, const std::string &text);
// 32 or 48.
int parse_width(const std::string &text);

// The top-level JSON object of a file.
nlohmann::ordered_json read_json_object(const std::string &path);

// Members of a JSON object; `where` names the object in messages ("lines[2]"). A member
// that is missing or null takes the fallback; without one it is required.
std::string text_member(const nlohmann::ordered_json &object, const std::string &key,
    const std::string &where, const std::optional<std::string> &fallback = std::nullopt);
std::optional<std::string> optional_text_member(
    const nlohmann::ordered_json &object, const std::string &key, const std::string &where);
// Amounts and GST rates are decimal text ("12.50"), never JSON numbers, so nothing is lost to
// binary floats, and they follow the amount rule (core/amount_rule.h).
Decimal amount_member(const nlohmann::ordered_json &object, const std::string &key, const std::string &where,
    const std::optional<std::string> &fallback = std::nullopt);
Decimal gst_rate_member(const nlohmann::ordered_json &object, const std::string &key,
    const std::string &where, const std::optional<std::string> &fallback = std::nullopt);
std::optional<Decimal> optional_gst_rate_member(
    const nlohmann::ordered_json &object, const std::string &key, const std::string &where);
// A JSON integer from `minimum` to `maximum`.
long long integer_member(const nlohmann::ordered_json &object, const std::string &key,
    const std::string &where, long long minimum, long long maximum,
    const std::optional<long long> &fallback = std::nullopt);
// One of `allowed`, compared trimmed and without regard to ASCII case; returns the member as given.
std::string choice_member(const nlohmann::ordered_json &object, const std::string &key,
    const std::string &where, const std::vector<std::string> &allowed,
    const std::optional<std::string> &fallback = std::nullopt);
// The --date option: none when absent, else a real calendar date written YYYY-MM-DD.
std::optional<std::string> date_option(const Arguments &arguments);
// The elements of the list member `key`, each of which must be an object, with their names
// for messages ("lines[2]"). A missing or null list counts as empty unless it is required.
std::vector<std::pair<std::string, const nlohmann::ordered_json *>> object_list_member(
    const nlohmann::ordered_json &object, const std::string &key, bool required);

} // namespace brewnest::cli
