/*
 * Drives a whole PosWindow against scripted HTTP answers. SetUp() creates the database, stores the
 * test service's address in it and scripts the health, shop list, login and menu requests, but
 * builds no window. A test can script other answers first, then call open_window() and sign_in(),
 * or open_signed_in() for both. The helpers that look into the window need it to be open already.
 */
#pragma once
// A main window on a real database file in a temporary folder, talking to a loopback service.

#include "db/local_db.h"
#include "find_widgets.h"
#include "modal_answers.h"
#include "temp_dir.h"
#include "test_http_server.h"
#include "ui/shell/login_page.h"
#include "ui/shell/pos_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace brewnest::testing {

inline nlohmann::ordered_json demo_menu_json(const std::string &shop_name)
{
    // The extra brace level around the category and around the item makes each a one-element JSON
    // array; without it the pairs would become a plain object.
    nlohmann::ordered_json menu = {
        { "receipt", { { "receipt_template", "gst_cgst_sgst" }, { "gst_rate", "12" } } },
        { "categories",
            { { { "id", "c-tea" }, { "name", "Tea" },
                { "items",
                    { { { "id", "i-chai" }, { "name", "Masala Chai" }, { "price", "20.00" } } } } } } },
    };
    // An empty name leaves the key out altogether, which differs from sending an empty string.
    if (!shop_name.empty())
        menu["shop_name"] = shop_name;
    return menu;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<LocalDB>(tmp.file("data/brewnest.db"));
        // The address must be in the database before a window is built on it.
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
        // The bootstrap counts as done once the status bar no longer says "Login required".
        // qWaitFor keeps the event loop running meanwhile. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return status() != QStringLiteral("Login required"); }));
    }

    void sign_in(const std::string &user = "ravi", const std::string &password = "secret")
    {
        // Goes straight to attempt_login() without typing into the form. The shop is "S1", the one
        // serve_menu() answers for by default.
        window->attempt_login({ server.base_url(), "S1", user, password });
    }

    // Signs in as `role` and shows the window with the keyboard in it, as a cashier finds it.
    void open_signed_in(const std::string &role = "cashier")
    {
        // The role comes from the login answer, so it has to be scripted before sign_in().
        answer_login(role);
        open_window();
        sign_in();
        ASSERT_FALSE(on_login_page());
        window->show();
        window->activateWindow();
    }

    void queue_bills(int count)
    {
        for (int i = 0; i < count; ++i) {
            Cart cart;
            // Uses the id, name and price of the one item in demo_menu_json(), so queue_bills(3)
            // saves three cash bills of one chai each.
            cart.add(std::string("i-chai"), "Masala Chai", Decimal::parse("20.00"));
            db->save_bill(cart, "cash");
        }
    }

    QString status() const { return window->statusBar()->currentMessage(); }
    LoginPage *login_page() const { return window->findChild<LoginPage *>(); }
    QTabWidget *tabs() const { return window->findChild<QTabWidget *>(); }
    bool on_login_page() const
    {
        // Compares the page on top of the central stack with the login page, so it holds whether
        // or not the window is shown.
        return qobject_cast<QStackedWidget *>(window->centralWidget())->currentWidget() == login_page();
    }
    bool tab_visible(int index) const { return tabs()->isTabVisible(index); }
    // The user pill's text (the person glyph is the first label of that name).
    QLabel *welcome() const { return nth<QLabel>(*tabs()->cornerWidget(), "welcome", 1); }

    // Members are destroyed in reverse order: the window goes before the database it refers to,
    // and the database before the folder that holds its file.
    TempDir tmp;
    TestHttpServer server;
    std::unique_ptr<LocalDB> db;
    std::unique_ptr<PosWindow> window;
    ModalAnswers answers;
};

} // namespace brewnest::testing
