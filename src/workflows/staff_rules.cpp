/*
 * Reads role words and the service's staff JSON for the staff page. Labels are looked up only
 * after the role has been normalised, whereas the permission checks compare the actor's role
 * exactly as given, so a differently cased "Owner" gets a cashier-only offer. Staff records of the
 * wrong shape are skipped instead of raising an error, and nothing is kept between calls.
 */
#include "workflows/staff_rules.h"

#include "i18n/catalogue.h"
#include "services/roles.h"

#include <QList>

namespace brewnest {

namespace {

std::string text_member(const nlohmann::ordered_json &record, const char *key)
{
    const auto it = record.find(key);
    // Absent and null members read as empty text. Any other type is written out as JSON, so a
    // numeric id 7 becomes "7".
    if (it == record.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

int code_points(const QString &text)
{
    // Counts whole code points: an emoji that takes two UTF-16 units in the QString counts once.
    return static_cast<int>(text.toUcs4().size());
}

} // namespace

std::string normalize_staff_role(const std::optional<std::string> &role)
{
    // The page offers no superadmin: that one reads as a cashier here.
    const std::string value = normalise_role(role);
    return value == "superadmin" ? std::string("cashier") : value;
}

QString staff_role_label(const std::string &role)
{
    const std::string normalized = normalize_staff_role(role);
    const std::string key = "staff.role." + normalized;
    const QString label = tr(key);
    // Getting the key itself back means the catalogue has no entry.
    return label == QString::fromStdString(key) ? QString::fromStdString(normalized) : label;
}

bool can_manage_staff(const std::string &actor_role)
{
    return actor_role == "owner" || actor_role == "superadmin";
}

std::vector<std::string> offered_staff_roles(const std::string &actor_role)
{
    if (can_manage_staff(actor_role))
        return { "cashier", "manager", "owner" };
    return { "cashier" };
}

std::vector<StaffRecord> active_staff(const nlohmann::ordered_json &records)
{
    std::vector<StaffRecord> out;
    if (!records.is_array())
        return out;
    for (const auto &record : records) {
        if (!record.is_object())
            continue;
        const auto active = record.find("is_active");
        // The type check must precede get<bool>(), which throws on other types; 1 or "true"
        // therefore does not count as active.
        if (active == record.end() || !active->is_boolean() || !active->get<bool>())
            continue;
        out.push_back(
            { text_member(record, "id"), text_member(record, "username"), text_member(record, "role") });
    }
    return out;
}

bool valid_new_staff(const QString &trimmed_name, const QString &password)
{
    return !trimmed_name.isEmpty() && code_points(password) >= MIN_STAFF_PASSWORD;
}

bool valid_changed_password(const QString &password)
{
    return password.isEmpty() || code_points(password) >= MIN_STAFF_PASSWORD;
}

} // namespace brewnest
