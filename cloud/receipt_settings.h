#pragma once
// A shop's receipt settings as the menu and the receipt-settings routes answer them.

#include "request_body.h"

#include "database.h"

#include <string>

namespace brewnest::cloud {

// receipt_template, address, receipt_phone, gstin (null when empty) and gst_rate (text).
json receipt_settings(Database &db, const std::string &shop_id);

} // namespace brewnest::cloud
