#pragma once
// The "Admin" tab for owners and managers: a shop overview, the staff panel, the menu actions
// and the receipt and printer settings, behind a navigation that stands as a column on wide
// pages and as a bar across the top on narrow ones.

#include "workflows/receipt_printer_settings.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace brewnest {

class AdminBackupCard;
class AdminReceiptPanel;
class AdminStaffPanel;
class ApiClient;
class LocalDB;

class AdminPage : public QWidget {
    Q_OBJECT
public:
    // Page width from which the navigation is a column (900 itself included).
    static constexpr int NAV_BREAKPOINT = 900;
    static constexpr std::int64_t REFRESH_GAP_MS = 30000;
    static constexpr const std::array<ReceiptTemplate, 3> &TEMPLATES = RECEIPT_TEMPLATES;

    explicit AdminPage(QWidget *parent = nullptr);

    void set_actor_role(const std::string &role);
    // Stores the context and refreshes, forced when any of the three differs from before.
    void bind(std::shared_ptr<ApiClient> api, const std::string &shop_id, LocalDB *db);
    // Unforced, nothing happens within REFRESH_GAP_MS of the previous refresh.
    void refresh(bool force = false);
    void apply_language();
    // Reads the overview's figures again from the store and the panels (a backup just ran, say),
    // without asking the service.
    void refresh_overview();

signals:
    void add_item_requested();
    void download_template_requested();
    void export_menu_requested();
    void import_menu_requested();
    void back_up_requested();
    void export_sales_requested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _apply_nav_orientation(bool vertical);
    void _on_nav(int index);
    QWidget *_overview_panel();
    QWidget *_menu_panel();
    std::int64_t _monotonic_ms() const;

    std::shared_ptr<ApiClient> api_;
    std::string shop_id_;
    LocalDB *db_ = nullptr;
    std::optional<std::int64_t> last_refresh_ms_;
    bool nav_vertical_ = true;

    QLabel *subtitle_ = nullptr;
    QVBoxLayout *body_ = nullptr;
    QFrame *nav_ = nullptr;
    QButtonGroup *nav_group_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    AdminStaffPanel *staff_ = nullptr;
    AdminReceiptPanel *receipt_ = nullptr;
    AdminBackupCard *backup_ = nullptr;
    QLabel *shop_name_ = nullptr;
    QLabel *shop_id_value_ = nullptr;
    QLabel *staff_count_ = nullptr;
    QLabel *menu_items_ = nullptr;
    QLabel *receipt_template_ = nullptr;
    QLabel *last_backup_ = nullptr;
};

} // namespace brewnest
