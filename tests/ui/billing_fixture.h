#pragma once
// A store in a temporary folder on a clock at 2024-05-01 10:00 UTC, a loopback service, and a
// session signed in against it, for the billing components built by themselves; the status
// lines the components report; the modal windows they open, answered by the test.

#include "db/local_db.h"
#include "find_widgets.h"
#include "manual_clock.h"
#include "modal_answers.h"
#include "session_login.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

// Readable Qt texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace brewnest::testing {

// The status lines a component reports, in order.
class StatusLines {
public:
    template <class C> void listen(C *component)
    {
        QObject::connect(component, &C::status_changed, [this](const QString &text) { lines << text; });
    }
    QString last() const { return lines.isEmpty() ? QString() : lines.back(); }

    QStringList lines;
};

// The store, the service and a cashier's session.
class BillingTest : public ::testing::Test {
protected:
    BillingTest() { sign_in(session, server); }

    TempDir dir;
    ManualClock clock{"2024-05-01T10:00:00Z"};
    LocalDB db{dir.file("data/brewnest.db"), &clock};
    TestHttpServer server;
    Session session { db };
    StatusLines status;
    ModalAnswers answers;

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

} // namespace brewnest::testing
