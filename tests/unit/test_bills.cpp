/*
 * Exercises the bill side of the local store against a real SQLite database: numbering, saving,
 * correcting, voiding, listing and the upload queue. Sales go through the store, and the helpers
 * then read the bills and sync_queue tables directly to see what was written. A sale stores its
 * bill and queues a payload, which stays queued until an upload of that same payload is marked as
 * synced. Times come from the fixture's clock, which starts at 2024-05-01T10:00:00 UTC, unless a
 * sale names its own.
 */
#include "db/local_db.h"
#include "db_conn.h"

#include "core/errors.h"
#include "core/json_text.h"
#include "db_snapshot.h"
#include "store_fixture.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brewnest;
using brewnest::testing::cart_of;
using brewnest::testing::SaleLine;
using brewnest::testing::StoreTest;
using brewnest::testing::table_rows;

namespace {

// Comes to 2 × 12 + 1 × 20 = 44.00; the second line leaves its quantity to the default of 1.
const std::vector<SaleLine> RECEIPT_SALE
    = { { "i-tea", "SMALL TEA", "12", 2 }, { "i-lassi", "LASSI", "20" } };

// A missing row gives a marker text instead of an exception, so a caller can also assert that the
// queue entry is gone.
std::string queued_payload(LocalDB &db, const std::string &local_id)
{
    SQLite::Statement query(
        brewnest::testing::db_conn(db), "SELECT payload FROM sync_queue WHERE bill_local_id = ?");
    query.bind(1, local_id);
    return query.executeStep() ? query.getColumn(0).getString() : std::string("<no row>");
}

// A column name cannot be bound as a parameter, so it is spliced into the SQL. That also lets a
// caller pass an expression such as "corrected_at IS NULL" and get "1" or "0". Pass only fixed
// text from the tests, as nothing is escaped.
std::string bill_column(LocalDB &db, const std::string &local_id, const std::string &column)
{
    SQLite::Statement query(
        brewnest::testing::db_conn(db), "SELECT " + column + " FROM bills WHERE local_id = ?");
    query.bind(1, local_id);
    return query.executeStep() ? query.getColumn(0).getString() : std::string("<no row>");
}

// Writes bare bills past the store: no lines, no queue entry, and the number 'T-x' on each one.
// Use it where only the count, the instant or the cashier of a bill matters, since these rows
// never show up in pending_sync().
void insert_bills(LocalDB &db, int count, const std::string &created_at, const std::string &cashier = "")
{
    // One transaction around the loop spares a commit per row, which matters for the 9998 rows of
    // the numbering test. If an insert throws, the destructor rolls the whole batch back.
    SQLite::Transaction tx(brewnest::testing::db_conn(db));
    SQLite::Statement insert(brewnest::testing::db_conn(db),
        "INSERT INTO bills (id, local_id, bill_number, total, payment_mode, created_at, created_by) "
        "VALUES (lower(hex(randomblob(16))), lower(hex(randomblob(16))), 'T-x', '1.00', 'cash', ?, ?)");
    for (int i = 0; i < count; ++i) {
        insert.bind(1, created_at);
        insert.bind(2, cashier);
        insert.exec();
        // SQLite refuses new bindings on a statement that has run and was not reset, so the next
        // pass depends on this.
        insert.reset();
    }
    tx.commit();
}

} // namespace

using BillLedgerTest = StoreTest;

TEST_F(BillLedgerTest, BillNumbersCountEveryBillVoidedOrNot)
{
    EXPECT_EQ(db.next_bill_number(), "T-0001");
    const auto first = sell({ { "i-tea", "SMALL TEA", "12" } });
    EXPECT_EQ(first["bill_number"], "T-0001");
    db.void_bill(first["local_id"], "wrong order", "ravi", false);
    EXPECT_EQ(db.next_bill_number(), "T-0002");
    // One voided sale plus 9998 rows makes 9999 bills, so the next number is 10000. The four
    // digits are a minimum width, and the number grows to five without being cut or wrapping. The
    // inserted rows are all numbered 'T-x', so the count cannot come from parsing earlier numbers.
    insert_bills(db, 9998, "2024-04-01T10:00:00+00:00");
    EXPECT_EQ(db.next_bill_number(), "T-10000");
    insert_bills(db, 1, "2024-04-01T10:00:00+00:00");
    EXPECT_EQ(db.next_bill_number(), "T-10001");
}

TEST_F(BillLedgerTest, ACounterCodePrefixesNumbersAndTravelsWithTheUploadAndItsCorrection)
{
    db.set_setting("counter_code", "A");
    const auto first = sell({ { "i-tea", "SMALL TEA", "12", 2 } });
    EXPECT_EQ(first["bill_number"], "A-0001");
    const std::string text = to_json_text(first);
    // The closing brace in the search text pins counter_code as the last member of the payload.
    EXPECT_NE(text.find("\"created_by\": \"ravi\", \"counter_code\": \"A\"}"), std::string::npos) << text;
    EXPECT_EQ(queued_payload(db, first["local_id"]), text);

    // A new code applies to new bills only and the count runs on.
    db.set_setting("counter_code", "B2");
    EXPECT_EQ(sell({ { "i-tea", "SMALL TEA", "12" } })["bill_number"], "B2-0002");
    db.set_setting("counter_code", "");
    EXPECT_EQ(db.next_bill_number(), "T-0003");

    // The setting is empty by now, yet the corrected payload must carry the number and code the
    // bill was sold with. Reading the current setting here would upload a changed bill number
    // under the same local_id.
    const auto corrected = db.update_bill_quantities(first["local_id"],
        { { db.get_bill_lines(bill_column(db, first["local_id"], "id"))[0].id, 1 } }, false);
    EXPECT_EQ(corrected.payload["bill_number"], "A-0001");
    EXPECT_EQ(corrected.payload["counter_code"], "A");
}

TEST_F(BillLedgerTest, OnlyOneToThreeCapitalLettersOrDigitsAreACounterCode)
{
    // The rejected codes cover lower case, four letters, punctuation, a leading space, a
    // Devanagari letter and a trailing newline. The last one catches a pattern whose end anchor
    // also matches before a final newline.
    for (const char *code : { "a", "ABCD", "A-", " A", "\u0905", "A\n" }) {
        EXPECT_THROW(db.set_setting("counter_code", code), UserError) << code;
    }
    // A refused code must leave the setting unwritten, not merely report an error.
    EXPECT_FALSE(db.get_setting("counter_code"));
    // The empty string is accepted because it is how a shop goes back to plain "T-" numbers.
    for (const char *code : { "A", "B7", "T01", "" }) {
        EXPECT_NO_THROW(db.set_setting("counter_code", code)) << code;
    }
}

TEST_F(BillLedgerTest, SaleIsStoredAndQueuedWithTheExactPayloadText)
{
    // The padded mode and cashier arrive as "cash" and "ravi", and the tax 2.1 as "2.10". The tax
    // is not added on top: the total stays at the 44.00 of the lines. The instant's Z is written
    // as +00:00.
    const auto payload = db.save_bill(cart_of(RECEIPT_SALE), " Cash ",
        QDateTime::fromString(QStringLiteral("2024-05-01T10:20:30Z"), Qt::ISODate), Decimal::parse("2.1"),
        "  ravi ");
    const std::string local_id = payload["local_id"];
    const std::string expected = "{\"local_id\": \"" + local_id
        + "\", \"bill_number\": \"T-0001\", \"total\": \"44.00\", \"discount\": \"0\", \"tax\": \"2.10\", "
          "\"payment_mode\": \"cash\", \"created_at\": \"2024-05-01T10:20:30+00:00\", \"items\": ["
          "{\"item_id\": \"i-tea\", \"item_name\": \"SMALL TEA\", \"qty\": 2, \"unit_price\": \"12\", "
          "\"subtotal\": \"24.00\"}, {\"item_id\": \"i-lassi\", \"item_name\": \"LASSI\", \"qty\": 1, "
          "\"unit_price\": \"20\", \"subtotal\": \"20.00\"}], \"list_total\": \"44.00\", \"created_by\": "
          "\"ravi\"}";
    EXPECT_EQ(to_json_text(payload), expected);
    EXPECT_EQ(queued_payload(db, local_id), expected);
    // A UUID in its hyphenated form has 36 characters.
    EXPECT_EQ(local_id.size(), 36u);

    const auto queue = db.pending_sync();
    ASSERT_EQ(queue.size(), 1u);
    // The queue entry carries the sale's own instant, not the clock's 10:00:00; the queue is
    // ordered by this value.
    EXPECT_EQ(queue[0].created_at, "2024-05-01T10:20:30+00:00");
    EXPECT_EQ(queue[0].attempts, 0);

    EXPECT_EQ(bill_column(db, local_id, "total"), "44.00");
    EXPECT_EQ(bill_column(db, local_id, "discount"), "0");
    EXPECT_EQ(bill_column(db, local_id, "tax"), "2.10");
    EXPECT_EQ(bill_column(db, local_id, "synced"), "0");
    EXPECT_EQ(bill_column(db, local_id, "status"), "active");
    EXPECT_EQ(bill_column(db, local_id, "created_by"), "ravi");
    const auto lines = db.get_bill_lines(bill_column(db, local_id, "id"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].item_name, "SMALL TEA");
    EXPECT_EQ(lines[0].qty, 2);
    EXPECT_EQ(lines[0].unit_price, "12");
    EXPECT_EQ(lines[0].subtotal, "24.00");
    EXPECT_EQ(lines[1].item_id, "i-lassi");
}

TEST_F(BillLedgerTest, SaleKeepsItsGstTermsOutsideThePayload)
{
    // The tea has no rate of its own and takes this 12, while the cake brings 18.0. The template
    // is stored trimmed and in lower case.
    db.set_setting("gst_rate", "12");
    db.set_setting("receipt_template", " GST_IGST ");
    Cart cart = cart_of({ { "i-tea", "SMALL TEA", "12", 2 } });
    cart.lines.emplace_back(std::string("i-cake"), "CAKE", Decimal(50), 1, Decimal::parse("18.0"));
    // With no tax passed, the payload says "0.00" even though both lines have a rate: save_bill
    // does not work the tax out itself. With no time passed, the clock supplies 10:00:00.
    const auto payload = db.save_bill(cart, "cash", std::nullopt, std::nullopt, "ravi");
    const std::string local_id = payload["local_id"];
    EXPECT_EQ(bill_column(db, local_id, "receipt_template"), "gst_igst");
    EXPECT_EQ(bill_column(db, local_id, "corrected_at IS NULL"), "1");
    // Reads the lines of the whole table, which works because this database holds a single bill.
    // The same holds for the two bills of the next test, where rowid order gives the earlier sale
    // first.
    SQLite::Statement rates(brewnest::testing::db_conn(db), "SELECT gst_rate FROM bill_items ORDER BY rowid");
    std::vector<std::string> stored;
    while (rates.executeStep())
        stored.push_back(rates.getColumn(0).getString());
    // The shop's rate for a line without its own, each as the decimal's text.
    EXPECT_EQ(stored, (std::vector<std::string> { "12", "18.0" }));
    // The queued text keeps its members: these terms are never uploaded.
    const std::string expected = "{\"local_id\": \"" + local_id
        + "\", \"bill_number\": \"T-0001\", \"total\": \"74.00\", \"discount\": \"0\", \"tax\": \"0.00\", "
          "\"payment_mode\": \"cash\", \"created_at\": \"2024-05-01T10:00:00+00:00\", \"items\": ["
          "{\"item_id\": \"i-tea\", \"item_name\": \"SMALL TEA\", \"qty\": 2, \"unit_price\": \"12\", "
          "\"subtotal\": \"24.00\"}, {\"item_id\": \"i-cake\", \"item_name\": \"CAKE\", \"qty\": 1, "
          "\"unit_price\": \"50\", \"subtotal\": \"50.00\"}], \"list_total\": \"74.00\", \"created_by\": "
          "\"ravi\"}";
    EXPECT_EQ(queued_payload(db, local_id), expected);
}

TEST_F(BillLedgerTest, SaleStampsSettingsAnotherConnectionChangedSinceTheLastSale)
{
    // This first sale gives the store a chance to hold on to the settings it read, so the second
    // one shows whether stale values are used.
    const auto before = sell({ { "i-tea", "SMALL TEA", "12" } });
    {
        // The sync worker writes the service's receipt settings on its own connection.
        LocalDB worker(db.path(), &clock);
        // The worker lives in its own scope, so its connection is closed before the next sale.
        worker.set_setting("gst_rate", "18");
        worker.set_setting("receipt_template", "gst_cgst_sgst");
        worker.set_setting("counter_code", "C");
    }
    const auto after = sell({ { "i-tea", "SMALL TEA", "12" } });
    // The earlier bill keeps the template it was sold under; a settings change must not reach back
    // to stored bills.
    EXPECT_EQ(bill_column(db, before["local_id"], "receipt_template"), "simple");
    EXPECT_EQ(after["bill_number"], "C-0002");
    EXPECT_EQ(after["counter_code"], "C");
    EXPECT_EQ(bill_column(db, after["local_id"], "receipt_template"), "gst_cgst_sgst");
    EXPECT_EQ(bill_column(db, after["local_id"], "counter_code"), "C");
    SQLite::Statement rates(brewnest::testing::db_conn(db), "SELECT gst_rate FROM bill_items ORDER BY rowid");
    std::vector<std::string> stored;
    while (rates.executeStep())
        stored.push_back(rates.getColumn(0).getString());
    // The first line was sold at the default rate of 5, before the worker wrote 18.
    EXPECT_EQ(stored, (std::vector<std::string> { "5", "18" }));

    // A change on this connection that bypasses the store counts too.
    brewnest::testing::db_conn(db).exec(
        "UPDATE settings SET value = 'simple' WHERE key = 'receipt_template'");
    const auto third = sell({ { "i-tea", "SMALL TEA", "12" } });
    EXPECT_EQ(bill_column(db, third["local_id"], "receipt_template"), "simple");
}

TEST_F(BillLedgerTest, TextFormsOfComplimentaryAndUntaxedSales)
{
    struct Case {
        const char *mode;
        std::optional<Decimal> tax;
        const char *total, *tax_text, *list_total;
    };
    // Two at 7.50 make a list total of 15.00. A complimentary bill drops its total to "0" and its
    // tax to "0.00" although 0.75 was passed, but keeps the list total. A tax of 0.714 is rounded
    // to 0.71.
    const std::vector<Case> cases = {
        { "complimentary", Decimal::parse("0.75"), "0", "0.00", "15.00" },
        { "cash", std::nullopt, "15.00", "0.00", "15.00" },
        { "UPI", Decimal::parse("0.714"), "15.00", "0.71", "15.00" },
    };
    for (const auto &c : cases) {
        const auto payload
            = db.save_bill(cart_of({ { "i-lassi", "LASSI", "7.50", 2 } }), c.mode, std::nullopt, c.tax);
        EXPECT_EQ(payload["total"], c.total) << c.mode;
        EXPECT_EQ(payload["tax"], c.tax_text) << c.mode;
        EXPECT_EQ(payload["list_total"], c.list_total) << c.mode;
        EXPECT_EQ(payload["discount"], "0") << c.mode;
        EXPECT_EQ(payload["created_by"], "") << c.mode;
        EXPECT_EQ(payload["created_at"], "2024-05-01T10:00:00+00:00") << c.mode;
        EXPECT_EQ(bill_column(db, payload["local_id"], "total"), c.total) << c.mode;
        EXPECT_EQ(bill_column(db, payload["local_id"], "tax"), c.tax_text) << c.mode;
    }
}

TEST_F(BillLedgerTest, NonAsciiNamesAreStoredAsTheyAreAndEscapedInTheQueue)
{
    const auto payload = sell({ { std::nullopt, "₹ चाय \"special\"", "10" } });
    const std::string text = queued_payload(db, payload["local_id"]);
    EXPECT_THAT(text,
        ::testing::HasSubstr(R"({"item_id": null, "item_name": "\u20b9 \u091a\u093e\u092f \"special\"")"));
    const auto lines = db.get_bill_lines(bill_column(db, payload["local_id"], "id"));
    EXPECT_EQ(lines[0].item_name, "₹ चाय \"special\"");
    EXPECT_EQ(lines[0].item_id, std::nullopt);
}

TEST_F(BillLedgerTest, AFailedInsertLeavesNoPartOfTheSale)
{
    // A sale that succeeds first proves that the later failure comes from the trigger, and leaves
    // rows that the rollback must not touch.
    sell(RECEIPT_SALE);
    brewnest::testing::db_conn(db).exec(
        "CREATE TRIGGER refuse_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'full'); END");
    // Taken after the trigger is in place, so any difference can only come from the refused sale.
    // The bill and its lines must vanish together with the queue entry, or a bill would exist that
    // is never uploaded.
    const std::string before = table_rows(brewnest::testing::db_conn(db));
    EXPECT_THROW(sell(RECEIPT_SALE), SQLite::Exception);
    EXPECT_EQ(table_rows(brewnest::testing::db_conn(db)), before);
}

TEST_F(BillLedgerTest, RecentBillsLookOnlyAtTheNewestAndFilterByDayAndCashier)
{
    // The cashier is stored trimmed, which is why the filter "asha" finds this bill.
    const auto own = sell({ { "i-tea", "SMALL TEA", "12" } }, "cash", " asha ", "2024-05-01T09:00:00Z");
    sell({ { "i-tea", "SMALL TEA", "12" } }, "upi", "ravi", "2024-05-01T09:30:00Z");
    const auto voided = sell({ { "i-tea", "SMALL TEA", "12" } }, "cash", "asha", "2024-05-01T09:40:00Z");
    db.void_bill(voided["local_id"], "customer left", "asha", false);
    sell({ { "i-tea", "SMALL TEA", "12" } }, "cash", "asha", "2024-04-30T09:00:00Z");

    // Newest first, so the voided bill of 09:40 precedes the one of 09:00. Voided bills stay in
    // the list with their reason. The other two bills drop out, one by its cashier and one by its
    // day.
    const auto mine = db.list_recent_bills(3, "2024-05-01", "asha");
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].local_id, voided["local_id"]);
    EXPECT_EQ(mine[0].status, "voided");
    EXPECT_EQ(mine[0].void_reason, "customer left");
    EXPECT_EQ(mine[1].local_id, own["local_id"]);
    EXPECT_EQ(mine[1].created_by, "asha");
    EXPECT_EQ(mine[1].biz_date, "2024-05-01");
    EXPECT_EQ(mine[1].status, "active");
    EXPECT_EQ(mine[1].void_reason, std::nullopt);
    EXPECT_EQ(db.list_recent_bills().size(), 4u);
    EXPECT_EQ(db.list_recent_bills(2).size(), 2u);

    // 80 newer bills of another cashier hide asha's bills of the day.
    insert_bills(db, 80, "2024-05-01T09:59:00+00:00", "ravi");
    // The limit bounds how many of the newest bills are looked at before the filters apply. For 3
    // that window ends inside the 80 newer bills, whereas 90 covers all 84. An empty result thus
    // does not prove that the cashier has no bills that day.
    EXPECT_TRUE(db.list_recent_bills(3, "2024-05-01", "asha").empty());
    EXPECT_EQ(db.list_recent_bills(30, "2024-05-01", "asha").size(), 2u); // reads 90
}

TEST_F(BillLedgerTest, InstantsWithoutOffsetAreDatedAsUtc)
{
    // The business day is the one at +05:30. Read as UTC, 20:00 is 01:30 on 2 May there, while
    // 23:30+05:30 stays on 1 May. Text that is no time gives no date, but the bill is still
    // listed.
    insert_bills(db, 1, "2024-05-01T20:00:00");
    insert_bills(db, 1, "2024-05-01T23:30:00+05:30");
    insert_bills(db, 1, "not a time");
    const auto bills = db.list_recent_bills();
    ASSERT_EQ(bills.size(), 3u);
    EXPECT_EQ(bills[0].biz_date, std::nullopt);
    EXPECT_EQ(bills[1].biz_date, "2024-05-01");
    EXPECT_EQ(bills[2].biz_date, "2024-05-02");
    EXPECT_EQ(bills[2].status, "active");
}

// The queue goes out oldest first by the instant each payload was queued, whatever order the rows
// were written in; payloads of the same instant keep the order they were written in.
TEST_F(BillLedgerTest, QueueIsReadOldestFirstThenInTheOrderWritten)
{
    const SaleLine tea { "i-tea", "SMALL TEA", "12" };
    auto sell_at
        = [&](const char *at) { return sell({ tea }, "cash", "ravi", at)["local_id"].get<std::string>(); };
    // Written in the order 10:05, 10:01, 10:01, 09:59, so neither insertion order nor its reverse
    // would pass.
    const std::string late = sell_at("2024-05-01T10:05:00Z");
    const std::string first_of_two = sell_at("2024-05-01T10:01:00Z");
    const std::string second_of_two = sell_at("2024-05-01T10:01:00Z");
    const std::string early = sell_at("2024-05-01T09:59:00Z");

    std::vector<std::string> order;
    for (const auto &row : db.pending_sync())
        order.push_back(row.bill_local_id);
    EXPECT_EQ(order, (std::vector<std::string> { early, first_of_two, second_of_two, late }));
}

TEST_F(BillLedgerTest, MarkSyncedRemovesOnlyThePayloadThatWasSent)
{
    const auto sent = sell(RECEIPT_SALE);
    const auto corrected = sell(RECEIPT_SALE);
    auto queue = db.pending_sync();
    ASSERT_EQ(queue.size(), 2u);

    // Moves the clock to 10:01:00, so that the correction is queued under another instant than the
    // payload already read into queue. This mimics a correction made while an upload is on its
    // way.
    clock.advance_ms(60'000);
    const std::string line_id = db.get_bill_lines(bill_column(db, corrected["local_id"], "id"))[0].id;
    db.update_bill_quantities(corrected["local_id"], { { line_id, 1 } }, false);

    SentUploads marked;
    for (const auto &row : queue) {
        // An upload is identified by bill and queued instant together. For the corrected bill this
        // pair still names the 10:00:00 payload, which has since been replaced, so marking it must
        // leave the newer one queued and the bill unsynced.
        marked.bills.push_back({ row.bill_local_id, row.created_at });
    }
    db.mark_uploads_synced(marked);
    EXPECT_EQ(bill_column(db, sent["local_id"], "synced"), "1");
    EXPECT_EQ(queued_payload(db, sent["local_id"]), "<no row>");
    EXPECT_EQ(bill_column(db, corrected["local_id"], "synced"), "0");
    queue = db.pending_sync();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].created_at, "2024-05-01T10:01:00+00:00");
    // One tea at 12 and one lassi at 20 make 32.00, so the entry left is the corrected one.
    EXPECT_THAT(queue[0].payload, ::testing::HasSubstr("\"list_total\": \"32.00\""));

    // Marking with the instant of the current payload finally clears the entry and sets the bill
    // to synced.
    db.mark_uploads_synced({ { { queue[0].bill_local_id, queue[0].created_at } }, {}, {} });
    EXPECT_TRUE(db.pending_sync().empty());
    EXPECT_EQ(bill_column(db, corrected["local_id"], "synced"), "1");
}

TEST_F(BillLedgerTest, QueuesAreReadInTextOrderOfTheirInstants)
{
    sell(RECEIPT_SALE, "cash", "ravi", "2024-05-01T10:00:00.500Z");
    sell(RECEIPT_SALE, "cash", "ravi", "2024-05-01T09:00:00Z");
    sell(RECEIPT_SALE, "cash", "ravi", "2024-05-01T10:00:00Z");
    std::vector<std::string> order;
    for (const auto &row : db.pending_sync()) {
        order.push_back(row.created_at);
    }
    // Comparing the texts gives the right order even with a fraction: "10:00:00+00:00" and
    // "10:00:00.500000+00:00" first differ at '+' and '.', and '+' sorts lower. This relies on the
    // instants being written with the same offset.
    EXPECT_THAT(order,
        ::testing::ElementsAre(
            "2024-05-01T09:00:00+00:00", "2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00.500000+00:00"));

    const auto bill = sell(RECEIPT_SALE);
    db.void_bill(bill["local_id"], "test void", "", true);
    const auto voids = db.pending_voids();
    ASSERT_EQ(voids.size(), 1u);
    // A void is marked by the bill's id alone; unlike a bill payload it needs no instant.
    db.mark_uploads_synced({ {}, { voids[0].bill_local_id }, {} });
    EXPECT_TRUE(db.pending_voids().empty());
}
