// Period reports over a quarter of a busy shop (90 days x 1,500 bills, one to four lines each),
// from the ledger file to the report file, beside the floor: the same rows read by a bare
// query and the same number of cells written by libxlsxwriter (or, for the CSV register, by a
// plain stream), with no arithmetic.

#include "db/local_db.h"
#include "workflows/sales_report_export.h"

#include "db_conn.h"
#include "temp_dir.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QDate>

#include <cstdio>
#include <fstream>

namespace {

using namespace brewnest;

constexpr int DAYS = 90;
constexpr int BILLS_PER_DAY = 1500;
// The last date is counted in: 30 days of April, 31 of May and 29 of June make the 90 of DAYS.
// Change the two together, or the reports and the floor stop covering every generated bill.
const BizDateRange QUARTER { "2024-04-01", "2024-06-29" };

// Prices and rates stay text because they are bound to the inserts as they stand; only the
// subtotal arithmetic parses a price.
struct MenuItem {
    const char *id;
    const char *name;
    const char *price;
    const char *rate;
};
const MenuItem MENU[] = { { "tea", "Masala Tea", "12", "5" }, { "coffee", "Filter Coffee", "20", "5" },
    { "samosa", "Samosa", "15.50", "12" }, { "cake", "Plum Cake", "60", "18" },
    { "lassi", "Lassi", "30", "5" }, { "vada", "Medu Vada", "18", "12" },
    { "juice", "Lime Juice", "25", "12" }, { "puff", "Veg Puff", "22", "18" } };

// The ledger that the report and floor benchmarks read. The members initialise in order: path
// needs dir to exist already, and the constructor body needs path.
struct Fixture {
    testing::TempDir dir;
    std::string path = dir.file("ledger.db");
    int lines = 0;

    Fixture()
    {
        {
            // This handle lives only in the inner block, so it is closed before the file is opened
            // again below.
            LocalDB db(path);
            db.set_setting("receipt_template", "gst_cgst_sgst");
            // One transaction holds every insert; without it each of the 135,000 bills and 337,500
            // lines would be a commit of its own.
            SQLite::Transaction tx(testing::db_conn(db));
            for (const MenuItem &item : MENU) {
                SQLite::Statement insert(testing::db_conn(db),
                    "INSERT INTO items (id, category_id, name, price, gst_rate) VALUES (?, 'c', ?, ?, ?)");
                insert.bind(1, item.id);
                insert.bind(2, item.name);
                insert.bind(3, item.price);
                insert.bind(4, item.rate);
                insert.exec();
            }
            SQLite::Statement bill(testing::db_conn(db),
                "INSERT INTO bills (id, local_id, bill_number, total, discount, tax, payment_mode, "
                "created_at, "
                "status, created_by, receipt_template) VALUES (?, ?, ?, ?, '0', '0.00', ?, ?, ?, 'ravi', "
                "'gst_cgst_sgst')");
            // Both statements are prepared once and reset after each row, since a stepped
            // statement must be reset before it takes new bindings.
            SQLite::Statement line(testing::db_conn(db),
                "INSERT INTO bill_items (id, bill_id, item_id, item_name, qty, unit_price, subtotal, "
                "gst_rate) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            const QDate first = QDate::fromString(QString::fromStdString(QUARTER.first), Qt::ISODate);
            int number = 0;
            for (int day = 0; day < DAYS; ++day) {
                const std::string date = first.addDays(day).toString(Qt::ISODate).toStdString();
                for (int i = 0; i < BILLS_PER_DAY; ++i, ++number) {
                    const std::string id = "b" + std::to_string(number);
                    Decimal total;
                    // One to four lines in turn, 2.5 on average.
                    const int count = 1 + number % 4;
                    for (int l = 0; l < count; ++l) {
                        // A step of 3 through eight items cannot repeat within four lines, so a
                        // bill never lists an item twice: bill 5 takes entries 5, 0, 3 and 6,
                        // which are vada, tea, cake and juice.
                        const MenuItem &item = MENU[(number + 3 * l) % std::size(MENU)];
                        const int qty = 1 + (number + l) % 3;
                        const Decimal subtotal = (Decimal::parse(item.price) * Decimal(qty)).quantize(2);
                        total += subtotal;
                        line.bind(1, id + "-" + std::to_string(l));
                        line.bind(2, id);
                        line.bind(3, item.id);
                        line.bind(4, item.name);
                        line.bind(5, qty);
                        line.bind(6, item.price);
                        line.bind(7, subtotal.to_string());
                        line.bind(8, item.rate);
                        line.exec();
                        line.reset();
                        ++lines;
                    }
                    // The complimentary test comes first because multiples of 50 are even and
                    // would otherwise be UPI.
                    const char *mode = number % 50 == 0 ? "complimentary" : (number % 2 ? "cash" : "upi");
                    char at[40];
                    // Two bills share each minute and 120 each hour, so a day runs from 03:00:00
                    // to 15:29:59 UTC. At +05:30 that ends at 20:59:59, still on the same date, so
                    // no bill slips into the next day.
                    std::snprintf(at, sizeof at, "%sT%02d:%02d:%02d+00:00", date.c_str(), 3 + i / 120,
                        (i / 2) % 60, i % 60);
                    char bill_number[16];
                    // The width of 4 is a minimum: numbers run from T-0001 to T-135000, which fits
                    // the buffer with its terminator.
                    std::snprintf(bill_number, sizeof bill_number, "T-%04d", number + 1);
                    bill.bind(1, id);
                    bill.bind(2, "l" + id);
                    bill.bind(3, bill_number);
                    // A complimentary bill is stored with total 0 while its lines keep their full
                    // subtotals.
                    bill.bind(4, number % 50 == 0 ? std::string("0") : total.to_string());
                    bill.bind(5, mode);
                    bill.bind(6, at);
                    // Numbers ending in 07 are voided, 1,350 in all. They are odd and not
                    // multiples of 50, so each is a cash bill.
                    bill.bind(7, number % 100 == 7 ? "voided" : "active");
                    bill.exec();
                    bill.reset();
                }
            }
            // A transaction destroyed without a commit rolls back, which would leave the ledger
            // empty.
            tx.commit();
        }
        // The bill inserts leave biz_date out, yet the floor's query filters on it, so this
        // opening must come before any measurement.
        LocalDB reopened(path); // dates the rows as an upgraded file would be
    }
};

Fixture &fixture()
{
    // Built on the first call and shared by later ones. Callers fetch it before their timed loop,
    // which keeps the long set-up out of the figures.
    static Fixture shared;
    return shared;
}

void export_report(benchmark::State &state, ReportKind kind, const char *file = "report.xlsx")
{
    Fixture &data = fixture();
    const LocalDB db(data.path);
    // The workbook and CSV runs of the bill register differ only in this file name. Every
    // iteration writes to the same path.
    const std::string out = data.dir.file(file);
    for (auto _ : state) {
        const ReportExport result = export_sales_report(db, kind, QUARTER, out);
        benchmark::DoNotOptimize(result.bills);
    }
    // These are the generated counts, voided and complimentary bills included, not what the report
    // returned.
    state.counters["bills"] = DAYS * BILLS_PER_DAY;
    state.counters["lines"] = data.lines;
}

// The same rows as the report reads, then a workbook (or with `csv` a CSV file) of `rows` x
// `columns` numbers.
void floor_scan_and_write(benchmark::State &state, int rows, int columns, bool csv = false)
{
    Fixture &data = fixture();
    SQLite::Database conn(data.path);
    const std::string out = data.dir.file(csv ? "floor.csv" : "floor.xlsx");
    for (auto _ : state) {
        // Prepared inside the loop, so parsing the query is part of the floor. The LEFT JOIN gives
        // one row per bill line, with the bill's columns repeated on each.
        SQLite::Statement scan(conn,
            "SELECT b.rowid, b.bill_number, b.created_at, b.biz_date, b.created_by, b.payment_mode, b.total, "
            "b.discount, b.status, b.receipt_template, b.corrected_at, i.item_id, i.item_name, i.qty, "
            "i.unit_price, i.gst_rate FROM bills b LEFT JOIN bill_items i ON i.bill_id = b.id "
            "WHERE b.biz_date BETWEEN ? AND ? ORDER BY b.biz_date, b.rowid");
        scan.bind(1, QUARTER.first);
        scan.bind(2, QUARTER.last);
        std::size_t bytes = 0;
        while (scan.executeStep()) {
            // Asking for the byte length makes SQLite fetch every column and turn numbers into
            // text; a NULL adds 0.
            for (int c = 0; c < scan.getColumnCount(); ++c)
                bytes += static_cast<std::size_t>(scan.getColumn(c).getBytes());
        }
        benchmark::DoNotOptimize(bytes);
        if (csv) {
            // The stream closes at the end of this block, before the continue, so its last flush
            // is timed too.
            std::ofstream file(out, std::ios::binary);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c)
                    file << (r + c) << (c + 1 < columns ? ',' : '\n');
            }
            continue;
        }
        lxw_workbook *workbook = workbook_new(out.c_str());
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                worksheet_write_number(
                    sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), r + c, nullptr);
        }
        // libxlsxwriter assembles and writes the file here and frees the workbook with its sheet,
        // so leaving this out would time almost none of the output and leak on every iteration.
        workbook_close(workbook);
    }
}

void BM_GstSummary(benchmark::State &state)
{
    export_report(state, ReportKind::GstSummary);
}
void BM_GstSummaryFloor(benchmark::State &state)
{
    // Only 56 cells are written, so this floor is nearly all scan.
    floor_scan_and_write(state, 8, 7);
}
void BM_BillRegister(benchmark::State &state)
{
    export_report(state, ReportKind::BillRegister);
}
void BM_BillRegisterFloor(benchmark::State &state)
{
    // 135,010 rows by 11 columns is 1,485,110 cells, and the row count stays under a worksheet's
    // limit of 1,048,576.
    floor_scan_and_write(state, DAYS * BILLS_PER_DAY + 10, 11);
}
void BM_BillRegisterCsv(benchmark::State &state)
{
    export_report(state, ReportKind::BillRegister, "report.csv");
}
void BM_BillRegisterCsvFloor(benchmark::State &state)
{
    floor_scan_and_write(state, DAYS * BILLS_PER_DAY + 10, 11, true);
}
void BM_ItemSales(benchmark::State &state)
{
    export_report(state, ReportKind::ItemSales);
}
void BM_ItemSalesFloor(benchmark::State &state)
{
    floor_scan_and_write(state, 20, 6);
}

} // namespace

// A fixed count of three stops the library from choosing its own number of iterations for these
// long runs. Whichever benchmark runs first also builds the shared ledger, outside its timing.
BENCHMARK(BM_GstSummary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GstSummaryFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BillRegister)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BillRegisterFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BillRegisterCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BillRegisterCsvFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ItemSales)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ItemSalesFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
