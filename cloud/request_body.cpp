/*
 * Turns the text of a request body into checked values, and gathers everything wrong with it into
 * one 422 answer. RequestBody parses the text and owns the parsed JSON and the error lists;
 * BodyObject is a view of one object in it that reads members by name and appends to the shared
 * error list. A failed read gives none and the handler goes on reading, so that one answer names
 * all the problems. The handler must call finish() before it uses the required values, since that
 * is where the errors are thrown.
 */
#include "request_body.h"

#include "core/amount_rule.h"
#include "core/utf8_text.h"

namespace brewnest::cloud {

// The base class is initialised first, so `detail` is still whole when what() takes its text and
// is moved only afterwards. A validation list has no single text, hence the fixed wording.
Refusal::Refusal(int status, json detail)
    : std::runtime_error(detail.is_string() ? detail.get<std::string>() : "request refused")
    , status_(status)
    , detail_(std::move(detail))
{
}

namespace {

// Takes the location by value, so extending it for a member leaves the parent's own location as it
// was.
json with(json loc, const json &step)
{
    loc.push_back(step);
    return loc;
}

// On failure it records the error and gives an empty object, so the handler's reads still have
// something to work on until finish() throws.
json parse_object(const std::string &text, json &errors)
{
    // The last argument turns exceptions off; bad JSON comes back as a discarded value instead.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        errors.push_back(
            { { "type", "json_invalid" }, { "loc", { "body" } }, { "msg", "JSON decode error" } });
        return json::object();
    }
    if (!parsed.is_object()) {
        errors.push_back({ { "type", "model_attributes_type" }, { "loc", { "body" } },
            { "msg", "Input should be a valid dictionary or object" } });
        return json::object();
    }
    return parsed;
}

} // namespace

// Keeps references to the value and the error list, so both must outlive this object. Only the
// location is its own copy.
BodyObject::BodyObject(const json &value, json loc, json &errors)
    : value_(value)
    , loc_(std::move(loc))
    , errors_(errors)
{
}

void BodyObject::add_error(const json &loc, const char *type, const char *msg) const
{
    // Allowed in a const method because errors_ is a reference: the list it names changes, not
    // this object.
    errors_.push_back({ { "type", type }, { "loc", loc }, { "msg", msg } });
}

json BodyObject::loc_of(const char *name) const
{
    return with(loc_, name);
}

// Gives null for a missing member and also when the value is no object, which lets a wrong list
// element be read like an empty one. A JSON null is returned as a value, so callers can tell it
// from a missing member.
const json *BodyObject::member(const char *name) const
{
    if (!value_.is_object())
        return nullptr;
    auto it = value_.find(name);
    return it == value_.end() ? nullptr : &*it;
}

bool BodyObject::has(const char *name) const
{
    const json *value = member(name);
    return value && !value->is_null();
}

bool BodyObject::present(const char *name) const
{
    return member(name) != nullptr;
}

std::optional<std::string> BodyObject::read_text(
    const char *name, const json &value, const TextRule &rule) const
{
    if (!value.is_string()) {
        add_error(loc_of(name), "string_type", "Input should be a valid string");
        return std::nullopt;
    }
    std::string text = value.get<std::string>();
    // Trimming comes before the length checks, so "   " with a minimum of 1 is refused as too
    // short.
    if (rule.trim)
        text = trim(text);
    if (rule.printable && has_control_character(text)) {
        add_error(loc_of(name), "string_pattern_mismatch", "Control characters are not allowed");
        return std::nullopt;
    }
    // Lengths count code points, not bytes: "é" is two bytes in UTF-8 but one towards the limit.
    const std::size_t length = code_point_count(text);
    if (length < rule.min_length) {
        add_error(loc_of(name), "string_too_short", "String is too short");
        return std::nullopt;
    }
    if (length > rule.max_length) {
        add_error(loc_of(name), "string_too_long", "String is too long");
        return std::nullopt;
    }
    return text;
}

std::optional<Decimal> BodyObject::read_amount(const char *name, const json &value, bool rate) const
{
    const auto parsed = read_json_decimal(value);
    // The amount rules are asked only when a decimal could be read; anything else counts as not
    // plain. `rate` selects the rule for GST percentages, the source of the upper limit of 100
    // reported below.
    const AmountFault fault
        = !parsed ? AmountFault::not_plain : (rate ? gst_rate_fault(*parsed) : amount_fault(*parsed));
    switch (fault) {
    case AmountFault::none:
        return parsed;
    case AmountFault::not_plain:
        add_error(loc_of(name), "decimal_parsing", "Input should be a valid decimal");
        break;
    case AmountFault::negative:
        add_error(loc_of(name), "greater_than_equal", "Input should be greater than or equal to 0");
        break;
    case AmountFault::whole_digits:
        add_error(loc_of(name), "decimal_whole_digits",
            "Decimal input should have no more than 12 digits before the decimal point");
        break;
    case AmountFault::places:
        add_error(
            loc_of(name), "decimal_max_places", "Decimal input should have no more than 2 decimal places");
        break;
    case AmountFault::above_maximum:
        add_error(loc_of(name), "less_than_equal", "Input should be less than or equal to 100");
        break;
    }
    return std::nullopt;
}

// A null member counts as present here and is refused as not being a string, not as missing.
std::optional<std::string> BodyObject::text(const char *name, TextRule rule) const
{
    const json *value = member(name);
    if (!value) {
        add_error(loc_of(name), "missing", "Field required");
        return std::nullopt;
    }
    return read_text(name, *value, rule);
}

// An empty string is a value, not none: with a minimum of 0 it comes back as "", which callers can
// tell from an absent member.
std::optional<std::string> BodyObject::optional_text(const char *name, TextRule rule) const
{
    const json *value = member(name);
    if (!value || value->is_null())
        return std::nullopt;
    return read_text(name, *value, rule);
}

std::optional<Decimal> BodyObject::amount(const char *name) const
{
    const json *value = member(name);
    if (!value) {
        add_error(loc_of(name), "missing", "Field required");
        return std::nullopt;
    }
    return read_amount(name, *value, false);
}

std::optional<Decimal> BodyObject::optional_amount(const char *name) const
{
    const json *value = member(name);
    if (!value || value->is_null())
        return std::nullopt;
    return read_amount(name, *value, false);
}

std::optional<Decimal> BodyObject::optional_gst_rate(const char *name) const
{
    const json *value = member(name);
    if (!value || value->is_null())
        return std::nullopt;
    return read_amount(name, *value, true);
}

std::optional<bool> BodyObject::optional_flag(const char *name) const
{
    const json *value = member(name);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_boolean()) {
        add_error(loc_of(name), "bool_type", "Input should be a valid boolean");
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<long long> BodyObject::integer(const char *name, long long minimum, long long maximum) const
{
    const json *value = member(name);
    if (!value) {
        add_error(loc_of(name), "missing", "Field required");
        return std::nullopt;
    }
    // Looks at the JSON type, not the value, so 5.0 is refused although it is whole.
    if (!value->is_number_integer()) {
        add_error(loc_of(name), "int_type", "Input should be a valid integer");
        return std::nullopt;
    }
    // JSON integers from 0 up are unsigned, and may not fit a signed 64-bit number at all.
    if (value->is_number_unsigned()
            ? value->get<unsigned long long>() > static_cast<unsigned long long>(maximum)
            : value->get<long long>() > maximum) {
        add_error(loc_of(name), "less_than_equal",
            ("Input should be less than or equal to " + std::to_string(maximum)).c_str());
        return std::nullopt;
    }
    // The maximum has to be checked first: past it the number is known to fit a signed 64-bit
    // integer. Read the other way round, 18446744073709551615 would turn into -1 and be reported
    // as too small.
    if (value->get<long long>() < minimum) {
        add_error(loc_of(name), "greater_than_equal",
            ("Input should be greater than or equal to " + std::to_string(minimum)).c_str());
        return std::nullopt;
    }
    return value->get<long long>();
}

// The pointer leads into the parsed body and is valid only as long as that body. An empty list is
// accepted.
const json *BodyObject::list(const char *name) const
{
    const json *value = member(name);
    if (!value) {
        add_error(loc_of(name), "missing", "Field required");
        return nullptr;
    }
    if (!value->is_array()) {
        add_error(loc_of(name), "list_type", "Input should be a valid list");
        return nullptr;
    }
    return value;
}

// Call only after list() returned the list, and with an index below its size; neither is checked
// again here. A wrong element is reported with its index, as in ["body", "lines", 2], and the
// returned view then finds no members in it.
BodyObject BodyObject::element(const char *list_name, std::size_t index) const
{
    const json &item = (*member(list_name))[index];
    const json loc = with(loc_of(list_name), index);
    if (!item.is_object())
        add_error(loc, "model_attributes_type", "Input should be a valid dictionary or object");
    return BodyObject(item, loc, errors_);
}

// Relies on the order of the members: the error lists must exist before parsing appends to them,
// and parsed_ before root_ refers to it.
RequestBody::RequestBody(const std::string &text)
    : parsed_(parse_object(text, parse_errors_))
    , root_(parsed_, json::array({ "body" }), errors_)
{
}

void RequestBody::finish() const
{
    // Parse errors go out alone. After one, root() is an empty object and each required member was
    // noted as missing, which would only hide the real cause.
    if (!parse_errors_.empty())
        throw Refusal(422, parse_errors_);
    if (!errors_.empty())
        throw Refusal(422, errors_);
}

} // namespace brewnest::cloud
