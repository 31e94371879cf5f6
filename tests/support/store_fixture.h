#pragma once
// A fresh store in a temporary folder, on a clock that stands at 2024-05-01 15:30 in
// Asia/Kolkata (10:00 UTC), for the store's operation tests.

#include "db/local_db.h"
#include "manual_clock.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brewnest::testing {

struct SaleLine {
    std::optional<std::string> item_id;
    std::string name;
    std::string price;
    int qty = 1;
};

inline Cart cart_of(const std::vector<SaleLine> &lines)
{
    Cart cart;
    for (const auto &line : lines) {
        cart.lines.emplace_back(line.item_id, line.name, Decimal::parse(line.price), line.qty);
    }
    return cart;
}

class StoreTest : public ::testing::Test {
protected:
    TempDir dir;
    ManualClock clock { "2024-05-01T10:00:00Z" };
    LocalDB db { dir.file("data/brewnest.db"), &clock };

    // Saves a bill at the given UTC instant ("2024-05-01T10:00:00Z").
    nlohmann::ordered_json sell(const std::vector<SaleLine> &lines, const std::string &mode = "cash",
        const std::string &cashier = "ravi", const char *at = "2024-05-01T10:00:00Z")
    {
        return db.save_bill(cart_of(lines), mode,
            QDateTime::fromString(QString::fromLatin1(at), Qt::ISODateWithMs), std::nullopt, cashier);
    }
};

} // namespace brewnest::testing
