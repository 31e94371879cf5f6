// The ledger as period reports read it: every bill of a range of business dates with its
// lines and the GST terms of its sale, and what the menu says about item names.

#include "db/local_db.h"

#include "core/instant.h"
#include "core/utf8_text.h"
#include "db/bill_dates.h"
#include "db/sql_columns.h"

#include <SQLiteCpp/Statement.h>

#include <map>
#include <unordered_map>

namespace brewnest {

namespace {

// Streams bills with their lines to a callback from one joined query, so only the current bill is
// held in memory. The join repeats the bill's columns on each of its lines, and the row order
// keeps those lines together; a change of rowid marks the next bill. Columns are read by position
// through this enum, which must match the select list below entry for entry. Number texts go
// through a cache that lives for one read.
enum Column {
    BILL_ROWID,
    BILL_NUMBER,
    CREATED_AT,
    BIZ_DATE,
    CREATED_BY,
    PAYMENT_MODE,
    TOTAL,
    DISCOUNT,
    STATUS,
    RECEIPT_TEMPLATE,
    CORRECTED_AT,
    ITEM_ID,
    ITEM_NAME,
    QTY,
    UNIT_PRICE,
    LINE_RATE,
};

// Same order as Column: an entry added, moved or removed here needs the same change there.
const char *const LEDGER_COLUMNS
    = "b.rowid, b.bill_number, b.created_at, b.biz_date, b.created_by, b.payment_mode, b.total, b.discount, "
      "b.status, b.receipt_template, b.corrected_at, i.item_id, i.item_name, i.qty, i.unit_price, i.gst_rate";

// NULL and text that does not parse both give no value.
std::optional<Decimal> decimal_of(const SQLite::Column &column)
{
    Decimal value;
    if (!column.isNull() && Decimal::try_parse(column.getString(), value))
        return value;
    return std::nullopt;
}

// Prices, rates and totals repeat all through a ledger: each text is parsed once.
class DecimalTexts {
public:
    std::optional<Decimal> of(const SQLite::Column &column)
    {
        if (column.isNull())
            return std::nullopt;
        // When full the cache starts over, which bounds memory and costs only some repeated
        // parsing. Results are handed out as copies, so clearing cannot invalidate them.
        if (parsed_.size() >= MAX_TEXTS)
            parsed_.clear();
        // A new text starts with no value and keeps it if parsing fails, so a bad text is not
        // parsed again either.
        auto [found, added] = parsed_.try_emplace(column.getString());
        if (added) {
            Decimal value;
            if (Decimal::try_parse(found->first, value))
                found->second = value;
        }
        return found->second;
    }
    // For sums, where a missing or unreadable amount counts as the default Decimal.
    Decimal amount(const SQLite::Column &column) { return of(column).value_or(Decimal()); }

private:
    static constexpr std::size_t MAX_TEXTS = 20000;
    std::unordered_map<std::string, std::optional<Decimal>> parsed_;
};

// Fills the bill's own fields from the first of its rows; lines and rates_estimated are left to
// the caller.
LedgerBill bill_of_row(const SQLite::Statement &row, DecimalTexts &numbers)
{
    LedgerBill bill;
    bill.bill_number = row.getColumn(BILL_NUMBER).getString();
    bill.created_at = row.getColumn(CREATED_AT).getString();
    const auto biz_date = row.getColumn(BIZ_DATE);
    // A bill stored without a business date gets it from its creation time, or an empty string if
    // that yields none.
    bill.biz_date
        = biz_date.isNull() ? biz_date_of(bill.created_at).value_or(std::string()) : biz_date.getString();
    bill.cashier = trim(text_or_empty(row.getColumn(CREATED_BY)));
    bill.payment_mode = to_lower_ascii(text_or_empty(row.getColumn(PAYMENT_MODE)));
    bill.total = numbers.amount(row.getColumn(TOTAL));
    bill.discount = numbers.amount(row.getColumn(DISCOUNT));
    bill.voided = to_lower_ascii(text_or_empty(row.getColumn(STATUS))) == "voided";
    bill.receipt_template = optional_text(row.getColumn(RECEIPT_TEMPLATE));
    bill.corrected = !row.getColumn(CORRECTED_AT).isNull();
    return bill;
}

} // namespace

// Calls each once per bill, in order of business date and rowid. The same LedgerBill object is
// reused, so a callback must copy what it wants to keep.
void LocalDB::read_ledger_bills(
    const BizDateRange &dates, const std::function<void(const LedgerBill &)> &each) const
{
    // Lines sold before rates were stored take their item's rate of today, else the shop's.
    std::map<std::string, Decimal> item_rates;
    {
        SQLite::Statement items(*conn_, "SELECT id, gst_rate FROM items");
        while (items.executeStep()) {
            if (const auto rate = decimal_of(items.getColumn(1)))
                item_rates.emplace(items.getColumn(0).getString(), *rate);
        }
    }
    BillsOfRange rows(*conn_, dates, LEDGER_COLUMNS, "LEFT JOIN bill_items i ON i.bill_id = b.id", "",
        "b.biz_date, b.rowid");
    DecimalTexts numbers;
    std::optional<long long> current;
    LedgerBill bill;
    while (rows.next()) {
        const SQLite::Statement &row = rows.row();
        const long long rowid = row.getColumn(BILL_ROWID).getInt64();
        // Rowids 7, 7, 9 start a bill, add a line to it, then deliver bill 7 and start bill 9. The
        // first row always differs because current is still empty.
        if (rowid != current) {
            if (current)
                each(bill);
            current = rowid;
            bill = bill_of_row(row, numbers);
        }
        if (row.getColumn(ITEM_NAME).isNull())
            continue; // a bill without lines
        const auto item_id = optional_text(row.getColumn(ITEM_ID));
        std::optional<Decimal> rate = numbers.of(row.getColumn(LINE_RATE));
        if (!rate) {
            // Set even if the item has no rate today; the line then carries none.
            bill.rates_estimated = true;
            if (const auto found = item_id ? item_rates.find(*item_id) : item_rates.end();
                found != item_rates.end())
                rate = found->second;
        }
        const auto qty = row.getColumn(QTY);
        bill.lines.emplace_back(item_id, row.getColumn(ITEM_NAME).getString(),
            numbers.amount(row.getColumn(UNIT_PRICE)), qty.isNull() ? 0 : static_cast<int>(qty.getInt64()),
            rate);
    }
    // No further row announces the last bill, so it is delivered here. With no rows at all nothing
    // is.
    if (current)
        each(bill);
}

MenuByName LocalDB::menu_by_name() const
{
    MenuByName menu;
    SQLite::Statement items(*conn_,
        "SELECT i.name, i.item_code, c.name FROM items i LEFT JOIN categories c ON c.id = i.category_id "
        "ORDER BY i.rowid");
    while (items.executeStep()) {
        // Of several items with one name the highest rowid wins, as later rows overwrite earlier
        // ones. Deleted items take part too.
        menu[items.getColumn(0).getString()]
            = { text_or_empty(items.getColumn(1)), text_or_empty(items.getColumn(2)) };
    }
    return menu;
}

} // namespace brewnest
