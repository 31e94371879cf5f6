#pragma once
// The menu-editing actions of the main window: add, edit and delete one item, import and
// export a workbook, save the blank template. They guard the session and role, open the
// dialogs and message boxes, and hand the work to menu_edits.

#include <QString>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace brewnest {

class ApiClient;
class LocalDB;
class AddItemDialog;
struct ItemEditOutcome;
struct ItemValues;

// What the actions need from the main window.
class MenuHost {
public:
    virtual ~MenuHost() = default;

    // True with a session; otherwise shows the login page (the action stops).
    virtual bool require_login() = 0;
    virtual bool can_admin() const = 0;
    virtual std::shared_ptr<ApiClient> api() const = 0;
    virtual std::string shop_id() const = 0;
    virtual LocalDB &db() = 0;
    // The category the item grid shows, none for the favourites or all items.
    virtual std::optional<std::string> current_category_name() const = 0;
    // Rebuilds the category bar and the grid.
    virtual void reload_categories() = 0;
    virtual void reload_items() = 0;
    virtual void set_status(const QString &text) = 0;
    virtual QWidget *dialog_parent() = 0;
};

class MenuActions {
public:
    explicit MenuActions(MenuHost &host);
    virtual ~MenuActions() = default;

    void add_item();
    void edit_item(const std::string &item_id);
    void delete_menu_item(const std::string &item_id, const std::string &name);
    void import_menu_excel();
    void export_menu_excel();
    void _download_menu_template();

protected:
    // The file dialogs; empty when cancelled.
    virtual QString _open_file_name(const QString &title, const QString &filter);
    virtual QString _save_file_name(const QString &title, const QString &proposed, const QString &filter);

private:
    // Session first, then the role; `refusal` is the "Admin only" text, none for no notice.
    bool _guard(const std::optional<QString> &refusal);
    // The dialog's values once accepted and checked ("Invalid" warnings), else none.
    std::optional<ItemValues> _run_item_dialog(AddItemDialog &dialog);
    // Warns, then redraws the menu and shows the status when the item changed; a delete keeps
    // the category bar as it is.
    void _report(const ItemEditOutcome &outcome, bool categories_changed);

    MenuHost &host_;
};

} // namespace brewnest
