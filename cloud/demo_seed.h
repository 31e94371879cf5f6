#pragma once
// The demo shop of a fresh data folder: shop DEMO01 with an owner, a manager and a cashier,
// the demo menu and GST receipts at 5 %.

#include "cloud_store.h"

#include <string>

namespace brewnest::cloud {

constexpr const char *DEMO_SHOP_ID = "DEMO01";

// Seeds the demo shop when the store has no shop at all; returns whether it did.
bool seed_demo_if_empty(CloudStore &store, const std::string &password);

} // namespace brewnest::cloud
