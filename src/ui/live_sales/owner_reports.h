#pragma once
// The owner's "Live sales" tab: the service's summary of today, yesterday or this week (total,
// bills and voids, payment split, totals per counter, the day's counter close, a bar chart, items
// and voids), with the local store filling the item and void lists when the summary has none.
// The summary is requested on a worker thread and applied on the GUI thread, so a slow service
// never holds up billing on the other tab.

#include "core/clock.h"
#include "ui/live_sales/owner_reports_rows.h"

#include <QThread>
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
    // Waits for a request still under way (bounded by the client's time-outs).
    ~OwnerReportsPage() override;

    // Refreshes, forced when the client, the shop or a given store differs from before; a store
    // of none keeps the previous one.
    void bind(std::shared_ptr<ApiClient> api, const std::string &shop_id, LocalDB *db = nullptr);
    // Asks for the summary (unforced, nothing happens within 8 s of the last successful refresh);
    // the answer is shown when it comes. One request at a time: asked again meanwhile, the
    // period wanted last is requested once the running one is back.
    void refresh(bool force = false);
    // The period whose figures are shown.
    const std::string &period() const { return period_; }
    bool requesting() const { return fetch_ && fetch_->isRunning(); }

signals:
    void export_sales_requested();
    // An answer (figures or an error) was shown.
    void refreshed();

private:
    struct Answer {
        std::uint64_t context = 0;
        std::string period;
        std::int64_t asked_ms = 0;
        std::optional<nlohmann::ordered_json> summary; // none when the request failed
        QString error;
    };

    void _build();
    // The pill is checked at once; heading and figures change with the period's answer, and a
    // failed answer puts the shown period's pill back.
    void _set_period(const std::string &period);
    QString _period_heading() const;
    void _request();
    void _on_answer(const Answer &answer);
    void _show_summary(const nlohmann::ordered_json &summary);
    void _check_pill(const std::string &period);
    void _fill_counters(const nlohmann::ordered_json &summary);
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
    std::string wanted_period_ = "today";
    std::optional<std::int64_t> last_refresh_ms_; // none until the first successful refresh
    // Moves on with every bind that changes the client, shop or store: older answers are dropped.
    std::uint64_t context_ = 0;
    std::unique_ptr<QThread> fetch_;
    bool ask_again_ = false;
    QTimer timer_;

    std::vector<QPushButton *> pills_;
    QLabel *subtitle_ = nullptr;
    QLabel *hero_heading_ = nullptr;
    QLabel *hero_total_ = nullptr;
    QLabel *hero_meta_ = nullptr;
    QLabel *cash_ = nullptr;
    QLabel *upi_ = nullptr;
    QLabel *complimentary_ = nullptr;
    QWidget *counters_card_ = nullptr;
    QVBoxLayout *counter_rows_ = nullptr;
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
