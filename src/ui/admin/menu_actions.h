#pragma once
// The menu-editing actions of the main window: add, edit and delete one item, import and
// export a workbook, save the blank template. They guard the session and role, open the
// dialogs and message boxes, and hand the work to menu_edits.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace brewnest {

class AddItemDialog;
class AdminPage;
class ItemGrid;
class LocalDB;
class Session;
struct ItemEditOutcome;
struct ItemValues;

class MenuActions : public QObject {
    Q_OBJECT
public:
    // The dialogs open over `window`, the QObject parent; the service calls go out with the
    // signed-in `session`'s client and shop.
    MenuActions(LocalDB &db, const Session &session, QWidget *window);

    // Runs the Admin page's four menu buttons and the product cards' edit and delete entries; a
    // new item preselects the category the grid shows.
    void take_requests_from(AdminPage &page, const ItemGrid &grid);

    // `category` is preselected in the dialog (the one the item grid shows), none for the first.
    void add_item(const std::optional<std::string> &category = std::nullopt);
    void edit_item(const std::string &item_id);
    void delete_menu_item(const std::string &item_id, const std::string &name);
    void import_menu_excel();
    void export_menu_excel();

signals:
    // An action found no session; the window shows the login page.
    void login_required();
    void status_changed(const QString &text);
    // The menu changed: the category bar (and then the grid) or only the grid must be rebuilt.
    void categories_changed();
    void items_changed();

protected:
    // The file dialogs; empty when cancelled.
    virtual QString _open_file_name(const QString &title, const QString &filter);
    virtual QString _save_file_name(const QString &title, const QString &proposed, const QString &filter);

private:
    void _download_menu_template();
    // Every action runs through here: whatever the store, the service or a file raise is shown
    // under `title`, never thrown into the event loop.
    template <class Action> void _run(const char *title, Action &&action);
    // Session first, then the role; `refusal` is the "Admin only" text, none for no notice.
    bool _guard(const std::optional<QString> &refusal);
    // The dialog's values once accepted and checked ("Invalid" warnings), else none.
    std::optional<ItemValues> _run_item_dialog(AddItemDialog &dialog);
    // Warns, then redraws the menu and shows the status when the item changed; a delete keeps
    // the category bar as it is.
    void _report(const ItemEditOutcome &outcome, bool categories_changed);

    LocalDB &db_;
    const Session &session_;
    QWidget *window_;
};

} // namespace brewnest
