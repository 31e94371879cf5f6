// Receipt settings of a shop, on the owner path and on the shop path alike.

#include "billing/upi_intent.h"
#include "core/utf8_text.h"
#include "exchange.h"
#include "menu_version.h"
#include "receipt_settings.h"

#include "sql.h"

namespace brewnest::cloud {

namespace {

// Reads and changes the receipt settings kept in one row per shop. A change first collects the
// members present in the body as column and value pairs, recording errors as it goes, and touches
// the database only after the body has been checked as a whole. The write makes sure the row
// exists, updates the collected columns one by one and answers with the settings as they now
// stand. Reading and changing share one function for the answer, which supplies defaults for a
// shop that has no row yet.
const char *TEMPLATES[] = { "simple", "gst_cgst_sgst", "gst_igst" };

json text_or_null(const Field &column)
{
    // NULL and empty text both leave as JSON null, so a client has just one form of "not set" to
    // handle.
    if (column.isNull() || column.getString().empty())
        return nullptr;
    return column.getString();
}

void get_settings(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    ex.require(shop_id, Permission::ReceiptSettings);
    ex.reply(200, ex.store.read([&](Database &db) { return receipt_settings(db, shop_id); }));
}

// Members left out of the body keep their stored values; null or empty text clears a member
// (the template falls back to "simple", the rate to 5 and the every-bill flag to false).
void put_settings(Exchange &ex)
{
    const std::string shop_id = ex.param(1);
    ex.require(shop_id, Permission::ReceiptSettings);
    RequestBody body = ex.body();
    const BodyObject &root = body.root();
    // Column names come from this fixed list only.
    std::vector<std::pair<const char *, std::optional<std::string>>> changes;

    if (root.present("receipt_template")) {
        const auto value = root.optional_text("receipt_template", { 0, 32, true });
        const std::string chosen = value && !value->empty() ? *value : "simple";
        // chosen is a std::string, so the search compares the text with each entry and not the
        // pointers.
        if (std::find(std::begin(TEMPLATES), std::end(TEMPLATES), chosen) == std::end(TEMPLATES))
            root.add_error(root.loc_of("receipt_template"), "enum",
                "Input should be 'simple', 'gst_cgst_sgst' or 'gst_igst'");
        changes.emplace_back("receipt_template", chosen);
    }
    const std::pair<const char *, std::size_t> texts[]
        = { { "address", 300 }, { "receipt_phone", 40 }, { "gstin", 20 } };
    for (const auto &[name, max_length] : texts) {
        if (!root.present(name))
            continue;
        // The address may hold line breaks; the printer route drops the other controls.
        auto value = root.optional_text(name, { 0, max_length, true, std::string_view(name) != "address" });
        // The string_view makes this a comparison of text; comparing name with the literal
        // directly would compare addresses.
        if (value && std::string_view(name) == "gstin")
            value = to_upper_ascii(*value);
        // An empty optional still goes into the list: it means "set this column to NULL", whereas
        // a member left out of the body adds no entry at all.
        changes.emplace_back(name, value && !value->empty() ? value : std::nullopt);
    }
    if (root.present("gst_rate")) {
        const auto rate = root.optional_gst_rate("gst_rate");
        changes.emplace_back("gst_rate", rate ? rate->to_string() : "5");
    }
    if (root.present("upi_vpa")) {
        const auto vpa = root.optional_text("upi_vpa", { 0, 100, true, true });
        // Empty text skips the format check because it is the way to clear the UPI ID.
        if (vpa && !vpa->empty() && !is_valid_upi_vpa(*vpa))
            root.add_error(root.loc_of("upi_vpa"), "value_error", "Value error, not a UPI ID (name@bank)");
        changes.emplace_back("upi_vpa", vpa && !vpa->empty() ? vpa : std::nullopt);
    }
    if (root.present("upi_payee_name")) {
        const auto payee = root.optional_text("upi_payee_name", { 0, 100, true, true });
        changes.emplace_back("upi_payee_name", payee && !payee->empty() ? payee : std::nullopt);
    }
    if (root.present("upi_qr_every_bill"))
        changes.emplace_back(
            "upi_qr_every_bill", root.optional_flag("upi_qr_every_bill").value_or(false) ? "1" : "0");
    // Errors recorded above are settled here, before the write, so a body with one bad member
    // changes none of the others.
    body.finish();

    ex.reply(200, ex.store.write([&](Database &db) {
        // The updates below need a row to act on. For a shop without one, a body holding only a
        // gst_rate of 12 inserts the row with 'simple' and '5', then sets the rate; an existing
        // row is left as it is.
        execute(db,
            "INSERT INTO receipt_settings (shop_id, receipt_template, gst_rate) "
            "VALUES (?, 'simple', '5') ON CONFLICT (shop_id) DO NOTHING",
            shop_id);
        // A column name cannot be a bound parameter, so it is joined into the statement, while the
        // value and the shop id are bound.
        for (const auto &[column, value] : changes)
            execute(db, std::string("UPDATE receipt_settings SET ") + column + " = ? WHERE shop_id = ?",
                value, shop_id);
        menu_changed(db, shop_id); // the menu answer carries the receipt settings
        return receipt_settings(db, shop_id);
    }));
}

} // namespace

// Builds the JSON answer for both handlers. The defaults for a missing row must agree with those
// put_settings inserts, otherwise the first change to any member would also alter the template or
// the rate.
json receipt_settings(Database &db, const std::string &shop_id)
{
    // The columns are read by position below, so a change to this list must be matched in the
    // getColumn() numbers.
    Rows q = query(db,
        "SELECT receipt_template, address, receipt_phone, gstin, gst_rate, upi_vpa, upi_payee_name, "
        "upi_qr_every_bill FROM receipt_settings WHERE shop_id = ?",
        shop_id);
    if (!q.executeStep())
        return { { "receipt_template", "simple" }, { "address", nullptr }, { "receipt_phone", nullptr },
            { "gstin", nullptr }, { "gst_rate", "5" }, { "upi_vpa", nullptr }, { "upi_payee_name", nullptr },
            { "upi_qr_every_bill", false } };
    return { { "receipt_template", q.getColumn(0).getString() }, { "address", text_or_null(q.getColumn(1)) },
        { "receipt_phone", text_or_null(q.getColumn(2)) }, { "gstin", text_or_null(q.getColumn(3)) },
        { "gst_rate", q.getColumn(4).getString() }, { "upi_vpa", text_or_null(q.getColumn(5)) },
        { "upi_payee_name", text_or_null(q.getColumn(6)) },
        { "upi_qr_every_bill", q.getColumn(7).getInt64() != 0 } };
}

void add_receipt_routes(Router &router)
{
    // Both paths put the shop id in the first capture group, which is why the same two handlers
    // serve either prefix.
    for (const std::string prefix : { "/api/v1/owner/shops/", "/api/v1/shops/" }) {
        router.get(prefix + "([^/]+)/receipt-settings", get_settings);
        router.put(prefix + "([^/]+)/receipt-settings", put_settings);
    }
}

} // namespace brewnest::cloud
