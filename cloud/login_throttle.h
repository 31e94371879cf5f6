#pragma once
// Failed sign-ins counted per account and per source address: after FREE_FAILURES failures,
// each within the window of the one before, further attempts wait, each new lock twice as long
// as the one before; a successful sign-in clears the count. The counts live in the database, so every
// instance of the service sees the same ones.

#include "database.h"

#include <string>
#include <vector>

namespace brewnest::cloud {

constexpr int FREE_FAILURES = 5;
constexpr long long FAILURE_WINDOW_SECONDS = 15 * 60;
constexpr long long FIRST_LOCK_SECONDS = 30;
constexpr long long LONGEST_LOCK_SECONDS = 15 * 60;

struct ThrottleState {
    int failures = 0;
    long long last_failure = 0; // epoch seconds
    long long locked_until = 0;
};

// Seconds from `now` until `state` lets another attempt through; 0 when it does now.
long long seconds_locked(const ThrottleState &state, long long now);
// `state` after one more failure at `now`.
ThrottleState after_failure(ThrottleState state, long long now);

// The keys whose counts one attempt reads and adds to.
std::vector<std::string> login_throttle_keys(
    const std::string &shop_id, const std::string &username, const std::string &address);

// The longest wait among `keys` at `now`.
long long login_wait_seconds(Database &db, const std::vector<std::string> &keys, long long now);
void record_login_failure(Database &db, const std::vector<std::string> &keys, long long now);
void clear_login_failures(Database &db, const std::vector<std::string> &keys);

} // namespace brewnest::cloud
