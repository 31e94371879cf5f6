#pragma once
// The one store class: owns the SQLite connection of one database file and offers every
// store operation (schema and settings here; menu, bills, corrections, day accounting and
// the session token in their own source files).

#include "billing/cart.h"
#include "billing/sales_reports.h"
#include "core/decimal.h"
#include "db/bill_records.h"
#include "db/day_records.h"
#include "db/menu_records.h"
#include "db/settings.h"
#include "db/statement_cache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brewnest {

class Clock;
class CredentialStore;

class LocalDB {
public:
    // Opens (creating when missing, folders included) and upgrades the file at `path`. The
    // session token goes to `credentials`, the desktop's credential store when none is given.
    explicit LocalDB(
        const std::string &path, const Clock *clock = nullptr, CredentialStore *credentials = nullptr);
    ~LocalDB();
    LocalDB(const LocalDB &) = delete;
    LocalDB &operator=(const LocalDB &) = delete;

    const std::string &path() const { return path_; }
    const Clock &clock() const { return *clock_; }

    // Moves on whenever this or another connection has committed a change to the file, so a
    // reader may keep what it read while the version stands.
    struct Version {
        std::int64_t own_changes = -1;
        std::int64_t file_version = -1;
        bool operator==(const Version &other) const
        {
            return own_changes == other.own_changes && file_version == other.file_version;
        }
    };
    Version version() const;

    // Every writing store operation runs in one of these: BEGIN IMMEDIATE takes the write
    // lock up front (waiting out the other connection), rolls back unless committed.
    //   auto tx = write_transaction(); ...; tx.commit();
    SQLite::Transaction write_transaction();

    // ---- settings ----
    void set_setting(const std::string &key, const std::string &value);
    std::optional<std::string> get_setting(const std::string &key) const;
    std::string get_setting(const std::string &key, const std::string &fallback) const;
    // The stored value, or `fallback` when the key is missing or its value is empty.
    std::string setting_or(const std::string &key, const std::string &fallback) const;

    // ---- session token (token_store.cpp; the keychain store needs a running Qt application) ----
    // The stored token, or none; carries a clear-text token of an older file over once.
    std::optional<std::string> load_session_token();
    // Kept for this process only when the credential store cannot be reached; never in clear.
    void save_session_token(const std::string &token);
    void clear_session_token();

    // ---- menu catalogue (menu_store.cpp) ----
    // Replaces the whole menu with the service's `categories` list, keeping favourite keys
    // and GST rates by item id; all or nothing.
    void upsert_menu(const nlohmann::ordered_json &categories);
    // item_images/<id>.jpg beside the database file; creates the folder.
    std::string item_image_path(const std::string &item_id);
    void set_item_image_path(const std::string &item_id, const std::optional<std::string> &path);
    std::vector<CategoryRow> list_categories() const;
    // Active items of the category (all categories when none or empty), by name.
    std::vector<ItemRow> list_items(const std::optional<std::string> &category_id = std::nullopt) const;
    static bool is_favourite_key(const std::optional<std::string> &key);
    std::vector<ItemRow> list_favourite_items() const;
    std::set<std::string> used_shortcut_keys() const;
    std::optional<std::string> next_free_shortcut_key(
        const std::optional<std::string> &exclude_item_id = std::nullopt) const;
    std::optional<ItemRow> item_by_shortcut(const std::string &key) const;
    // Refuses a key held by another item: "Favourite key {key} is already in use".
    void set_shortcut_key(const std::string &item_id, const std::optional<std::string> &key);
    std::string add_local_item(const std::string &name, const Decimal &price,
        const std::string &category_name = "Tea", const std::optional<Decimal> &gst_rate = std::nullopt);
    // Also brings a deleted item back; a rate of none leaves the item's rate as it is.
    void update_item(const std::string &item_id, const std::string &name, const Decimal &price,
        const std::string &category_name, const std::optional<Decimal> &gst_rate = std::nullopt);
    void set_item_gst_rate(const std::string &item_id, const std::optional<Decimal> &gst_rate);
    void delete_item(const std::string &item_id);
    std::optional<ItemRow> get_item(const std::string &item_id) const;
    std::optional<ItemRow> find_item_by_name(const std::string &name) const;
    std::optional<std::string> category_name(const std::optional<std::string> &category_id) const;
    // The item's own GST rate (active or not); none when it has no decimal rate, so the
    // shop rate applies.
    std::optional<Decimal> item_gst_rate(const std::optional<std::string> &item_id) const;
    void seed_demo_menu_if_empty();

    // ---- bill ledger and sync queue (bills.cpp) ----
    std::string next_bill_number() const;
    // Writes the bill, its lines and its queued upload in one transaction; returns the payload.
    nlohmann::ordered_json save_bill(const Cart &cart, const std::string &payment_mode,
        const std::optional<QDateTime> &created_at = std::nullopt,
        const std::optional<Decimal> &tax = std::nullopt, const std::string &cashier = {});
    // Newest first, among the newest max(3 x limit, 80) bills; empty filters filter nothing.
    std::vector<RecentBill> list_recent_bills(
        int limit = 40, const std::string &biz_date = {}, const std::string &cashier = {}) const;
    std::vector<BillLine> get_bill_lines(const std::string &bill_id) const;
    std::optional<BillRow> bill_by_number(const std::string &bill_number) const;
    // A stored bill's lines as cart lines for a reprint, with their items' current GST rates.
    std::vector<CartLine> bill_cart_lines(const std::string &bill_id) const;
    std::vector<QueueRow> pending_sync() const;
    std::vector<QueueRow> pending_voids() const;
    // Rows waiting in the bill, void, counter-close and receipt-settings queues together,
    // counted without reading them.
    int pending_upload_count() const;
    // Takes the sent rows off their queues in one transaction. A bill leaves the queue, and counts
    // as synced, only while its created_at is still the `queued_at` that was sent.
    void mark_uploads_synced(const SentUploads &sent);
    // Today's business date by this store's clock.
    std::string biz_date_key() const;

    // ---- bill corrections and voids (corrections.cpp) ----
    // `line_qtys` maps bill_items.id to the new quantity; 0 removes the line.
    BillCorrection update_bill_quantities(const std::string &local_id,
        const std::map<std::string, long long> &line_qtys, bool is_owner,
        const std::optional<Decimal> &tax = std::nullopt);
    nlohmann::ordered_json void_bill(
        const std::string &local_id, const std::string &reason, const std::string &voided_by, bool is_owner);
    std::vector<VoidRecord> day_voids(const std::string &biz_date = {}) const;

    // ---- day accounting and counter closes (day_accounting.cpp) ----
    // An empty business date means today; an empty cashier filters nothing.
    DayTotals day_payment_totals(const std::string &biz_date = {}, const std::string &cashier = {}) const;
    std::vector<ItemSalesRow> day_item_report(const std::string &biz_date = {}) const;
    // The same over a range of business dates; `biz_date` of the totals is left empty.
    DayTotals payment_totals_of_dates(const BizDateRange &dates, const std::string &cashier = {}) const;
    std::vector<ItemSalesRow> item_report_of_dates(const BizDateRange &dates) const;
    std::vector<ExpenseRow> list_expenses(
        const std::string &biz_date = {}, const std::string &cashier = {}) const;
    std::string add_expense(const std::string &particular, const Decimal &amount,
        const std::string &biz_date = {}, const std::string &cashier = {});
    void delete_expense(const std::string &expense_id);
    Decimal expenses_total(const std::string &biz_date = {}, const std::string &cashier = {}) const;
    // One close per business date and trimmed cashier; a later save replaces the figures.
    void save_counter_close(const CounterClose &close);
    // Without a cashier: the earliest close of the date of any cashier.
    std::optional<CounterCloseRow> get_counter_close(
        const std::string &biz_date = {}, const std::string &cashier = {}) const;
    std::vector<CounterCloseRow> list_counter_closes(const std::string &biz_date = {}) const;
    OwnerDayReport owner_day_report(const std::string &biz_date = {}) const;

    // ---- the ledger for period reports (sales_ledger.cpp) ----
    // Every bill of the dates, voided ones included, in the order written, with its lines.
    void read_ledger_bills(
        const BizDateRange &dates, const std::function<void(const LedgerBill &)> &each) const;
    // Code and category of each item name: the item of that name read last, active or not.
    MenuByName menu_by_name() const;

    // ---- counter-close upload queue (close_queue.cpp) ----
    // Queues the upload body of a close, replacing the queued one of the same business date and
    // cashier; returns the entry's id.
    std::string queue_counter_close(const nlohmann::ordered_json &body);
    // Oldest first.
    std::vector<QueuedClose> pending_closes() const;
    // Removes the entry only while it is still this one: a newer close of the pair stays queued.
    void mark_close_synced(const std::string &queue_id);

    // ---- receipt settings waiting for the service (receipt_settings_queue.cpp) ----
    // Writes `values` (the settings the body stands for) and queues `body` for the shop in one
    // transaction, replacing what was queued for it before: the newest change wins. Returns the
    // entry's id.
    std::string save_receipt_settings_locally(
        const std::string &shop_id, const nlohmann::ordered_json &body, const SettingValues &values);
    std::optional<QueuedReceiptSettings> queued_receipt_settings(const std::string &shop_id) const;
    // Entries of every shop.
    int queued_receipt_settings_count() const;
    // Takes the entry off the queue and writes `values` (what the service stored) in one
    // transaction, only while the entry is still queued; false, with nothing written, when a newer
    // change replaced it.
    bool finish_receipt_settings_upload(const std::string &queue_id, const SettingValues &values);
    void drop_queued_receipt_settings(const std::string &queue_id);

private:
    // Tests and benchmarks reach the connection through tests/support/db_conn.h.
    friend struct LocalDbTestAccess;

    void _migrate_counter_closes_per_cashier();

    // menu
    std::string _ensure_category(const std::string &name);
    // bills
    static std::string _bill_cashier(const BillRow &bill);
    static bool _is_voided(const BillRow &bill);
    std::optional<BillRow> _bill_by_local_id(const std::string &local_id) const;
    // The next number under `code` (the stored counter code, read once by the caller).
    std::string _next_bill_number(const std::string &code) const;
    std::string _day_or_today(const std::string &biz_date) const;
    // corrections
    void _check_bill_change(
        const BillRow &bill, bool is_owner, const char *other_day_refusal, const char *closed_refusal) const;
    void _queue_upload(const char *queue_table, const std::string &local_id, const std::string &payload_text);
    // close queue
    void _remove_queued_close(const std::string &queue_id);
    // settings, inside the caller's transaction
    void _write_setting(const std::string &key, const std::string &value);
    // What a sale stamps, read again only when this or another connection changed the file
    // since the last read.
    const SaleSettings &_sale_settings();
    // A sale's own rows change no setting: the kept ones stay current past them.
    void _keep_sale_settings_past_own_rows();
    // receipt settings queue; whether the entry was still there
    bool _remove_queued_receipt_settings(const std::string &queue_id);

    std::string path_;
    const Clock *clock_;
    CredentialStore *credentials_;
    std::unique_ptr<SQLite::Database> conn_;
    // After the connection, so its statements go first.
    mutable StatementCache statements_;
    struct KeptSaleSettings {
        SaleSettings settings;
        Version version;
    };
    std::optional<KeptSaleSettings> sale_settings_;
};

} // namespace brewnest
