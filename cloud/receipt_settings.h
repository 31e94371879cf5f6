#pragma once
// A shop's receipt settings as the menu and the receipt-settings routes answer them.

#include "request_body.h"

#include "database.h"

#include <string>

namespace brewnest::cloud {

// receipt_template, address, receipt_phone, gstin (null when empty), gst_rate (text), upi_vpa and
// upi_payee_name (null when empty) and upi_qr_every_bill (true or false).
json receipt_settings(Database &db, const std::string &shop_id);

} // namespace brewnest::cloud
