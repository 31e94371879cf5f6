#pragma once
// The Admin page's staff panel: the shop's active staff from the cloud service, with the form
// to add staff and, for owners, each row's edit and delete buttons.

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace brewnest {

class ApiClient;

class AdminStaffPanel : public QWidget {
    Q_OBJECT
public:
    explicit AdminStaffPanel(QWidget *parent = nullptr);

    // `self` is the signed-in user name: that row offers no Delete.
    void set_context(std::shared_ptr<ApiClient> api, std::string shop_id, std::string self = std::string());
    // Lower-cased, "cashier" when empty; rebuilds the add form's role choices.
    void set_actor_role(const std::string &role);
    // Active staff of the last successful load.
    int active_count() const { return active_count_; }

    void apply_language();
    // Loads the shop's active staff from the service again.
    void reload();

signals:
    // The staff list or its count changed (the overview shows the count).
    void staff_changed();

private:
    bool _can_manage_staff() const;
    // Fills `combo` with the roles the actor may give, keeping `role` (else its current one).
    void _rebuild_role_combo(QComboBox *combo, const std::optional<std::string> &role = std::nullopt);
    QFrame *_staff_row(const std::string &id, const std::string &name, const std::string &role);
    void _clear_staff_list();
    void _add_cashier();
    void _edit_staff(const std::string &id, const std::string &name, const std::string &role);
    void _delete_staff(const std::string &id, const std::string &name);
    bool _bound() const;
    bool _is_self(const std::string &name) const;
    void _set_count(int count);

    std::shared_ptr<ApiClient> api_;
    std::string shop_id_;
    QString self_;
    std::string actor_role_ = "cashier";
    int active_count_ = 0;

    QLabel *title_ = nullptr;
    QLabel *count_ = nullptr;
    QLabel *hint_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    QLabel *add_title_ = nullptr;
    QLabel *permission_hint_ = nullptr;
    QLabel *name_label_ = nullptr;
    QLabel *password_label_ = nullptr;
    QLabel *role_label_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *password_ = nullptr;
    QComboBox *role_ = nullptr;
    QPushButton *add_ = nullptr;
};

} // namespace brewnest
