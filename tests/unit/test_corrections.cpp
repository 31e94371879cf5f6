/*
 * Checks how stored bills are corrected: lowering, raising or dropping line quantities with
 * db.update_bill_quantities, and voiding with db.void_bill. The tests sell bills through the store
 * fixture, change them, and compare the returned payload with the bill rows and with the entries
 * of pending_sync and pending_voids. A sale already puts one upload in the queue, so corrections
 * are judged by what they do to that entry. The fixture's clock starts at 10:00 UTC on 2024-05-01
 * and moves by advance_ms, which is why timestamps can be compared as exact text. Refusals go
 * through expect_refused, which also compares the table contents before and after.
 */
#include "db/local_db.h"
#include "db_conn.h"

#include "core/errors.h"
#include "core/json_text.h"
#include "core/utf8_text.h"
#include "db_snapshot.h"
#include "store_fixture.h"

#include <SQLiteCpp/Statement.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::cart_of;
using brewnest::testing::SaleLine;
using brewnest::testing::StoreTest;
using brewnest::testing::table_rows;
using ::testing::HasSubstr;

namespace {

// A cashier is refused on two grounds, another day or a closed counter, each worded once for edits
// and once for voids. The texts are compared whole, so a wording change in the library has to be
// repeated here.
const char *const OTHER_DAY_EDIT = "Cashiers can only edit today's bills. Ask the owner for older bills.";
const char *const CLOSED_EDIT = "Counter is closed. Ask the owner to edit this bill.";
const char *const OTHER_DAY_VOID = "Cashiers can only void today's bills. Ask the owner for older bills.";
const char *const CLOSED_VOID = "Counter is closed. Ask the owner to void this bill.";

// Day and cashier are enough to mark a counter as closed; the money fields keep their defaults.
CounterClose close_of(const std::string &cashier)
{
    CounterClose close;
    close.biz_date = "2024-05-01";
    close.cashier = cashier;
    return close;
}

} // namespace

class CorrectionTest : public StoreTest {
protected:
    // Maps the payload's local_id to the id column of bills, the key by which lines are fetched.
    // The payload must belong to a stored bill, since getColumn throws when the query found no
    // row.
    std::string bill_id(const nlohmann::ordered_json &payload)
    {
        SQLite::Statement query(brewnest::testing::db_conn(db), "SELECT id FROM bills WHERE local_id = ?");
        query.bind(1, payload["local_id"].get<std::string>());
        query.executeStep();
        return query.getColumn(0).getString();
    }
    // Reads the lines from the database because the payload of a sale has no line ids, and
    // update_bill_quantities addresses lines by id.
    std::vector<BillLine> lines_of(const nlohmann::ordered_json &payload)
    {
        return db.get_bill_lines(bill_id(payload));
    }

    // Runs `change`, expects the refusal `message` and an unchanged database.
    void expect_refused(const std::function<void()> &change, const std::string &message)
    {
        const std::string before = table_rows(brewnest::testing::db_conn(db));
        // Another exception type than UserError is not caught here and fails the test. ADD_FAILURE
        // records the failure and goes on, so the comparison of the tables runs in both cases.
        try {
            change();
            ADD_FAILURE() << "not refused, expected: " << message;
        } catch (const UserError &error) {
            // message is a std::string, so the characters are compared and not two pointers.
            EXPECT_EQ(error.what(), message);
        }
        EXPECT_EQ(table_rows(brewnest::testing::db_conn(db)), before) << message;
    }
};

// The last argument of void_bill, and the third of update_bill_quantities, tells the owner (true)
// from a cashier (false). Both limits bind cashiers, while the owner passes on the same bills.
TEST_F(CorrectionTest, CashiersChangeOnlyTodaysBillsOfOpenCounters)
{
    // 10:00 UTC on 30 April, the day before the fixture's clock. It is a bill of asha, but her
    // close is dated 1 May, so the refusal expected for it names the day and not the counter.
    const auto yesterday
        = sell({ { "i-tea", "SMALL TEA", "12", 2 } }, "cash", "asha", "2024-04-30T10:00:00Z");
    const auto own = sell({ { "i-tea", "SMALL TEA", "12", 2 } }, "cash", "asha");
    const auto others = sell({ { "i-tea", "SMALL TEA", "12", 2 } }, "cash", "ravi");
    const auto nameless = sell({ { "i-tea", "SMALL TEA", "12", 2 } }, "cash", "");
    // Saved with spaces around the name, yet it closes the counter for bills of "asha": names are
    // trimmed before they are matched.
    db.save_counter_close(close_of(" asha "));

    // Holds pointers to the sold payloads, which are locals of the test and outlive the vector.
    struct Case {
        const nlohmann::ordered_json *bill;
        const char *edit_refusal;
        const char *void_refusal;
    };
    const std::vector<Case> cashier_cases = {
        { &yesterday, OTHER_DAY_EDIT, OTHER_DAY_VOID }, { &own, CLOSED_EDIT, CLOSED_VOID },
        { &nameless, CLOSED_EDIT, CLOSED_VOID }, // finds any close of the day
    };
    for (const auto &c : cashier_cases) {
        const std::string local_id = (*c.bill)["local_id"];
        const std::string line = lines_of(*c.bill)[0].id;
        expect_refused([&] { db.update_bill_quantities(local_id, { { line, 1 } }, false); }, c.edit_refusal);
        expect_refused([&] { db.void_bill(local_id, "wrong item", "asha", false); }, c.void_refusal);
    }

    // No close exists for ravi, so a cashier may still edit his bill of today although asha's
    // counter is closed: one tea at 12 gives 12.00.
    EXPECT_EQ(db.update_bill_quantities(others["local_id"], { { lines_of(others)[0].id, 1 } }, false)
                  .payload["list_total"],
        "12.00");
    // The owner edits before voiding, because a voided bill refuses edits. Three teas at 12 give
    // 36.00, which also shows that the refused edits to quantity 1 left the bills editable.
    for (const auto *bill : { &yesterday, &own, &nameless }) {
        EXPECT_EQ(db.update_bill_quantities((*bill)["local_id"], { { lines_of(*bill)[0].id, 3 } }, true)
                      .payload["list_total"],
            "36.00");
        EXPECT_NO_THROW(db.void_bill((*bill)["local_id"], "owner void", "", true));
    }
}

// An edit with several lines takes effect whole or not at all. The quantities of 5 for the first
// line are valid by themselves, so a refusal on the second line must also leave the first one at
// 2.
TEST_F(CorrectionTest, RefusalsMetAfterSomeLinesWereWrittenChangeNothing)
{
    const auto bill = sell({ { "i-tea", "SMALL TEA", "12", 2 }, { "i-lassi", "LASSI", "20" } });
    const auto lines = lines_of(bill);
    const std::string local_id = bill["local_id"];
    expect_refused(
        [&] {
            // Zero drops a line, and dropping both would leave a bill without items.
            db.update_bill_quantities(local_id, { { lines[0].id, 0 }, { lines[1].id, 0 } }, false);
        },
        "Keep at least one item with quantity 1 or more.");
    expect_refused(
        [&] {
            db.update_bill_quantities(local_id, { { lines[0].id, 5 }, { lines[1].id, -1 } }, false);
        },
        "Quantity cannot be negative.");
    expect_refused(
        [&] {
            // 3,000,000,000 does not fit a signed 32-bit integer. Narrowed before the limit check
            // it would become -1,294,967,296 and bring the message for negative quantities instead
            // of this one.
            db.update_bill_quantities(
                local_id, { { lines[0].id, 5 }, { lines[1].id, 3'000'000'000LL } }, false);
        },
        "Quantity cannot be more than 99999.");
    expect_refused([&] { db.update_bill_quantities("nope", {}, true); }, "Bill not found.");
    expect_refused([&] { db.void_bill("nope", "reason", "", true); }, "Bill not found.");
    // Runs last because the cases above need the lines. The bill row stays, so the bill is found
    // and the refusal is about its missing items.
    brewnest::testing::db_conn(db).exec("DELETE FROM bill_items");
    expect_refused([&] { db.update_bill_quantities(local_id, {}, true); }, "This bill has no items.");
}

// Follows one edit through the returned result, the queued upload, the stored lines and the bill
// row, which have to agree.
TEST_F(CorrectionTest, CorrectedPayloadIsRebuiltFromTheStoredBill)
{
    // Gives LASSI a tax rate to be looked up, while WATER is sold without an item id and must come
    // back without a rate.
    brewnest::testing::db_conn(db).exec(
        "INSERT INTO items (id, name, price, gst_rate) VALUES ('i-lassi', 'LASSI', '20', '18')");
    const auto bill = sell({ { "i-tea", "SMALL TEA", "12", 2 }, { std::nullopt, "WATER", "10.00" },
                               { "i-lassi", "LASSI", "20" } },
        "cash", " ravi ");
    const auto lines = lines_of(bill);
    // Ninety seconds separate the two times checked below: the bill keeps its created_at of
    // 10:00:00, and the queue entry is stamped 10:01:30.
    clock.advance_ms(90'000);
    // Covers four ways a line can be treated: tea at 0 is removed, water goes to 3, the unknown id
    // "x" is ignored, and lassi, not mentioned, keeps its quantity of 1. The tax of 2.456 is
    // stored as 2.46.
    const auto result = db.update_bill_quantities(bill["local_id"],
        { { lines[0].id, 0 }, { lines[1].id, 3 }, { "x", 9 } }, false, Decimal::parse("2.456"));

    const std::string local_id = bill["local_id"];
    // Comparing text fixes the key order and number formats too. The total is 3 x 10.00 + 20.00 =
    // 50.00, with the tax reported beside it and not added. The unit price "20" stays as sold
    // while subtotals get two decimals, and the cashier " ravi " is trimmed.
    const std::string expected = "{\"local_id\": \"" + local_id
        + "\", \"bill_number\": \"T-0001\", \"total\": \"50.00\", \"discount\": \"0.00\", \"tax\": \"2.46\", "
          "\"payment_mode\": \"cash\", \"created_at\": \"2024-05-01T10:00:00+00:00\", \"items\": ["
          "{\"item_id\": \"\", \"item_name\": \"WATER\", \"qty\": 3, \"unit_price\": \"10.00\", "
          "\"subtotal\": \"30.00\"}, "
          "{\"item_id\": \"i-lassi\", \"item_name\": \"LASSI\", \"qty\": 1, \"unit_price\": \"20\", "
          "\"subtotal\": \"20.00\"}], "
          "\"list_total\": \"50.00\", \"created_by\": \"ravi\"}";
    EXPECT_EQ(to_json_text(result.payload), expected);
    EXPECT_EQ(result.created_at, "2024-05-01T10:00:00+00:00");
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[0].gst_rate, std::nullopt);
    EXPECT_EQ(result.lines[1].gst_rate, Decimal(18));
    EXPECT_EQ(result.lines[0].qty, 3);

    const auto queue = db.pending_sync();
    ASSERT_EQ(queue.size(), 1u);
    // The upload is the same text as the result, so the server and the caller see the same
    // corrected bill.
    EXPECT_EQ(queue[0].payload, expected);
    EXPECT_EQ(queue[0].created_at, "2024-05-01T10:01:30+00:00");
    const auto kept = lines_of(bill);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].qty, 3);
    EXPECT_EQ(kept[0].subtotal, "30.00");
    // No WHERE is needed with a single bill in the store. The final 0 is the synced flag: a
    // corrected bill counts as not uploaded.
    SQLite::Statement row(brewnest::testing::db_conn(db), "SELECT total, discount, tax, synced FROM bills");
    row.executeStep();
    EXPECT_EQ(row.getColumn(0).getString() + "|" + row.getColumn(1).getString() + "|"
            + row.getColumn(2).getString() + "|" + row.getColumn(3).getString(),
        "50.00|0.00|2.46|0");
}

// Runs one edit, five teas at 4.00 down to two, against different stored discounts, taxes and
// payment modes. The list total is 8.00 throughout, so the other figures show the rule of the
// case.
TEST_F(CorrectionTest, FiguresOfTheCorrectedBill)
{
    struct Case {
        const char *mode;
        const char *stored_discount;
        const char *stored_tax;
        std::optional<Decimal> tax;
        const char *total, *discount, *tax_text, *list_total;
    };
    // In order: a complimentary bill has total "0" and no tax; a discount of 10 is capped at the
    // 8.00 left; with nothing to pay, the given tax of 0.38 is dropped; a given tax of 0 leaves
    // the stored 2.10, and 1.005 is reported as 1.00; a given tax above zero replaces the stored
    // one, and "CASH" comes back in lower case.
    const std::vector<Case> cases = {
        { "complimentary", "0", "0.00", Decimal::parse("0.38"), "0", "0.00", "0.00", "8.00" },
        { "cash", "10", "0.00", std::nullopt, "0.00", "8.00", "0.00", "8.00" },
        { "cash", "10", "2.10", Decimal::parse("0.38"), "0.00", "8.00", "0.00", "8.00" },
        { "upi", "1.005", "2.10", Decimal(0), "7.00", "1.00", "2.10", "8.00" },
        { "CASH", "0", "2.10", Decimal::parse("0.38"), "8.00", "0.00", "0.38", "8.00" },
    };
    for (const auto &c : cases) {
        const auto bill = sell({ { "i-tea", "SMALL TEA", "4.00", 5 } }, c.mode);
        // Writes the figures straight into the row, so the edit starts from exactly these texts,
        // including the upper-case mode and the discount of three decimals.
        SQLite::Statement set(brewnest::testing::db_conn(db),
            "UPDATE bills SET discount = ?, tax = ?, payment_mode = ? WHERE local_id = ?");
        set.bind(1, c.stored_discount);
        set.bind(2, c.stored_tax);
        set.bind(3, c.mode);
        set.bind(4, bill["local_id"].get<std::string>());
        set.exec();
        const auto payload
            = db.update_bill_quantities(bill["local_id"], { { lines_of(bill)[0].id, 2 } }, false, c.tax)
                  .payload;
        // Compared as strings, so "0" of the complimentary case and "0.00" of a fully discounted
        // bill are different results.
        EXPECT_EQ(payload["total"], c.total) << c.mode;
        EXPECT_EQ(payload["discount"], c.discount) << c.mode;
        EXPECT_EQ(payload["tax"], c.tax_text) << c.mode;
        EXPECT_EQ(payload["list_total"], c.list_total) << c.mode;
        EXPECT_EQ(payload["payment_mode"], to_lower_ascii(c.mode)) << c.mode;
    }
}

// Shows both states an edit can meet: an upload still waiting, which is overwritten in place, and
// one already sent, which needs a new entry.
TEST_F(CorrectionTest, AWaitingUploadIsReplacedAndASentOneQueuedAgain)
{
    const auto bill = sell({ { "i-tea", "SMALL TEA", "12", 3 } });
    const std::string line = lines_of(bill)[0].id;
    const auto first = db.pending_sync().at(0);
    // Raises the count of attempts so that the reset to 0 can be seen: the new payload starts its
    // tries afresh.
    brewnest::testing::db_conn(db).exec("UPDATE sync_queue SET attempts = 4");

    clock.advance_ms(1000);
    db.update_bill_quantities(bill["local_id"], { { line, 2 } }, false);
    auto queue = db.pending_sync();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].id, first.id);
    EXPECT_EQ(queue[0].attempts, 0);
    EXPECT_EQ(queue[0].created_at, "2024-05-01T10:00:01+00:00");

    // An upload is acknowledged by the pair of bill and queue time; the other two lists are left
    // empty. Afterwards nothing is waiting, so the next edit has no entry to replace and gets a
    // new id.
    db.mark_uploads_synced({ { { queue[0].bill_local_id, queue[0].created_at } }, {}, {} });
    ASSERT_TRUE(db.pending_sync().empty());
    db.update_bill_quantities(bill["local_id"], { { line, 1 } }, false);
    queue = db.pending_sync();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_NE(queue[0].id, first.id);
    EXPECT_THAT(queue[0].payload, HasSubstr("\"list_total\": \"12.00\""));
}

// The queue time serves to tell payloads of one bill apart, so it must grow even when the clock
// does not. Each edit here is stamped one millisecond after the payload it replaces.
TEST_F(CorrectionTest, PayloadsQueuedUnderAStoppedClockStillDiffer)
{
    const auto bill = sell({ { "i-tea", "SMALL TEA", "12", 3 } }); // queued at the clock's instant
    const std::string line = lines_of(bill)[0].id;
    const auto sent = db.pending_sync().at(0);
    db.update_bill_quantities(bill["local_id"], { { line, 2 } }, false);
    const auto second = db.pending_sync().at(0);
    db.update_bill_quantities(bill["local_id"], { { line, 1 } }, false);
    const auto third = db.pending_sync().at(0);
    EXPECT_EQ(second.created_at, "2024-05-01T10:00:00.001000+00:00");
    EXPECT_EQ(third.created_at, "2024-05-01T10:00:00.002000+00:00");

    // Acknowledges the two earlier payloads after a third has taken their place. The third stays
    // queued because its time matches neither; with equal times, an edit that was not sent would
    // be taken off the queue.
    db.mark_uploads_synced(
        { { { sent.bill_local_id, sent.created_at }, { second.bill_local_id, second.created_at } }, {}, {} });
    ASSERT_EQ(db.pending_sync().size(), 1u);
    EXPECT_EQ(db.pending_sync()[0].payload, third.payload);
}

TEST_F(CorrectionTest, VoidRecordsWhoAndWhyAndQueuesTheVoid)
{
    const auto bill = sell({ { "i-tea", "SMALL TEA", "12", 2 } }, "upi", "asha");
    const std::string local_id = bill["local_id"];
    expect_refused(
        [&] { db.void_bill(local_id, "ab", "asha", false); }, "Enter a void reason (at least 3 characters).");
    // Three characters long but empty once trimmed, so the minimum applies to the trimmed reason.
    expect_refused([&] { db.void_bill(local_id, "   ", "asha", false); },
        "Enter a void reason (at least 3 characters).");

    clock.advance_ms(5000);
    // The owner voids without giving a name, and "owner" is then recorded as both name and role.
    // The reason is stored trimmed.
    const auto result = db.void_bill(local_id, "  double entry ", "", true);
    const std::string voided_at = "2024-05-01T10:00:05+00:00";
    EXPECT_EQ(to_json_text(result),
        "{\"local_id\": \"" + local_id
            + "\", \"bill_number\": \"T-0001\", \"total\": \"24.00\", \"payment_mode\": \"upi\", \"reason\": "
              "\"double "
              "entry\", \"voided_by\": \"owner\", \"voided_by_role\": \"owner\", \"voided_at\": \""
            + voided_at + "\"}");
    // The queued void leaves out the bill number, total and payment mode that the returned result
    // has, and its queue time equals voided_at.
    const auto voids = db.pending_voids();
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_EQ(voids[0].payload,
        "{\"local_id\": \"" + local_id
            + "\", \"reason\": \"double entry\", \"voided_by\": \"owner\", \"voided_by_role\": \"owner\", "
              "\"voided_at\": \""
            + voided_at + "\"}");
    EXPECT_EQ(voids[0].created_at, voided_at);
    EXPECT_EQ(db.pending_sync().size(), 1u); // the bill's own upload stays

    // The owner is refused too: a void is final for later voids and for edits.
    expect_refused([&] { db.void_bill(local_id, "again please", "", true); }, "This bill is already voided.");
    expect_refused([&] { db.update_bill_quantities(local_id, {}, true); }, "This bill is already voided.");

    const auto other = sell({ { "i-tea", "SMALL TEA", "12" } }, "cash", "asha");
    const auto by_cashier = db.void_bill(other["local_id"], "wrong", "asha", false);
    EXPECT_EQ(by_cashier["voided_by"], "asha");
    EXPECT_EQ(by_cashier["voided_by_role"], "cashier");
}

// A void is listed under the business day of the bill, not under the day on which it was voided.
// The third sale is not voided and must not appear.
TEST_F(CorrectionTest, DayVoidsBelongToTheDayOfTheSale)
{
    // 17:00 UTC is 22:30 in Kolkata, still 30 April.
    const auto yesterday = sell({ { "i-tea", "SMALL TEA", "12" } }, "cash", "asha", "2024-04-30T17:00:00Z");
    const auto today = sell({ { "i-tea", "SMALL TEA", "12" } }, "cash", "asha");
    sell({ { "i-tea", "SMALL TEA", "12" } }, "cash", "asha");
    db.void_bill(yesterday["local_id"], "late void", "", true);
    db.void_bill(today["local_id"], "wrong table", "asha", false);

    const auto of_yesterday = db.day_voids("2024-04-30");
    ASSERT_EQ(of_yesterday.size(), 1u);
    EXPECT_EQ(of_yesterday[0].local_id, yesterday["local_id"]);
    EXPECT_EQ(of_yesterday[0].reason, "late void");
    EXPECT_EQ(of_yesterday[0].voided_at, "2024-05-01T10:00:00+00:00");
    EXPECT_EQ(of_yesterday[0].voided_by_role, "owner");
    // Without a date the clock's day is used. The bill is T-0002 because numbering ran on from
    // yesterday's bill, the first one sold here.
    const auto of_today = db.day_voids();
    ASSERT_EQ(of_today.size(), 1u);
    EXPECT_EQ(of_today[0].bill_number, "T-0002");
    EXPECT_EQ(of_today[0].total, "12.00");
    EXPECT_EQ(of_today[0].payment_mode, "cash");
    EXPECT_EQ(of_today[0].voided_by, "asha");
    EXPECT_TRUE(db.day_voids("2024-04-29").empty());
}
