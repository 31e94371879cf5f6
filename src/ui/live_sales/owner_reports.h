#pragma once
// The owner's "Live sales" tab: the service's summary of today, yesterday or this week (total,
// bills and voids, payment split, the day's counter close, a bar chart, items and voids), with
// the local store filling the item and void lists when the summary has none.

#include "core/clock.h"
#include "ui/live_sales/owner_reports_rows.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace brewnest {

class ApiClient;
class LocalDB;

class OwnerReportsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int REFRESH_INTERVAL_MS = 20000;
    static constexpr std::int64_t MIN_REFRESH_GAP_MS = 8000;

    // `clock` drives the refresh gap (its monotonic time); it must outlive the page.
    explicit OwnerReportsPage(QWidget *parent = nullptr, const Clock &clock = system_clock());

    // Refreshes, forced when the client, the shop or a given store differs from before; a store
    // of none keeps the previous one.
    void bind(std::shared_ptr<ApiClient> api, const std::string &shop_id, LocalDB *db = nullptr);
    // Unforced, nothing happens within 8 s of the last successful refresh.
    void refresh(bool force = false);
    void _set_period(const std::string &period);
    const std::string &period() const { return period_; }
    QString _period_heading() const;

signals:
    void export_sales_requested();

private:
    void _build();
    void _fill_day_close(const nlohmann::ordered_json &summary);
    void _fill_chart(const nlohmann::ordered_json &summary);
    // The business date the local lists cover; empty without a store or for the week.
    std::string _local_day() const;
    std::vector<ItemLine> _local_item_rows() const;
    void _fill_items(const nlohmann::ordered_json &summary);
    std::vector<VoidLine> _local_void_rows() const;
    void _fill_voids(const nlohmann::ordered_json &summary);
    static void _clear_layout(QLayout *layout);
    void _set_close_status(const QString &text, const char *object_name);

    const Clock &clock_;
    std::shared_ptr<ApiClient> api_;
    LocalDB *db_ = nullptr;
    std::string shop_id_;
    std::string period_ = "today";
    std::optional<std::int64_t> last_refresh_ms_; // none until the first successful refresh
    QTimer timer_;

    std::vector<QPushButton *> pills_;
    QLabel *subtitle_ = nullptr;
    QLabel *hero_heading_ = nullptr;
    QLabel *hero_total_ = nullptr;
    QLabel *hero_meta_ = nullptr;
    QLabel *cash_ = nullptr;
    QLabel *upi_ = nullptr;
    QLabel *complimentary_ = nullptr;
    QLabel *close_status_ = nullptr;
    QVBoxLayout *close_rows_ = nullptr;
    QLabel *chart_title_ = nullptr;
    QVBoxLayout *chart_rows_ = nullptr;
    QLabel *items_title_ = nullptr;
    QVBoxLayout *item_rows_ = nullptr;
    QLabel *voids_summary_ = nullptr;
    QVBoxLayout *void_rows_ = nullptr;
    QLabel *error_ = nullptr;
};

} // namespace brewnest
