#pragma once
// A report laid out as one table for a file: typed columns, rows and a totals row, and the
// heading lines a workbook shows above it. CSV files carry the table only.

#include "billing/sales_reports.h"
#include "core/decimal.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brewnest {

enum class CellFormat { Text, Money, Count, Date };

struct ReportColumn {
    std::string title;
    CellFormat format = CellFormat::Text;
    double width = 12; // characters, for a workbook
};

// Empty, text (a date as YYYY-MM-DD), an amount or a count.
using ReportCell = std::variant<std::monostate, std::string, Decimal, long long>;

struct ReportRow {
    enum class Kind { Plain, Total, Apart };
    std::vector<ReportCell> cells;
    Kind kind = Kind::Plain;
};

struct ReportTable {
    std::string name; // the sheet's name
    std::vector<std::string> heading;
    std::vector<ReportColumn> columns;
    std::vector<ReportRow> rows;
};

enum class ReportKind { GstSummary, BillRegister, ItemSales };

// "gst", "bills" or "items"; none for any other word.
std::optional<ReportKind> report_kind_named(const std::string &word);

// What the heading names: the shop and the business dates covered.
struct ReportScope {
    std::string shop_name;
    std::string gstin;
    std::string from; // YYYY-MM-DD
    std::string to;
};

// Collects one kind of report bill by bill and lays it out.
class SalesReport {
public:
    SalesReport(ReportKind kind, const ReportTerms &terms, MenuByName menu = {});
    void add(const LedgerBill &bill);

    const BillCounts &counts() const;
    ReportTable table(const ReportScope &scope) const;

private:
    std::variant<GstSummary, BillRegister, ItemSales> figures_;
};

// "3 bills were sold before ..." when some bills were estimated; empty otherwise.
std::string estimated_bills_note(long long estimated);

} // namespace brewnest
