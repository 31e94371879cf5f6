// Uploads from the counter: bills (new or corrected), voids and counter closes.

#include "core/amount_rule.h"
#include "core/instant.h"
#include "core/utf8_text.h"
#include "exchange.h"
#include "sales_summary.h"

#include "sql.h"

namespace brewnest::cloud {

namespace {

// Takes in what the counter sends and makes repeated sending harmless: bills and counter closes
// are inserted or replaced by key, and a second void is recognised. Each handler checks
// permission, reads the whole body while errors are gathered, and writes only after finish().
// Bills and voids may arrive in either order, so a void is first stored in pending_voids and
// applied once its bill is there. Both handlers take the same lock, built from shop and bill id,
// before looking at the bill. A counter close answers with figures worked out right after it is
// stored.
constexpr std::size_t MAX_BILL_LINES = 500;
constexpr std::size_t MAX_EXPENSES = 200;
// Shared by the id in an uploaded bill and the optional id in a void's body, so both accept the
// same 1 to 64 length.
const TextRule ID_RULE { 1, 64, true };

// Members are optional because a line is filled in even when its input is bad. After finish() all
// but item_id are taken as present and dereferenced without a check.
struct BillLine {
    std::optional<std::string> item_id, item_name, unit_price, subtotal;
    std::optional<long long> qty;
};

// Amounts are held as decimal text, ready to be bound. After finish(), local_id, bill_number,
// total and payment_mode are relied on to hold a value; the other optional members may be empty.
struct BillUpload {
    std::optional<std::string> local_id, bill_number, payment_mode, created_by, total, discount, tax,
        list_total, counter_code;
    QDateTime created_at;
    std::vector<BillLine> lines;
};

// Goes straight from Decimal to text, with no floating-point step that could alter an amount; an
// absent amount stays absent.
std::optional<std::string> decimal_text(const std::optional<Decimal> &value)
{
    return value ? std::optional(value->to_string()) : std::nullopt;
}

// The instant of an ISO 8601 member; records an error when it is not one.
QDateTime instant_member(const BodyObject &body, const char *name, bool required)
{
    // An invalid QDateTime comes back both for a missing member and for a malformed one. The
    // recorded error tells them apart, so callers may treat invalid as "not sent" only after
    // finish().
    const auto text = required ? body.text(name, { 1, 64, true }) : body.optional_text(name, { 1, 64, true });
    if (!text)
        return {};
    const auto instant = parse_instant(*text);
    if (!instant) {
        body.add_error(body.loc_of(name), "datetime_parsing", "Input should be a valid datetime");
        return {};
    }
    return *instant;
}

// Reads every member even after an error, so one answer can report several problems. The result
// must not be dereferenced before the caller has run finish().
BillUpload read_bill(const BodyObject &body)
{
    BillUpload bill;
    bill.local_id = body.text("local_id", ID_RULE);
    bill.bill_number = body.text("bill_number", { 1, 32, true });
    bill.total = decimal_text(body.amount("total"));
    bill.discount = decimal_text(body.optional_amount("discount"));
    bill.tax = decimal_text(body.optional_amount("tax"));
    bill.list_total = decimal_text(body.optional_amount("list_total"));
    // Lower case gives one spelling per payment mode in the table, so "Cash" and "CASH" are both
    // stored as "cash".
    if (const auto mode = body.text("payment_mode", { 1, 32, true }))
        bill.payment_mode = to_lower_ascii(*mode);
    bill.created_at = instant_member(body, "created_at", true);
    bill.created_by = body.optional_text("created_by", { 0, 64, true });
    // Kept as sent: a bill refused for its counter would stay queued on the counter forever.
    bill.counter_code = body.optional_text("counter_code", { 0, 32, true });
    if (const json *items = body.list("items")) {
        if (items->size() > MAX_BILL_LINES)
            body.add_error(body.loc_of("items"), "too_long", "List should have at most 500 items");
        // The second bound limits the work on an oversized list: with 600 items the too_long error
        // is recorded and only items 0 to 499 are read.
        for (std::size_t i = 0; i < items->size() && i < MAX_BILL_LINES; ++i) {
            const BodyObject item = body.element("items", i);
            BillLine line;
            line.item_id = item.optional_text("item_id", { 0, 64, true });
            line.item_name = item.text("item_name", { 1, 200, false, true });
            line.qty = item.integer("qty", 1, MAX_LINE_QTY);
            line.unit_price = decimal_text(item.amount("unit_price"));
            line.subtotal = decimal_text(item.amount("subtotal"));
            bill.lines.push_back(std::move(line));
        }
    }
    return bill;
}

// A void that arrived before its bill is applied now.
void apply_waiting_void(Database &db, const std::string &shop_id, const std::string &local_id)
{
    // A bill that is already voided keeps its first reason, time and name, because the status
    // condition leaves it out.
    execute(db,
        "UPDATE bills SET status = 'voided', voided_at = v.voided_at, void_reason = v.reason, "
        "voided_by = v.voided_by, voided_by_role = v.voided_by_role FROM pending_voids v "
        "WHERE v.shop_id = bills.shop_id AND v.local_id = bills.local_id "
        "AND bills.shop_id = ? AND bills.local_id = ? AND bills.status <> 'voided'",
        shop_id, local_id);
    // This runs whether or not the update matched a bill, so callers must make sure the bill row
    // exists first; otherwise the waiting void would be lost.
    execute(db, "DELETE FROM pending_voids WHERE shop_id = ? AND local_id = ?", shop_id, local_id);
}

// Stores a bill as one unit: header, lines and any waiting void in the same write. A missing
// discount or tax is stored as "0", while a missing list_total or an empty counter_code becomes
// NULL.
void sync_bill(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    ex.require(shop_id, Permission::SalesSync);
    RequestBody body = ex.body();
    const BillUpload bill = read_bill(body.root());
    body.finish();

    const auto [created, status] = ex.store.write([&](Database &db) {
        const std::string &local_id = *bill.local_id;
        // Taken before the lookup, so that two uploads of one bill cannot both find it missing and
        // so that a void cannot slip in between the steps below.
        db.lock(shop_id + '/' + local_id);
        // Has to be asked before the insert, which succeeds for new and existing bills alike and
        // would hide the difference between 201 and 200.
        const bool is_new
            = !query(db, "SELECT 1 FROM bills WHERE shop_id = ? AND local_id = ?", shop_id, local_id)
                   .executeStep();
        // A repeated or corrected upload replaces the bill; a void already applied stays.
        execute(db, R"sql(
            INSERT INTO bills (shop_id, local_id, bill_number, total, discount, tax, payment_mode, created_at,
                               created_epoch, list_total, created_by, received_at, counter_code)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
            ON CONFLICT (shop_id, local_id) DO UPDATE SET
                bill_number = excluded.bill_number, total = excluded.total, discount = excluded.discount,
                tax = excluded.tax, payment_mode = excluded.payment_mode, created_at = excluded.created_at,
                created_epoch = excluded.created_epoch, list_total = excluded.list_total,
                created_by = excluded.created_by, received_at = excluded.received_at,
                counter_code = excluded.counter_code)sql",
            shop_id, local_id, *bill.bill_number, *bill.total, bill.discount.value_or("0"),
            bill.tax.value_or("0"), *bill.payment_mode, iso_utc(bill.created_at),
            static_cast<long long>(bill.created_at.toSecsSinceEpoch()), bill.list_total,
            bill.created_by.value_or(""), iso_now(),
            bill.counter_code && !bill.counter_code->empty() ? bill.counter_code : std::nullopt);

        // Old lines are cleared because a correction may have fewer: going from three lines to two
        // would otherwise leave the old line at position 2 behind.
        execute(db, "DELETE FROM bill_lines WHERE shop_id = ? AND local_id = ?", shop_id, local_id);
        // Positions start at 0 and follow the order of the upload.
        int position = 0;
        for (const BillLine &l : bill.lines)
            execute(db,
                "INSERT INTO bill_lines (shop_id, local_id, position, item_id, item_name, qty, unit_price, "
                "subtotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                shop_id, local_id, position++, l.item_id && !l.item_id->empty() ? l.item_id : std::nullopt,
                *l.item_name, *l.qty, *l.unit_price, *l.subtotal);
        // Comes after the insert, since a waiting void needs the bill row to act on.
        apply_waiting_void(db, shop_id, local_id);
        // The status is read back and not assumed, because the bill may have been voided earlier
        // or by the step just above.
        Rows state
            = query(db, "SELECT status FROM bills WHERE shop_id = ? AND local_id = ?", shop_id, local_id);
        state.executeStep();
        return std::pair(is_new, state.getColumn(0).getString());
    });
    ex.reply(created ? 201 : 200,
        { { "local_id", *bill.local_id }, { "bill_number", *bill.bill_number }, { "status", status },
            { "result", created ? "created" : "updated" } });
}

void void_bill(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    const std::string local_id = ex.param(2);
    const std::string role = ex.require(shop_id, Permission::SalesSync);
    RequestBody body = ex.body();
    const BodyObject &root = body.root();
    // The id in the body is optional, but when given it must agree with the path, which is the one
    // used from here on.
    if (const auto id = root.optional_text("local_id", ID_RULE); id && *id != local_id)
        root.add_error(root.loc_of("local_id"), "value_error", "Does not match the bill in the path");
    const auto reason = root.text("reason", { 1, 500, true });
    const auto voided_by = root.optional_text("voided_by", { 0, 64, true });
    const auto voided_by_role = root.optional_text("voided_by_role", { 0, 32, true });
    QDateTime voided_at = instant_member(root, "voided_at", false);
    body.finish();
    // Only a missing time can still be invalid at this point, and the time of arrival takes its
    // place.
    if (!voided_at.isValid())
        voided_at = QDateTime::currentDateTimeUtc();
    // The name falls back to the role, and the role to that of the signed-in caller. With only
    // voided_by_role "manager" sent, both values become "manager"; with neither sent, both become
    // the caller's role.
    const std::string by_role = voided_by_role && !voided_by_role->empty() ? *voided_by_role : role;
    const std::string by = voided_by && !voided_by->empty() ? *voided_by : by_role;

    const std::string result = ex.store.write([&](Database &db) -> std::string {
        // A void and its bill arriving together at two instances go one after the other.
        db.lock(shop_id + '/' + local_id);
        Rows bill
            = query(db, "SELECT status FROM bills WHERE shop_id = ? AND local_id = ?", shop_id, local_id);
        // Returning before the insert leaves a voided bill's details alone and puts no new row
        // into pending_voids.
        if (bill.executeStep() && bill.getColumn(0).getString() == "voided")
            return "already_voided";
        // Kept until the bill arrives when it is not here yet; applied at once otherwise.
        execute(db,
            "INSERT INTO pending_voids (shop_id, local_id, reason, voided_by, voided_by_role, voided_at) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (shop_id, local_id) DO UPDATE SET "
            "reason = excluded.reason, voided_by = excluded.voided_by, "
            "voided_by_role = excluded.voided_by_role, voided_at = excluded.voided_at",
            shop_id, local_id, *reason, by, by_role, iso_utc(voided_at));
        // Reports the outcome of the single step taken above: a row means the bill is here and not
        // yet voided.
        const bool known = bill.hasRow();
        if (!known)
            return "pending";
        // An immediate void takes the same route through pending_voids as an early one, so the
        // columns are copied in one place only.
        apply_waiting_void(db, shop_id, local_id);
        return "voided";
    });
    // 202 tells the counter that the void is stored but its bill has not arrived. A repeated void
    // answers 200 with status "voided", and only result shows that it was a repeat.
    ex.reply(result == "pending" ? 202 : 200,
        { { "local_id", local_id }, { "status", result == "pending" ? "pending" : "voided" },
            { "result", result } });
}

void sync_counter_close(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    ex.require(shop_id, Permission::SalesSync);
    RequestBody body = ex.body();
    const BodyObject &root = body.root();
    const auto date_text = root.text("biz_date", { 10, 10, true });
    QDate biz_date;
    if (date_text) {
        // The length rule lets only 10 characters through, and the conversion then rejects dates
        // that do not exist, such as 2023-02-30.
        biz_date = QDate::fromString(QString::fromStdString(*date_text), Qt::ISODate);
        if (!biz_date.isValid())
            root.add_error(root.loc_of("biz_date"), "date_parsing", "Input should be a valid date");
    }
    const auto cashier = root.optional_text("cashier", { 0, 64, true });
    const auto counted = root.amount("counted_cash");
    const auto petty = root.optional_amount("petty_cash");
    const auto eod_petty = root.optional_amount("eod_petty_cash");
    const auto notes = root.optional_text("notes", { 0, 1000, true });
    const QDateTime told_closed_at = instant_member(root, "closed_at", false);
    json expenses = json::array();
    if (root.has("expenses")) {
        if (const json *list = root.list("expenses")) {
            if (list->size() > MAX_EXPENSES)
                root.add_error(root.loc_of("expenses"), "too_long", "List should have at most 200 items");
            for (std::size_t i = 0; i < list->size() && i < MAX_EXPENSES; ++i) {
                const BodyObject expense = root.element("expenses", i);
                const auto particular = expense.text("particular", { 1, 200, true });
                const auto amount = expense.amount("amount");
                // An expense with a missing part is not added, which avoids dereferencing an empty
                // value before finish() has dealt with the errors.
                if (particular && amount)
                    expenses.push_back(
                        { { "particular", *particular }, { "amount", amount->quantize(2).to_string() } });
            }
        }
    }
    body.finish();
    // The counter's own close time, when it sent one: a close queued offline and sent later
    // still counts only the bills sold before it. Never later than now (a PC clock ahead).
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // If it is 23:40 now, a sent time of 21:05 is kept, while 23:50 is replaced by 23:40. An
    // invalid value, meaning none was sent, also gives the current time.
    const std::string closed_at
        = iso_utc(told_closed_at.isValid() && told_closed_at < now ? told_closed_at : now);

    // One row exists per shop, business date and cashier, so sending a close again overwrites the
    // earlier one. A missing cashier is stored as empty text and not NULL, because NULLs do not
    // normally count as equal in a unique key and repeats would pile up.
    ex.reply(200, ex.store.write([&](Database &db) {
        execute(db,
            "INSERT INTO counter_closes (shop_id, biz_date, cashier, counted_cash, "
            "petty_cash, eod_petty_cash, notes, expenses, closed_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (shop_id, biz_date, cashier) DO UPDATE SET "
            "counted_cash = excluded.counted_cash, petty_cash = excluded.petty_cash, "
            "eod_petty_cash = excluded.eod_petty_cash, notes = excluded.notes, "
            "expenses = excluded.expenses, closed_at = excluded.closed_at",
            shop_id, *date_text, cashier.value_or(""), counted->to_string(),
            petty.value_or(Decimal()).to_string(), eod_petty.value_or(Decimal()).to_string(),
            notes.value_or(""), expenses.dump(), closed_at);
        const ShopClock clock = shop_clock(db, shop_id, QDateTime::currentDateTimeUtc());
        // Runs after the insert in the same write and uses the same cashier fallback, so the
        // figures are looked up under the key just stored.
        return counter_close_figures(db, shop_id, clock, biz_date, cashier.value_or(""));
    }));
}

} // namespace

// The handlers fetch path parts by number, so the shop id must stay the first capture group and
// the bill id the second.
void add_sales_routes(Router &router)
{
    router.post("/api/v1/shops/([^/]+)/bills/sync", sync_bill);
    router.post("/api/v1/shops/([^/]+)/bills/([^/]+)/void", void_bill);
    router.post("/api/v1/shops/([^/]+)/counter-close/sync", sync_counter_close);
}

} // namespace brewnest::cloud
