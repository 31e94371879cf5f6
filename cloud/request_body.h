#pragma once
// Reading JSON request bodies member by member. Every problem is collected as one entry of a
// FastAPI-style validation list ({"type", "loc", "msg"}); the entries never echo the input,
// so a refused password never travels back or into a log.

#include "core/decimal.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace brewnest::cloud {

using json = nlohmann::ordered_json;

// Refused request: the answer's status and its JSON `detail` (text or a validation list).
class Refusal : public std::runtime_error {
public:
    Refusal(int status, json detail);
    int status() const { return status_; }
    const json &detail() const { return detail_; }

private:
    int status_;
    json detail_;
};

struct TextRule {
    std::size_t min_length = 0; // after trimming when `trim` is set
    std::size_t max_length = 200;
    bool trim = true;
    // Names and other texts that reach a receipt printer refuse control characters, which the
    // printer would run as commands (a drawer kick, a cut).
    bool printable = false;
};

// One object of the body, or an element within it, with its location for error entries.
class BodyObject {
public:
    BodyObject(const json &value, json loc, json &errors);

    // A member that must be present. Each returns none after recording an error.
    std::optional<std::string> text(const char *name, TextRule rule = {}) const;
    // Amounts follow the rule of core/amount_rule.h: plain decimal text or a JSON number, never
    // negative, at most 12 digits before the point and 2 after.
    std::optional<Decimal> amount(const char *name) const;
    // A whole number from `minimum` to `maximum`.
    std::optional<long long> integer(const char *name, long long minimum, long long maximum) const;

    // Missing or null members give none without an error.
    std::optional<std::string> optional_text(const char *name, TextRule rule = {}) const;
    std::optional<Decimal> optional_amount(const char *name) const;
    // A GST percentage: an amount from 0 to 100.
    std::optional<Decimal> optional_gst_rate(const char *name) const;
    // JSON true or false.
    std::optional<bool> optional_flag(const char *name) const;

    // Present with a value other than null.
    bool has(const char *name) const;
    // Present, null included.
    bool present(const char *name) const;
    // A list member; none (and an error) when missing or not a list.
    const json *list(const char *name) const;
    BodyObject element(const char *list_name, std::size_t index) const;
    json loc_of(const char *name) const;

    void add_error(const json &loc, const char *type, const char *msg) const;

private:
    const json *member(const char *name) const;
    std::optional<std::string> read_text(const char *name, const json &value, const TextRule &rule) const;
    std::optional<Decimal> read_amount(const char *name, const json &value, bool rate) const;

    const json &value_;
    json loc_;
    json &errors_;
};

// Parses a body as one JSON object and reads it; throws a 422 Refusal with every error found.
class RequestBody {
public:
    explicit RequestBody(const std::string &text);
    const BodyObject &root() const { return root_; }
    // Throws the collected errors, if any. Call after reading every member.
    void finish() const;

private:
    json parse_errors_ = json::array();
    json errors_ = json::array();
    json parsed_;
    BodyObject root_;
};

} // namespace brewnest::cloud
