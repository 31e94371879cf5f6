#pragma once
// Menu changes that keep the local catalogue and the cloud service's menu in step, below the
// widgets: single items (with their photos), a whole imported workbook, and the rows of an
// export. Each returns what the screen shows; none of them opens a window.

#include "services/menu_import.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace brewnest {

class ApiClient;
class LocalDB;
struct ItemRow;

// What the item dialog hands back.
struct ItemValues {
    std::string category; // trimmed
    std::string name; // trimmed
    std::string price; // trimmed text
    std::optional<std::string> image_source;
    bool image_cleared = false;
};

// A message box for the owner: title and text.
struct ActionNotice {
    QString title;
    QString text;
};

struct ItemEditOutcome {
    bool saved = false; // the menu changed: the grid is redrawn and `status` shown
    std::optional<ActionNotice> warning;
    QString status;
};

// "Invalid" with the reason, for an empty name or a price that is not a finite number.
std::optional<ActionNotice> check_item_values(const ItemValues &values);

// Categories the item dialog offers: the store's, or "Tea" and "Snacks" when it has none.
std::vector<std::string> dialog_categories(const LocalDB &store);

// Creates the item locally for its id, then at the service; a refusal takes the local item
// back out. A photo that fails leaves the item saved.
ItemEditOutcome add_menu_item(
    LocalDB &store, const ApiClient &api, const std::string &shop_id, const ItemValues &values);
// The service first: when it refuses, nothing changes locally.
ItemEditOutcome edit_menu_item(LocalDB &store, const ApiClient &api, const std::string &shop_id,
    const ItemRow &item, const ItemValues &values);
ItemEditOutcome delete_menu_item(LocalDB &store, const ApiClient &api, const std::string &shop_id,
    const std::string &item_id, const std::string &name);

// The refusal of a workbook that gave no rows, or none when there is something to import.
std::optional<ActionNotice> import_refusal(const MenuImport &parsed);

struct ImportSummary {
    int created = 0;
    int updated = 0;
    int failed = 0;
    std::vector<std::string> notes; // "{name}: {message}", "{name} image: {message}"
    QString gst_note; // empty when no row has a rate
};

// Row by row in sheet order: an active item of the same name (any letter case) is updated,
// others are created; a row the service refuses counts as failed and leaves no local item.
// Stores the most common rate as the shop's default `gst_rate`.
ImportSummary import_menu_rows(
    LocalDB &store, const ApiClient &api, const std::string &shop_id, const MenuImport &parsed);
QString import_summary_text(const ImportSummary &summary, const MenuImport &parsed);
QString import_status_text(const ImportSummary &summary);

// One row per active item by name, as the export workbook wants them.
std::vector<ExportRow> menu_export_rows(const LocalDB &store);

// Appends ".xlsx" unless the name ends in it (in any letter case).
QString with_xlsx_suffix(const QString &path);
QString template_saved_text(const QString &path);

} // namespace brewnest
