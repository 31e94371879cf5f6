#include "ui/admin/menu_actions.h"

#include "db/local_db.h"
#include "services/api_client.h"
#include "ui/admin/add_item_dialog.h"
#include "workflows/menu_edits.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <exception>

namespace brewnest {

namespace {

const QString EXCEL_FILTER = QStringLiteral("Excel files (*.xlsx)");

void warn(QWidget *parent, const ActionNotice &notice)
{
    QMessageBox::warning(parent, notice.title, notice.text);
}

ActionNotice failure(const char *title, const char *lead, const std::exception &error)
{
    return { QString::fromUtf8(title),
        QString::fromUtf8(lead) + QLatin1Char('\n') + QString::fromUtf8(error.what()) };
}

// A store that fails mid-action (a locked or full disk) must not end the program from a slot.
template <class F> void reporting_failures(QWidget *parent, const char *title, F &&work)
{
    try {
        work();
    } catch (const std::exception &error) {
        QMessageBox::warning(parent, QString::fromUtf8(title), QString::fromUtf8(error.what()));
    }
}

} // namespace

MenuActions::MenuActions(MenuHost &host)
    : host_(host)
{
}

bool MenuActions::_guard(const std::optional<QString> &refusal)
{
    if (!host_.require_login())
        return false;
    if (host_.can_admin())
        return true;
    if (refusal)
        QMessageBox::information(host_.dialog_parent(), QStringLiteral("Admin only"), *refusal);
    return false;
}

QString MenuActions::_open_file_name(const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileName(host_.dialog_parent(), title, QString(), filter);
}

QString MenuActions::_save_file_name(const QString &title, const QString &proposed, const QString &filter)
{
    return QFileDialog::getSaveFileName(host_.dialog_parent(), title, proposed, filter);
}

void MenuActions::_report(const ItemEditOutcome &outcome, bool categories_changed)
{
    if (outcome.warning)
        warn(host_.dialog_parent(), *outcome.warning);
    if (!outcome.saved)
        return;
    if (categories_changed)
        host_.reload_categories();
    else
        host_.reload_items();
    host_.set_status(outcome.status);
}

std::optional<ItemValues> MenuActions::_run_item_dialog(AddItemDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const ItemValues values = dialog.values();
    if (const auto refusal = check_item_values(values)) {
        warn(host_.dialog_parent(), *refusal);
        return std::nullopt;
    }
    return values;
}

void MenuActions::add_item()
{
    if (!_guard(QStringLiteral("Only owner or manager can add menu items.")))
        return;
    LocalDB &db = host_.db();
    AddItemDialog dialog(dialog_categories(db), QStringLiteral("Add Menu Item"), QString(),
        QStringLiteral("20"), host_.current_category_name(), std::nullopt, host_.dialog_parent());
    const std::optional<ItemValues> values = _run_item_dialog(dialog);
    if (!values)
        return;
    reporting_failures(host_.dialog_parent(), "Save failed",
        [&] { _report(add_menu_item(db, *host_.api(), host_.shop_id(), *values), true); });
}

void MenuActions::edit_item(const std::string &item_id)
{
    if (!_guard(std::nullopt))
        return;
    LocalDB &db = host_.db();
    const std::optional<ItemRow> item = db.get_item(item_id);
    if (!item)
        return;
    const std::string category = db.category_name(item->category_id).value_or("Tea");
    AddItemDialog dialog(dialog_categories(db), QStringLiteral("Edit Menu Item"),
        QString::fromStdString(item->name), QString::fromStdString(item->price),
        category.empty() ? std::string("Tea") : category, item->image_path, host_.dialog_parent());
    const std::optional<ItemValues> values = _run_item_dialog(dialog);
    if (!values)
        return;
    reporting_failures(host_.dialog_parent(), "Save failed",
        [&] { _report(edit_menu_item(db, *host_.api(), host_.shop_id(), *item, *values), true); });
}

void MenuActions::delete_menu_item(const std::string &item_id, const std::string &name)
{
    if (!_guard(std::nullopt))
        return;
    const auto answer = QMessageBox::question(host_.dialog_parent(), QStringLiteral("Delete item"),
        QStringLiteral("Delete \u201c%1\u201d from the menu?\n(It will no longer appear for billing.)")
            .arg(QString::fromStdString(name)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    reporting_failures(host_.dialog_parent(), "Delete failed", [&] {
        _report(brewnest::delete_menu_item(host_.db(), *host_.api(), host_.shop_id(), item_id, name), false);
    });
}

void MenuActions::import_menu_excel()
{
    if (!_guard(QStringLiteral("Only owner or manager can import the menu.")))
        return;
    const QString path = _open_file_name(QStringLiteral("Upload menu Excel"), EXCEL_FILTER);
    if (path.isEmpty())
        return;
    MenuImport parsed;
    try {
        parsed = parse_menu_workbook(path.toStdString());
    } catch (const std::exception &error) {
        warn(host_.dialog_parent(), failure("Import failed", "Could not read Excel file:", error));
        return;
    }
    if (const auto refusal = import_refusal(parsed)) {
        warn(host_.dialog_parent(), *refusal);
        return;
    }
    reporting_failures(host_.dialog_parent(), "Import failed", [&] {
        const ImportSummary summary = import_menu_rows(host_.db(), *host_.api(), host_.shop_id(), parsed);
        host_.reload_categories();
        QApplication::processEvents();
        QMessageBox::information(
            host_.dialog_parent(), QStringLiteral("Menu import"), import_summary_text(summary, parsed));
        host_.set_status(import_status_text(summary));
    });
}

void MenuActions::export_menu_excel()
{
    if (!_guard(QStringLiteral("Only owner or manager can export the menu.")))
        return;
    QString path = _save_file_name(
        QStringLiteral("Export menu Excel"), QStringLiteral("TilloWave_menu.xlsx"), EXCEL_FILTER);
    if (path.isEmpty())
        return;
    path = with_xlsx_suffix(path);
    LocalDB &db = host_.db();
    const std::vector<ExportRow> rows = menu_export_rows(db);
    try {
        write_menu_export(path.toStdString(), rows, shop_gst_rate_text(db));
    } catch (const std::exception &error) {
        warn(host_.dialog_parent(), failure("Export failed", "Could not save Excel file:", error));
        return;
    }
    QMessageBox::information(
        host_.dialog_parent(), QStringLiteral("Menu exported"), QStringLiteral("Saved:\n") + path);
    host_.set_status(QStringLiteral("Exported %1 menu items").arg(rows.size()));
}

void MenuActions::_download_menu_template()
{
    QString path = _save_file_name(QStringLiteral("Save menu Excel template"),
        QStringLiteral("TilloWave_menu_template.xlsx"), EXCEL_FILTER);
    if (path.isEmpty())
        return;
    path = with_xlsx_suffix(path);
    try {
        write_menu_template(path.toStdString());
    } catch (const std::exception &error) {
        warn(host_.dialog_parent(), failure("Template", "Could not save template:", error));
        return;
    }
    QMessageBox::information(
        host_.dialog_parent(), QStringLiteral("Template saved"), template_saved_text(path));
}

} // namespace brewnest
