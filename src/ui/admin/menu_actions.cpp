/*
 * Carries out the menu commands that come from the Admin page and the item grid: adding, editing
 * and deleting items, and moving the menu to and from Excel files. Each command runs inside _run,
 * so that an exception ends as a message under the command's title. Those that touch the shop's
 * data first pass _guard, then ask the user through a dialog, and only then call the workflow
 * functions with the local database and, for changes, the session's service. Signals then tell the
 * rest of the window to refresh and what status to show.
 */
#include "ui/admin/menu_actions.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "ui/admin/add_item_dialog.h"
#include "ui/admin/admin_page.h"
#include "ui/billing/item_grid.h"
#include "ui/message_boxes.h"
#include "ui/user_action.h"
#include "workflows/menu_edits.h"
#include "workflows/session.h"

#include <QApplication>
#include <QFileDialog>

#include <exception>
#include <utility>

namespace brewnest {

namespace {

const QString EXCEL_FILTER = QStringLiteral("Excel files (*.xlsx)");

void warn(QWidget *parent, const ActionNotice &notice)
{
    show_box(parent, QMessageBox::Warning, notice.title, notice.text);
}

// Puts the error's user text on its own line below the lead, for example "Could not save
// template:" followed by the reason.
ActionNotice failure(const char *title, const char *lead, const std::exception &error)
{
    return { QString::fromUtf8(title), QString::fromUtf8(lead) + QLatin1Char('\n') + user_message(error) };
}

} // namespace

// A return inside the action leaves only that lambda, which is how the commands below stop early
// on a refusal or cancel.
template <class Action> void MenuActions::_run(const char *title, Action &&action)
{
    run_user_action(window_, QString::fromUtf8(title), std::forward<Action>(action));
}

// The window becomes the QObject parent and so deletes this object. The database and session are
// held by reference and must outlive it.
MenuActions::MenuActions(LocalDB &db, const Session &session, QWidget *window)
    : QObject(window)
    , db_(db)
    , session_(session)
    , window_(window)
{
}

// Meant to be called once for a page and grid: a second call would connect everything again and
// run each command twice. The grid is captured by reference, so it must live as long as the page
// can send requests.
void MenuActions::take_requests_from(AdminPage &page, const ItemGrid &grid)
{
    // The category is read when the request arrives, so the dialog opens on the one showing in the
    // grid at that moment.
    connect(&page, &AdminPage::add_item_requested, this,
        [this, &grid] { add_item(grid.current_category_name()); });
    connect(&page, &AdminPage::import_menu_requested, this, &MenuActions::import_menu_excel);
    connect(&page, &AdminPage::export_menu_requested, this, &MenuActions::export_menu_excel);
    connect(&page, &AdminPage::download_template_requested, this, &MenuActions::_download_menu_template);
    connect(&grid, &ItemGrid::edit_requested, this,
        [this](const QString &item_id) { edit_item(item_id.toStdString()); });
    connect(&grid, &ItemGrid::delete_requested, this, [this](const QString &item_id, const QString &name) {
        delete_menu_item(item_id.toStdString(), name.toStdString());
    });
}

// Login is tested before the role, so a signed-out user gets login_required and not the "Admin
// only" box. A signed-in user without the right sees the refusal text, or nothing when the caller
// gives none.
bool MenuActions::_guard(const std::optional<QString> &refusal)
{
    if (!session_.is_logged_in()) {
        emit login_required();
        return false;
    }
    if (session_.can_admin())
        return true;
    if (refusal)
        show_box(window_, QMessageBox::Information, QStringLiteral("Admin only"), *refusal);
    return false;
}

// The file dialog returns an empty string on cancel, and the callers take that as the sign to
// stop.
QString MenuActions::_open_file_name(const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileName(window_, title, QString(), filter);
}

QString MenuActions::_save_file_name(const QString &title, const QString &proposed, const QString &filter)
{
    return QFileDialog::getSaveFileName(window_, title, proposed, filter);
}

// A warning and a save are independent: an outcome can carry both, and then the box comes first
// and the refresh still follows. Exactly one of the two change signals is emitted for a save.
void MenuActions::_report(const ItemEditOutcome &outcome, bool categories_changed)
{
    if (outcome.warning)
        warn(window_, *outcome.warning);
    if (!outcome.saved)
        return;
    // The parameter hides the signal of the same name, so the signal has to be reached through
    // this.
    if (categories_changed)
        emit this->categories_changed();
    else
        emit items_changed();
    emit status_changed(outcome.status);
}

// Cancelling and entering refused values both give nullopt, so callers need a single test. Refused
// values are not offered for correction; the user has to start the command again.
std::optional<ItemValues> MenuActions::_run_item_dialog(AddItemDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const ItemValues values = dialog.values();
    if (const auto refusal = check_item_values(values)) {
        warn(window_, *refusal);
        return std::nullopt;
    }
    return values;
}

void MenuActions::add_item(const std::optional<std::string> &category)
{
    _run("Save failed", [&] {
        if (!_guard(QStringLiteral("Only owner or manager can add menu items.")))
            return;
        LocalDB &db = db_;
        // A new item starts with an empty name, the price 20, the given category and no image.
        AddItemDialog dialog(dialog_categories(db), QStringLiteral("Add Menu Item"), QString(),
            QStringLiteral("20"), category, std::nullopt, window_);
        const std::optional<ItemValues> values = _run_item_dialog(dialog);
        if (!values)
            return;
        // An added or edited item can land in another category, so both report a category change;
        // a deletion passes false and refreshes only the items.
        _report(add_menu_item(db, *session_.api(), session_.shop_id(), *values), true);
    });
}

void MenuActions::edit_item(const std::string &item_id)
{
    _run("Save failed", [&] {
        if (!_guard(std::nullopt))
            return;
        LocalDB &db = db_;
        // The row is read afresh, as the grid may show an item that is no longer there; in that
        // case the command ends silently.
        const std::optional<ItemRow> item = db.get_item(item_id);
        if (!item)
            return;
        // Two cases lead to "Tea": no category found is handled here, and a category with an empty
        // name in the dialog call below.
        const std::string category = db.category_name(item->category_id).value_or("Tea");
        AddItemDialog dialog(dialog_categories(db), QStringLiteral("Edit Menu Item"),
            QString::fromStdString(item->name), QString::fromStdString(item->price),
            category.empty() ? std::string("Tea") : category, item->image_path, window_);
        const std::optional<ItemValues> values = _run_item_dialog(dialog);
        if (!values)
            return;
        _report(edit_menu_item(db, *session_.api(), session_.shop_id(), *item, *values), true);
    });
}

void MenuActions::delete_menu_item(const std::string &item_id, const std::string &name)
{
    _run("Delete failed", [&] {
        if (!_guard(std::nullopt))
            return;
        if (!confirm(window_, QStringLiteral("Delete item"),
                QStringLiteral(
                    "Delete \u201c%1\u201d from the menu?\n(It will no longer appear for billing.)")
                    .arg(QString::fromStdString(name))))
            return;
        // The namespace prefix is needed because the member function of the same name hides the
        // free one.
        _report(brewnest::delete_menu_item(db_, *session_.api(), session_.shop_id(), item_id, name), false);
    });
}

void MenuActions::import_menu_excel()
{
    _run("Import failed", [&] {
        if (!_guard(QStringLiteral("Only owner or manager can import the menu.")))
            return;
        const QString path = _open_file_name(QStringLiteral("Upload menu Excel"), EXCEL_FILTER);
        if (path.isEmpty())
            return;
        MenuImport parsed;
        // Reading the file has its own handler for a more exact message. Nothing has been written
        // to the menu at this point, so a bad file changes nothing.
        try {
            parsed = parse_menu_workbook(path.toStdString());
        } catch (const std::exception &error) {
            warn(window_, failure("Import failed", "Could not read Excel file:", error));
            return;
        }
        if (const auto refusal = import_refusal(parsed)) {
            warn(window_, *refusal);
            return;
        }
        const ImportSummary summary = import_menu_rows(db_, *session_.api(), session_.shop_id(), parsed);
        emit categories_changed();
        // Lets the refreshed menu be drawn before the message box below blocks this function.
        QApplication::processEvents();
        show_box(window_, QMessageBox::Information, QStringLiteral("Menu import"),
            import_summary_text(summary, parsed));
        emit status_changed(import_status_text(summary));
    });
}

void MenuActions::export_menu_excel()
{
    _run("Export failed", [&] {
        if (!_guard(QStringLiteral("Only owner or manager can export the menu.")))
            return;
        QString path = _save_file_name(
            QStringLiteral("Export menu Excel"), QStringLiteral("TilloWave_menu.xlsx"), EXCEL_FILTER);
        if (path.isEmpty())
            return;
        path = with_xlsx_suffix(path);
        LocalDB &db = db_;
        // Read outside the inner handler, so a database error is reported by _run and is not
        // described as a failure to save the file.
        const std::vector<ExportRow> rows = menu_export_rows(db);
        try {
            write_menu_export(path.toStdString(), rows, shop_gst_rate_text(db));
        } catch (const std::exception &error) {
            warn(window_, failure("Export failed", "Could not save Excel file:", error));
            return;
        }
        show_box(window_, QMessageBox::Information, QStringLiteral("Menu exported"),
            QStringLiteral("Saved:\n") + path);
        emit status_changed(QStringLiteral("Exported %1 menu items").arg(rows.size()));
    });
}

// Has no _guard, unlike the other commands: it uses neither the database nor the session, so it
// works before login too.
void MenuActions::_download_menu_template()
{
    _run("Template", [&] {
        QString path = _save_file_name(QStringLiteral("Save menu Excel template"),
            QStringLiteral("TilloWave_menu_template.xlsx"), EXCEL_FILTER);
        if (path.isEmpty())
            return;
        path = with_xlsx_suffix(path);
        try {
            write_menu_template(path.toStdString());
        } catch (const std::exception &error) {
            warn(window_, failure("Template", "Could not save template:", error));
            return;
        }
        show_box(
            window_, QMessageBox::Information, QStringLiteral("Template saved"), template_saved_text(path));
    });
}

} // namespace brewnest
