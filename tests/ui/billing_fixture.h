#pragma once
// The billing page's widgets built bare (the window's frame builds the real ones), a store in a
// temporary folder, and a host standing in for the main window: a session flag, the status
// lines shown, and a sync that counts its triggers.

#include "db/local_db.h"
#include "manual_clock.h"
#include "services/api_client.h"
#include "services/sync.h"
#include "temp_dir.h"
#include "ui/billing/billing_host.h"
#include "ui/billing/cart_panel.h"
#include "ui/billing/item_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable Qt texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace brewnest::testing {

class FakeHost : public BillingHost {
public:
    explicit FakeHost(LocalDB &db)
        : db_(db)
    {
    }

    bool logged_in = true;
    bool admin = false;
    std::string user = "ravi";
    std::shared_ptr<ApiClient> client = std::make_shared<ApiClient>("http://127.0.0.1:9", "token-1");
    std::string shop = "shop-1";
    std::vector<QString> statuses;
    int login_pages = 0;
    int badge_refreshes = 0;
    int sync_triggers = 0;
    std::function<void()> on_trigger_sync;
    QWidget *parent = nullptr;

    bool require_login() override
    {
        if (!logged_in)
            ++login_pages;
        return logged_in;
    }
    bool is_logged_in() const override { return logged_in; }
    bool can_admin() const override { return admin; }
    std::string current_user() const override { return user; }
    std::shared_ptr<ApiClient> api() const override { return client; }
    std::string shop_id() const override { return shop; }
    void set_status(const QString &text) override { statuses.push_back(text); }
    int pending_bill_count() const override { return pending_upload_count(db_); }
    void refresh_sync_badge() override { ++badge_refreshes; }
    void trigger_sync() override
    {
        ++sync_triggers;
        if (on_trigger_sync)
            on_trigger_sync();
    }
    QWidget *dialog_parent() override { return parent; }

    QString last_status() const { return statuses.empty() ? QString() : statuses.back(); }

private:
    LocalDB &db_;
};

// The header, category bar, grid and order panel widgets, laid out as on the billing page.
struct BillingWidgets {
    QWidget page;
    QLineEdit *search = new QLineEdit;
    QPushButton *photo_btn = new QPushButton;
    QHBoxLayout *cat_layout = new QHBoxLayout;
    QButtonGroup *cat_group = new QButtonGroup(&page);
    QWidget *grid_host = new QWidget;
    QGridLayout *grid = new QGridLayout(grid_host);
    QVBoxLayout *cart_layout = new QVBoxLayout;
    QPushButton *clear_btn = new QPushButton;
    QPushButton *pay_cash = new QPushButton;
    QPushButton *pay_upi = new QPushButton;
    QPushButton *pay_comp = new QPushButton;
    QButtonGroup *pay_group = new QButtonGroup(&page);
    QLabel *subtotal = new QLabel;
    QLabel *total = new QLabel(QStringLiteral("₹0.00"));
    QPushButton *pay_btn = new QPushButton;

    BillingWidgets()
    {
        auto *layout = new QVBoxLayout(&page);
        auto *header = new QHBoxLayout;
        header->addWidget(search);
        header->addWidget(photo_btn);
        layout->addLayout(header);
        layout->addLayout(cat_layout);
        layout->addWidget(grid_host);
        photo_btn->setCheckable(true);
        cat_group->setExclusive(true);
        cart_layout->addStretch(1);
        layout->addLayout(cart_layout);
        for (QPushButton *mode : {pay_cash, pay_upi, pay_comp}) {
            mode->setCheckable(true);
            pay_group->addButton(mode);
            layout->addWidget(mode);
        }
        pay_cash->setChecked(true);
        layout->addWidget(clear_btn);
        layout->addWidget(subtotal);
        layout->addWidget(total);
        layout->addWidget(pay_btn);
        page.resize(1000, 700);
    }

    ItemGridWidgets grid_widgets() { return {search, photo_btn, cat_layout, cat_group, grid}; }
    CartPanelWidgets cart_widgets()
    {
        return {cart_layout, clear_btn, pay_cash, pay_upi, pay_comp, pay_group, subtotal, total, pay_btn};
    }

    // Cards of the grid in grid order.
    std::vector<ProductCard *> cards() const
    {
        std::vector<ProductCard *> found;
        for (int i = 0; i < grid->count(); ++i)
            if (auto *card = qobject_cast<ProductCard *>(grid->itemAt(i)->widget()))
                found.push_back(card);
        return found;
    }
    std::vector<CartLineRow *> rows() const
    {
        std::vector<CartLineRow *> found;
        for (int i = 0; i < cart_layout->count(); ++i)
            if (auto *row = qobject_cast<CartLineRow *>(cart_layout->itemAt(i)->widget()))
                found.push_back(row);
        return found;
    }
};

// The store, the widgets and the host, on a clock at 2024-05-01 10:00 UTC.
class BillingTest : public ::testing::Test {
protected:
    TempDir dir;
    ManualClock clock{"2024-05-01T10:00:00Z"};
    LocalDB db{dir.file("data/brewnest.db"), &clock};
    FakeHost host{db};
    BillingWidgets w;

    // Adds an item in category `category` and returns its id.
    std::string item(const std::string &name, const char *price, const std::string &category = "Tea",
        const char *key = nullptr)
    {
        const std::string id = db.add_local_item(name, Decimal::parse(price), category);
        if (key)
            db.set_shortcut_key(id, std::string(key));
        return id;
    }
};

// Runs `answer` on the next modal dialog (a message box, an input dialog) once it is shown.
inline void on_next_modal(std::function<void(QWidget *)> answer)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start();
}

// Closes the next message box, keeping its title and text.
struct SeenBox {
    QString title;
    QString text;
    QString detail;
};
inline void close_next_box(SeenBox &seen)
{
    on_next_modal([&seen](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen = {box->windowTitle(), box->text(), box->detailedText()};
            box->accept();
        } else {
            modal->close();
        }
    });
}

} // namespace brewnest::testing
