#pragma once
// A main window on a real database file in a temporary folder, talking to a loopback service.

#include "db/local_db.h"
#include "temp_dir.h"
#include "test_http_server.h"
#include "ui/shell/login_page.h"
#include "ui/shell/pos_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace brewnest::testing {

// Runs the event loop until `done` holds or five seconds pass.
inline bool wait_until(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Closes the next modal message box and keeps its title and text.
struct MessageBoxCatcher {
    QString title;
    QString text;
    void arm()
    {
        QTimer::singleShot(0, [this] { catch_box(); });
    }
    void catch_box()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, [this] { catch_box(); });
            return;
        }
        title = box->windowTitle();
        text = box->text();
        box->accept();
    }
};

inline nlohmann::ordered_json demo_menu_json(const std::string &shop_name)
{
    nlohmann::ordered_json menu = {
        { "receipt", { { "receipt_template", "gst_cgst_sgst" }, { "gst_rate", "12" } } },
        { "categories",
            { { { "id", "c-tea" }, { "name", "Tea" },
                { "items",
                    { { { "id", "i-chai" }, { "name", "Masala Chai" }, { "price", "20.00" } } } } } } },
    };
    if (!shop_name.empty())
        menu["shop_name"] = shop_name;
    return menu;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<LocalDB>(tmp.file("data/brewnest.db"));
        db->set_setting("api_url", server.base_url());
        server.answer("GET", "/health", ScriptedAnswer::json(200, "{\"status\": \"ok\"}"));
        server.answer("GET", "/api/v1/auth/shops-by-phone",
            ScriptedAnswer::json(
                200, R"([{"shop_id": "S1", "name": "Chai Point"}, {"shop_id": "S2", "name": ""}])"));
        answer_login("cashier");
        serve_menu("Chai Point");
    }

    void answer_login(const std::string &role)
    {
        server.answer("POST", "/api/v1/auth/cashier/login",
            ScriptedAnswer::json(
                200, nlohmann::ordered_json { { "access_token", "tok-1" }, { "role", role } }.dump()));
    }

    void serve_menu(const std::string &shop_name, const std::string &shop = "S1")
    {
        server.answer("GET", "/api/v1/shops/" + shop + "/menu",
            ScriptedAnswer::json(200, demo_menu_json(shop_name).dump()));
    }

    // Builds the window and lets its 100 ms session bootstrap run.
    void open_window()
    {
        window = std::make_unique<PosWindow>(*db, QString::fromStdString(tmp.file("receipts")));
        ASSERT_TRUE(wait_until([this] { return status() != QStringLiteral("Login required"); }));
    }

    void sign_in(const std::string &user = "ravi", const std::string &password = "secret")
    {
        window->attempt_login({ server.base_url(), "S1", user, password });
    }

    void queue_bills(int count)
    {
        for (int i = 0; i < count; ++i) {
            Cart cart;
            cart.add(std::string("i-chai"), "Masala Chai", Decimal::parse("20.00"));
            db->save_bill(cart, "cash");
        }
    }

    QString status() const { return window->statusBar()->currentMessage(); }
    bool on_login_page() const { return window->stack()->currentWidget() == window->login_page(); }
    bool tab_visible(int index) const { return window->tabs()->isTabVisible(index); }

    TempDir tmp;
    TestHttpServer server;
    std::unique_ptr<LocalDB> db;
    std::unique_ptr<PosWindow> window;
};

} // namespace brewnest::testing
