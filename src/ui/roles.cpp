/*
 * Reduces role text to a known role and derives tab rights from it. The checks fold case
 * themselves but do not strip a dotted prefix, so such text has to pass normalise_role first.
 */
#include "ui/roles.h"

#include <QString>

namespace brewnest {
namespace {

QString folded(const std::string &role)
{
    return QString::fromStdString(role).toLower();
}

} // namespace

std::string normalise_role(const std::optional<std::string> &service_role)
{
    QString role = QString::fromStdString(service_role.value_or(std::string())).toLower();
    if (role.isEmpty())
        role = QStringLiteral("cashier");
    // "Role.MANAGER" is "role.manager" by now: the dot is at 4, so mid(5) gives "manager". Without
    // a dot, -1 + 1 keeps the whole text.
    role = role.mid(role.lastIndexOf(QLatin1Char('.')) + 1);
    for (const char *known : { "owner", "manager", "cashier", "superadmin" }) {
        if (role == QLatin1String(known))
            return known;
    }
    return "cashier";
}

bool is_owner_role(const std::string &role)
{
    return folded(role) == QLatin1String("owner");
}

bool can_admin_role(const std::string &role)
{
    const QString r = folded(role);
    return r == QLatin1String("owner") || r == QLatin1String("manager");
}

RoleTabs tabs_for_role(const std::string &role)
{
    return { is_owner_role(role), can_admin_role(role) };
}

} // namespace brewnest
