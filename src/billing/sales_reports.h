#pragma once
// The figures an accountant files from, for a range of business dates: the GST summary, the
// bill register and the item sales. Built bill by bill with the day figures' rules: voided
// bills count nowhere but in the register, complimentary bills stand apart from sales, and a
// corrected bill counts as it is stored now.

#include "billing/cart.h"
#include "billing/gst.h"
#include "core/decimal.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brewnest {

// One stored bill as the reports read it.
struct LedgerBill {
    std::string bill_number;
    std::string created_at; // the stored instant
    std::string biz_date;
    std::string cashier;
    std::string payment_mode; // lower case
    Decimal total; // charged
    Decimal discount;
    std::optional<std::string> receipt_template; // at sale; none on bills of older versions
    bool voided = false;
    bool corrected = false;
    // Some line's rate was not stored at sale: it comes from today's menu or shop rate.
    bool rates_estimated = false;
    std::vector<CartLine> lines;
};

// Today's shop rate and template, for bills that predate stored rates.
struct ReportTerms {
    Decimal shop_rate = Decimal(5);
    std::string receipt_template = "simple";
};

bool is_complimentary(const LedgerBill &bill);
// Sold before rates and template were stored, so its GST is worked out with today's terms.
bool is_estimated(const LedgerBill &bill);

// A bill's figures as its receipt shows them.
struct BillFigures {
    Decimal gross; // the value of the goods: sum of the line subtotals
    Decimal taxable; // charged amount without GST
    Decimal tax;
    bool igst = false;
    std::vector<GstGroup> groups; // the receipt's GST rows; none for complimentary or non-GST receipts
};

// gst_breakdown of each rate and base worked out once: a period repeats the same amounts.
class GstSplits {
public:
    const GstBreakdown &of(const Decimal &base, const Decimal &rate);

private:
    std::map<std::pair<Decimal::Coefficient, Decimal::Coefficient>, GstBreakdown> known_;
};

BillFigures bill_figures(const LedgerBill &bill, const ReportTerms &terms, GstSplits &splits);

struct GstTotals {
    Decimal taxable;
    Decimal cgst;
    Decimal sgst;
    Decimal igst;
    Decimal tax;
    Decimal gross;

    GstTotals &operator+=(const GstTotals &other);
};

struct BillCounts {
    long long counted = 0; // not voided, of any payment mode
    long long voided = 0;
    long long estimated = 0; // counted bills whose GST used today's terms
    long long complimentary = 0;
    Decimal complimentary_value;

    void add(const LedgerBill &bill, const Decimal &gross);
};

// GST by rate over the charged bills, highest rate first.
class GstSummary {
public:
    explicit GstSummary(ReportTerms terms);
    void add(const LedgerBill &bill);

    const std::map<Decimal, GstTotals, std::greater<Decimal>> &rates() const { return rates_; }
    // Charged bills whose receipts carry no GST rows (a non-GST template).
    const GstTotals &without_gst() const { return without_gst_; }
    GstTotals total() const;
    const BillCounts &counts() const { return counts_; }

private:
    ReportTerms terms_;
    GstSplits splits_;
    std::map<Decimal, GstTotals, std::greater<Decimal>> rates_;
    GstTotals without_gst_;
    BillCounts counts_;
};

struct RegisterRow {
    std::string bill_number;
    std::string biz_date;
    std::string time; // HH:MM on the shop's clock
    std::string cashier;
    std::string payment_mode;
    Decimal gross;
    Decimal discount;
    Decimal charged;
    Decimal taxable;
    Decimal tax;
    std::string status; // "active", "corrected" or "voided"
};

// Every bill in ledger order; the totals are of sales only (neither voided nor complimentary).
class BillRegister {
public:
    explicit BillRegister(ReportTerms terms);
    void add(const LedgerBill &bill);

    const std::vector<RegisterRow> &rows() const { return rows_; }
    const RegisterRow &sales_total() const { return sales_; }
    long long sales_bills() const { return sales_bills_; }
    const BillCounts &counts() const { return counts_; }

private:
    ReportTerms terms_;
    GstSplits splits_;
    std::vector<RegisterRow> rows_;
    RegisterRow sales_;
    long long sales_bills_ = 0;
    BillCounts counts_;
};

// What the menu says about an item name: its code and category.
struct MenuEntry {
    std::string code;
    std::string category;
};
using MenuByName = std::map<std::string, MenuEntry>;

struct ItemTotal {
    std::string category; // empty when no menu item of that name has one
    std::string code;
    std::string name; // empty on a category's row
    long long qty = 0;
    Decimal amount;
};

// Units and amounts by item name over the bills that are not voided, complimentary ones included.
class ItemSales {
public:
    explicit ItemSales(MenuByName menu);
    void add(const LedgerBill &bill);

    // By category name (the uncategorised last), then as the day report orders items.
    std::vector<ItemTotal> items() const;
    // One row per category, in the same order.
    std::vector<ItemTotal> categories() const;
    ItemTotal total() const;
    const BillCounts &counts() const { return counts_; }

private:
    MenuByName menu_;
    std::map<std::string, ItemTotal> by_name_;
    BillCounts counts_;
};

} // namespace brewnest
