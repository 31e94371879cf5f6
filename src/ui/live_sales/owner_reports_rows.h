#pragma once
// How the Live sales page reads the service's summary and draws its rows: amounts that come as
// numbers or text, clock times, key-value rows, bar lengths, and the item and void rows with the
// local store standing in when the summary has none.

#include <nlohmann/json.hpp>

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace brewnest {

class LocalDB;

// A member as a number: a JSON number, or text that reads as one; anything else 0.
double summary_number(const nlohmann::ordered_json &object, const char *name);
// A member as text: a string as it stands, a number in its JSON form; empty when missing.
QString summary_text(const nlohmann::ordered_json &object, const char *name);

// "₹" and the amount with two decimals; an empty or unreadable value is 0.
QString _money(double value);
QString _money(const nlohmann::ordered_json &object, const char *name);

// The 12-hour clock time ("9:05 AM") of ISO text in this computer's time zone; empty when the
// text is empty or no time.
QString _fmt_time(const QString &iso);

// A label on the left and a value on the right; `danger` draws both red, `ok` in the dark accent.
QWidget *_kv_row(const QString &label, const QString &value, bool danger = false, bool ok = false);

// A bar's length in percent of the peak: cut to a whole number, at least 4.
int bar_percent(double total, double peak);

struct ItemLine {
    QString name;
    long long qty = 0;
    double amount = 0;
};

struct VoidLine {
    QString bill_number;
    QString reason;
    QString by; // voided_by, else voided_by_role, else "staff"
    double total = 0;
};

// One counter of the shop: its code (empty for bills sold without one), bills and total.
struct CounterLine {
    QString code;
    long long bill_count = 0;
    double total = 0;
};

std::vector<ItemLine> summary_items(const nlohmann::ordered_json &summary);
std::vector<CounterLine> summary_counters(const nlohmann::ordered_json &summary);
std::vector<VoidLine> summary_voids(const nlohmann::ordered_json &summary);

// The local day of a period: today's business date, the day before for "yesterday"; empty for
// any other period (the store keeps no week figures for the page).
std::string local_period_day(const LocalDB &db, const std::string &period);
// The day's item report, most sold first, then by name regardless of case.
std::vector<ItemLine> local_item_lines(const LocalDB &db, const std::string &day);
std::vector<VoidLine> local_void_lines(const LocalDB &db, const std::string &day);

} // namespace brewnest
