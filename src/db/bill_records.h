#pragma once
// Records of the bill ledger and its upload queues, read by column name.

#include "billing/cart.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace brewnest {

// All columns of one `bills` row.
struct BillRow {
    std::string id;
    std::string local_id;
    std::string bill_number;
    std::string total;
    std::string discount;
    std::string tax;
    std::optional<std::string> payment_mode;
    std::string created_at;
    long long synced = 0;
    std::optional<std::string> status;
    std::optional<std::string> voided_at;
    std::optional<std::string> void_reason;
    std::optional<std::string> voided_by;
    std::optional<std::string> voided_by_role;
    std::optional<std::string> created_by;
    std::optional<std::string> counter_code; // none on a one-counter shop's bills
};

// One bill of the recent-bills list.
struct RecentBill {
    std::string id;
    std::string local_id;
    std::string bill_number;
    std::string total;
    std::string payment_mode;
    std::string created_at;
    std::optional<std::string> biz_date; // none when created_at is not an instant
    std::string status; // "active" when not stored
    std::optional<std::string> void_reason;
    std::optional<std::string> voided_by;
    std::string created_by; // trimmed, empty when unknown
};

struct BillLine {
    std::string id;
    std::optional<std::string> item_id;
    std::string item_name;
    long long qty = 0;
    std::string unit_price;
    std::string subtotal;
};

// A waiting upload of `sync_queue` or `void_queue`.
struct QueueRow {
    std::string id;
    std::string bill_local_id;
    std::string payload; // JSON text
    std::string created_at;
    long long attempts = 0;
};

// Uploads the service accepted, marked sent together in one write transaction.
struct SentBill {
    std::string local_id;
    std::string queued_at; // created_at of the queued payload that went out
};
struct SentUploads {
    std::vector<SentBill> bills;
    std::vector<std::string> voids; // bill local ids
    std::vector<std::string> closes; // close_queue ids

    std::size_t size() const { return bills.size() + voids.size() + closes.size(); }
};

// Result of a quantity correction: the re-queued payload, the kept lines for the
// reprint, and the unchanged instant of the sale.
struct BillCorrection {
    nlohmann::ordered_json payload;
    std::vector<CartLine> lines;
    std::string created_at;
};

struct VoidRecord {
    std::string bill_number;
    std::string local_id;
    std::string total;
    std::string payment_mode;
    std::string reason;
    std::string voided_at;
    std::string voided_by;
    std::string voided_by_role;
};

} // namespace brewnest
