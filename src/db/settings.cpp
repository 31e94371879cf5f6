// Key/value configuration in the settings table, and the readers shared by several screens.

#include "db/local_db.h"

#include "core/errors.h"
#include "core/utf8_text.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace brewnest {

void LocalDB::set_setting(const std::string &key, const std::string &value)
{
    // Bill numbers are built from the code, so a code that could not be one never gets stored.
    if (key == SETTING_COUNTER_CODE && !is_counter_code(value))
        throw UserError("Counter code must be one to three capital letters or digits");
    auto tx = write_transaction();
    _write_setting(key, value);
    tx.commit();
}

void LocalDB::_write_setting(const std::string &key, const std::string &value)
{
    SQLite::Statement upsert(*conn_,
        "INSERT INTO settings (key, value) VALUES (?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    upsert.bind(1, key);
    upsert.bind(2, value);
    upsert.exec();
}

std::optional<std::string> LocalDB::get_setting(const std::string &key) const
{
    auto query = statements_.use(*conn_, "SELECT value FROM settings WHERE key = ?");
    query->bind(1, key);
    if (!query->executeStep())
        return std::nullopt;
    return query->getColumn(0).getString();
}

std::string LocalDB::get_setting(const std::string &key, const std::string &fallback) const
{
    return get_setting(key).value_or(fallback);
}

std::string LocalDB::setting_or(const std::string &key, const std::string &fallback) const
{
    std::string value = get_setting(key, std::string());
    return value.empty() ? fallback : value;
}

bool is_counter_code(const std::string &code)
{
    return code.size() <= 3 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string counter_code(const LocalDB &db)
{
    std::string code = db.get_setting(SETTING_COUNTER_CODE, std::string());
    return is_counter_code(code) ? code : std::string();
}

std::string shop_gst_rate_text(const LocalDB &db)
{
    return db.setting_or(SETTING_GST_RATE, DEFAULT_GST_RATE);
}

Decimal shop_gst_rate(const LocalDB &db)
{
    Decimal rate;
    return Decimal::try_parse(shop_gst_rate_text(db), rate) ? rate : Decimal(5);
}

std::string shop_receipt_template(const LocalDB &db)
{
    const std::string chosen = to_lower_ascii(trim(db.get_setting(SETTING_RECEIPT_TEMPLATE, std::string())));
    return chosen.empty() ? std::string(DEFAULT_RECEIPT_TEMPLATE) : chosen;
}

} // namespace brewnest
