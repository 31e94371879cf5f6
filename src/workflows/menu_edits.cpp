/*
 * Carries menu changes to both the local store and the server, and words the results for the
 * screen. Adding goes to the store first, because the store hands out the id the server is given,
 * and is undone when the server call fails; editing and deleting go to the server first and touch
 * the store only after it accepts. Photos come last, and their failure is only a warning. An
 * import repeats these steps for each row and counts failures instead of stopping. Values should
 * pass check_item_values before an add or edit, since both parse the price outside their error
 * handling.
 */
#include "workflows/menu_edits.h"

#include "core/amount_rule.h"
#include "core/decimal.h"
#include "core/utf8_text.h"
#include "db/local_db.h"
#include "services/api_client.h"
#include "services/api_error.h"
#include "services/sync.h"

#include <QStringList>

#include <algorithm>
#include <exception>

namespace brewnest {

namespace {

using Json = nlohmann::ordered_json;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

ActionNotice notice(const char *title, const char *lead, const std::exception &error)
{
    return { QString::fromUtf8(title),
        QString::fromUtf8(lead) + QLatin1Char('\n') + qs(shown_message(error)) };
}

// The price travels as text, so no binary rounding gets into the request.
Json item_body(const std::string &name, const Decimal &price, const std::string &category)
{
    return { { "name", name }, { "price", price.to_string() }, { "category_name", category } };
}

// Sends the store's own id, so both sides know the item under the same one; later updates and
// deletions address the server by it. The ordered object keeps the id as the first member.
Json new_item_body(
    const std::string &id, const std::string &name, const Decimal &price, const std::string &category)
{
    Json body = { { "id", id } };
    body.update(item_body(name, price, category));
    return body;
}

// Used for an edit with the category left blank and for the export, so both name "Tea" when the
// store has no name, or an empty one, for the category.
std::string category_or_tea(const LocalDB &store, const std::optional<std::string> &category_id)
{
    const std::optional<std::string> name = store.category_name(category_id);
    return name && !name->empty() ? *name : std::string("Tea");
}

// Keeps a message box to a readable size: of 20 lines with a count of 12, the first 12 are shown
// and the rest are dropped without a mark.
QString first_lines(const std::vector<std::string> &lines, std::size_t count)
{
    QStringList out;
    for (std::size_t i = 0; i < lines.size() && i < count; ++i)
        out << qs(lines[i]);
    return out.join(QLatin1Char('\n'));
}

// With the default receipt template the note explains how to get GST printed; with another
// template it lists the rates found, if there is more than one.
QString gst_note(const LocalDB &store, const std::vector<ImportRow> &rows, const Decimal &rate)
{
    const QString shown = qs(rate.to_fixed(2));
    if (store.setting_or(SETTING_RECEIPT_TEMPLATE, DEFAULT_RECEIPT_TEMPLATE) == DEFAULT_RECEIPT_TEMPLATE) {
        return QStringLiteral(
            "\nGST % saved from Excel (default: %1%).\n"
            "To print GST on bills, go to Admin \u2192 Receipt settings and choose a GST template.")
            .arg(shown);
    }
    QString note = QStringLiteral("\nPer-item GST % saved from Excel (default: %1%).").arg(shown);
    // Rows without a rate are passed over and repeats dropped, then the highest comes first: 5,
    // 18, none, 5 gives "Rates: 18.00%, 5.00%."
    std::vector<Decimal> distinct;
    for (const ImportRow &row : rows) {
        if (row.gst_rate && std::find(distinct.begin(), distinct.end(), *row.gst_rate) == distinct.end())
            distinct.push_back(*row.gst_rate);
    }
    if (distinct.size() > 1) {
        std::sort(distinct.begin(), distinct.end(), [](const Decimal &a, const Decimal &b) { return a > b; });
        QStringList rates;
        for (const Decimal &each : distinct)
            rates << qs(each.to_fixed(2)) + QLatin1Char('%');
        note += QStringLiteral("\nRates: ") + rates.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    return note;
}

} // namespace

// Returns the first problem found, or none when the values can be saved. The checks run in the
// order name, control characters, price.
std::optional<ActionNotice> check_item_values(const ItemValues &values)
{
    auto invalid = [](const std::string &text) {
        return ActionNotice { QStringLiteral("Invalid"), QString::fromStdString(text) };
    };
    if (values.name.empty())
        return invalid("Enter item name");
    if (has_control_character(values.name) || has_control_character(values.category))
        return invalid("Item and category names must not contain control characters");
    Decimal price;
    if (!Decimal::try_parse(values.price, price))
        return invalid("Price must be a number");
    // Judges the text as typed, after the parse, so something that is no number gets its own
    // message rather than an amount fault.
    const AmountFault fault = amount_fault(Json(values.price));
    if (fault != AmountFault::none)
        return invalid("Price " + fault_text(fault));
    return std::nullopt;
}

// The two stand-by names are offered only when the store has no categories at all, and are not
// written to it here.
std::vector<std::string> dialog_categories(const LocalDB &store)
{
    std::vector<std::string> names;
    for (const CategoryRow &category : store.list_categories())
        names.push_back(category.name);
    if (names.empty())
        names = { "Tea", "Snacks" };
    return names;
}

ItemEditOutcome add_menu_item(
    LocalDB &store, const ApiClient &api, const std::string &shop_id, const ItemValues &values)
{
    const Decimal price = Decimal::parse(values.price);
    const std::string category = values.category.empty() ? std::string("Tea") : values.category;
    // The new id is needed for the server request, so the local row has to come first.
    const std::string id = store.add_local_item(values.name, price, category);
    try {
        api.create_menu_item(shop_id, new_item_body(id, values.name, price, category));
    } catch (const std::exception &error) {
        // Takes the local row out again; otherwise the counter would offer an item the server has
        // not accepted.
        store.delete_item(id);
        return { false, notice("Save failed", "Could not save item to server:", error), {} };
    }
    ItemEditOutcome outcome { true, std::nullopt, QStringLiteral("Added: ") + qs(values.name) };
    // From here the item exists on both sides, so a photo error leaves the outcome successful and
    // only adds a warning.
    if (values.image_source) {
        try {
            apply_item_image(&api, shop_id, store, id, values.image_source);
        } catch (const std::exception &error) {
            outcome.warning
                = notice("Image not saved", "Item was saved but the image could not be uploaded:", error);
        }
    }
    return outcome;
}

ItemEditOutcome edit_menu_item(LocalDB &store, const ApiClient &api, const std::string &shop_id,
    const ItemRow &item, const ItemValues &values)
{
    const Decimal price = Decimal::parse(values.price);
    // A blank category keeps the item's present one, unlike a new item, which goes straight to
    // "Tea".
    const std::string category
        = values.category.empty() ? category_or_tea(store, item.category_id) : values.category;
    try {
        // A failure returns before the store is touched, so the local item keeps its old values.
        api.update_menu_item(shop_id, item.id, item_body(values.name, price, category));
    } catch (const std::exception &error) {
        return { false, notice("Save failed", "Could not save changes to server:", error), {} };
    }
    store.update_item(item.id, values.name, price, category);
    ItemEditOutcome outcome { true, std::nullopt, QStringLiteral("Updated: ") + qs(values.name) };
    try {
        // Called even when no new picture was chosen, because image_cleared can ask for the
        // present one to be removed.
        apply_item_image(&api, shop_id, store, item.id, values.image_source, values.image_cleared);
    } catch (const std::exception &error) {
        outcome.warning
            = notice("Image not saved", "Item details were saved but the image could not be updated:", error);
    }
    return outcome;
}

ItemEditOutcome delete_menu_item(LocalDB &store, const ApiClient &api, const std::string &shop_id,
    const std::string &item_id, const std::string &name)
{
    // The local item goes only after the server call succeeds; after a failure it stays on the
    // menu and the deletion can be tried again.
    try {
        api.delete_menu_item(shop_id, item_id);
    } catch (const std::exception &error) {
        return { false, notice("Delete failed", "Could not delete item on server:", error), {} };
    }
    store.delete_item(item_id);
    return { true, std::nullopt, QStringLiteral("Deleted: ") + qs(name) };
}

// Stops an import only when no row could be read. Messages beside usable rows do not refuse it;
// import_summary_text shows them as sheet warnings.
std::optional<ActionNotice> import_refusal(const MenuImport &parsed)
{
    if (!parsed.rows.empty())
        return std::nullopt;
    if (!parsed.messages.empty())
        return ActionNotice { QStringLiteral("Import failed"), first_lines(parsed.messages, 12) };
    return ActionNotice { QStringLiteral("Import failed"),
        QStringLiteral("No menu rows found in the sheet.") };
}

ImportSummary import_menu_rows(
    LocalDB &store, const ApiClient &api, const std::string &shop_id, const MenuImport &parsed)
{
    ImportSummary summary;
    // Catches its own errors, so a bad photo neither counts the row as failed nor removes an item
    // just created; it only leaves a note.
    auto apply_photo = [&](const ImportRow &row, const std::string &id) {
        if (!row.image_source)
            return;
        try {
            apply_item_image(&api, shop_id, store, id, row.image_source);
        } catch (const std::exception &error) {
            summary.notes.push_back(row.name + " image: " + shown_message(error));
        }
    };
    for (const ImportRow &row : parsed.rows) {
        // Declared outside the try so the handler can tell whether this row added an item. It
        // stays empty for updates, so a failed update cannot delete an item that was there before.
        std::optional<std::string> created_id;
        try {
            // Searched again for each row, so items added by earlier rows of the same sheet are in
            // the store by then.
            if (const auto existing = store.find_item_by_name(row.name)) {
                api.update_menu_item(shop_id, existing->id, item_body(row.name, row.price, row.category));
                // The row's GST rate is saved only in the store; the request body carries just
                // name, price and category.
                store.update_item(existing->id, row.name, row.price, row.category, row.gst_rate);
                apply_photo(row, existing->id);
                ++summary.updated;
            } else {
                created_id = store.add_local_item(row.name, row.price, row.category, row.gst_rate);
                api.create_menu_item(shop_id, new_item_body(*created_id, row.name, row.price, row.category));
                apply_photo(row, *created_id);
                // Counted as the last step, so each row ends in exactly one count: 10 rows may
                // give 6 added, 3 updated and 1 failed.
                ++summary.created;
            }
        } catch (const std::exception &error) {
            if (created_id) {
                // A cleanup that raises must not leave the handler, or the remaining rows would
                // not be imported.
                try {
                    store.delete_item(*created_id);
                } catch (const std::exception &) {
                    // The row already counts as failed; an item left active shows in the grid.
                }
            }
            ++summary.failed;
            summary.notes.push_back(row.name + ": " + shown_message(error));
        }
    }
    // Chosen from all parsed rows, failed ones included. When no rate comes out, the shop's
    // setting stays as it was and the summary has no GST note.
    if (const std::optional<Decimal> rate = pick_shop_gst_rate(parsed.rows)) {
        store.set_setting(SETTING_GST_RATE, rate->to_fixed(2));
        summary.gst_note = gst_note(store, parsed.rows, *rate);
    }
    return summary;
}

QString import_summary_text(const ImportSummary &summary, const MenuImport &parsed)
{
    // The GST note is joined on after the numbers are filled in, so its percent signs play no part
    // in the placeholder replacement.
    QString text = QStringLiteral("Imported: %1 added, %2 updated, %3 failed.")
                       .arg(summary.created)
                       .arg(summary.updated)
                       .arg(summary.failed)
        + summary.gst_note;
    if (!parsed.messages.empty())
        text += QStringLiteral("\n\nSheet warnings:\n") + first_lines(parsed.messages, 8);
    if (!summary.notes.empty())
        text += QStringLiteral("\n\nFailed rows:\n") + first_lines(summary.notes, 8);
    return text;
}

QString import_status_text(const ImportSummary &summary)
{
    return QStringLiteral("Menu import \u2014 %1 added, %2 updated")
        .arg(summary.created)
        .arg(summary.updated);
}

// Builds the sheet rows from the store alone, without asking the server.
std::vector<ExportRow> menu_export_rows(const LocalDB &store)
{
    std::vector<ExportRow> rows;
    for (const ItemRow &item : store.list_items()) {
        ExportRow row;
        row.name = item.name;
        row.category = category_or_tea(store, item.category_id);
        // A stored price that does not parse leaves the row's price at its default, so the item is
        // still exported.
        Decimal price;
        if (Decimal::try_parse(item.price, price))
            row.price = price;
        // An empty rate is treated like a missing one, so the row's rate stays unset.
        if (item.gst_rate && !item.gst_rate->empty())
            row.gst_rate = item.gst_rate;
        row.image_path = item.image_path;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Compares without regard to case: "MENU.XLSX" stays, "menu" becomes "menu.xlsx", and "menu.xls"
// becomes "menu.xls.xlsx" because another ending is not replaced.
QString with_xlsx_suffix(const QString &path)
{
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? path
                                                                       : path + QStringLiteral(".xlsx");
}

QString template_saved_text(const QString &path)
{
    return QStringLiteral("Saved:\n") + path
        + QStringLiteral("\n\nPhotos (permanent method):\n"
                         "1. Create an 'images' folder next to this Excel file.\n"
                         "2. Put photos there as 1.jpg, 2.jpg, strong-tea.jpg, etc.\n"
                         "3. Type that file name in the Photo column (not a pasted picture).\n"
                         "Item names can be Tamil/Kannada; photo file names can be numbers.\n"
                         "Then import from Admin \u2192 Menu Excel.");
}

} // namespace brewnest
