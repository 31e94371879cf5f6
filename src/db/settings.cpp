// Key/value configuration in the settings table, and the readers shared by several screens.

#include "db/local_db.h"

#include "core/errors.h"
#include "core/utf8_text.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>

namespace brewnest {

// Begins and commits a transaction of its own, so the connection must not have one open already:
// SQLite does not nest BEGIN.
void LocalDB::set_setting(const std::string &key, const std::string &value)
{
    // Bill numbers are built from the code, so a code that could not be one never gets stored.
    if (key == SETTING_COUNTER_CODE && !is_counter_code(value))
        throw UserError("Counter code must be one to three capital letters or digits");
    auto tx = write_transaction();
    _write_setting(key, value);
    tx.commit();
}

// Writes within whatever transaction the caller holds and makes no counter code check; that check
// sits in set_setting. An existing key has its value replaced.
void LocalDB::_write_setting(const std::string &key, const std::string &value)
{
    SQLite::Statement upsert(*conn_,
        "INSERT INTO settings (key, value) VALUES (?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    upsert.bind(1, key);
    upsert.bind(2, value);
    upsert.exec();
}

// Gives nullopt only for a key without a row; a stored empty text comes back as an empty string.
// The text is copied before the handle goes and resets the statement.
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

namespace {

std::string counter_code_of(std::string stored)
{
    return is_counter_code(stored) ? stored : std::string();
}

std::string gst_rate_text_of(std::string stored)
{
    return stored.empty() ? std::string(DEFAULT_GST_RATE) : stored;
}

Decimal gst_rate_of(const std::string &text)
{
    Decimal rate;
    return Decimal::try_parse(text, rate) ? rate : Decimal(5);
}

std::string receipt_template_of(const std::string &stored)
{
    const std::string chosen = to_lower_ascii(trim(stored));
    return chosen.empty() ? std::string(DEFAULT_RECEIPT_TEMPLATE) : chosen;
}

} // namespace

// Keeps the last values with the version they were read at and queries again only once that has
// moved. The reference points into the kept copy, which a later reload overwrites.
const SaleSettings &LocalDB::_sale_settings()
{
    // The sync worker writes settings on its own connection; its commits move the version.
    const Version now = version();
    if (sale_settings_ && sale_settings_->version == now)
        return sale_settings_->settings;
    // Subselects without an outer FROM give one row even when keys are missing; a missing one is
    // NULL, reads as empty text and takes its helper's default. The key order must match the
    // column numbers below.
    static const std::string sql = [] {
        std::string columns;
        for (const char *key : { SETTING_COUNTER_CODE, SETTING_RECEIPT_TEMPLATE, SETTING_GST_RATE })
            columns += std::string(columns.empty() ? "" : ", ") + "(SELECT value FROM settings WHERE key = '"
                + key + "')";
        return "SELECT " + columns;
    }();
    auto query = statements_.use(*conn_, sql.c_str());
    query->executeStep();
    // The version was taken before the query, so a commit landing between the two makes the next
    // call read again instead of trusting old values.
    sale_settings_ = KeptSaleSettings { { counter_code_of(query->getColumn(0).getString()),
                                            receipt_template_of(query->getColumn(1).getString()),
                                            gst_rate_of(gst_rate_text_of(query->getColumn(2).getString())) },
        now };
    return sale_settings_->settings;
}

// Kept at 100 own changes, four inserted rows make 104, and without this the next _sale_settings
// call would query again. Call it only when those rows left the settings table alone, or old
// values stay in use. Commits of other connections still force a reread.
void LocalDB::_keep_sale_settings_past_own_rows()
{
    if (sale_settings_)
        sale_settings_->version.own_changes = sqlite3_total_changes64(conn_->getHandle());
}

bool is_counter_code(const std::string &code)
{
    // all_of is true for an empty text, so "" passes like "A1"; "a1" and "AB12" fail.
    return code.size() <= 3 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string counter_code(const LocalDB &db)
{
    return counter_code_of(db.get_setting(SETTING_COUNTER_CODE, std::string()));
}

std::string shop_gst_rate_text(const LocalDB &db)
{
    return gst_rate_text_of(db.get_setting(SETTING_GST_RATE, std::string()));
}

Decimal shop_gst_rate(const LocalDB &db)
{
    return gst_rate_of(shop_gst_rate_text(db));
}

std::string shop_receipt_template(const LocalDB &db)
{
    return receipt_template_of(db.get_setting(SETTING_RECEIPT_TEMPLATE, std::string()));
}

} // namespace brewnest
