#pragma once
// Receipt text of a bill laid out with the shop's current receipt settings: the one layout that
// checkout, the correction reprint and the command-line reprint share.

#include "billing/cart.h"
#include "core/decimal.h"

#include <optional>
#include <string>
#include <vector>

namespace brewnest {

class LocalDB;

struct BillForReceipt {
    std::string bill_number;
    std::string created_at;
    std::vector<CartLine> lines;
    Decimal discount;
    Decimal total;
    std::string payment_mode;
};

// Shop name ("Demo Tea Shop" when missing or empty), address, phone, template ("simple" when
// missing or empty), GSTIN and shop rate from the settings; `width` defaults to the paper's columns.
std::string bill_receipt_text(
    const LocalDB &db, const BillForReceipt &bill, std::optional<int> width = std::nullopt);

} // namespace brewnest
