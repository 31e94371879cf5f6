/*
 * Computes how long sign-ins must wait after repeated failures and keeps the counts in the
 * login_failures table. An attempt is checked with login_wait_seconds, and its outcome is then
 * recorded or cleared under the same keys. The arithmetic is kept in functions that touch neither
 * clock nor database; the time is passed in.
 */
#include "login_throttle.h"

#include "sql.h"

#include <algorithm>

namespace brewnest::cloud {

long long seconds_locked(const ThrottleState &state, long long now)
{
    return std::max(0LL, state.locked_until - now);
}

ThrottleState after_failure(ThrottleState state, long long now)
{
    // The count ends only after a quiet window once the lock is over: waiting out a lock and
    // guessing on keeps it.
    if (now - std::max(state.last_failure, state.locked_until) >= FAILURE_WINDOW_SECONDS)
        state = {};
    ++state.failures;
    state.last_failure = now;
    if (state.failures >= FREE_FAILURES) {
        // The fifth failure locks for 30 seconds, the sixth for 60, the ninth for 480; the tenth
        // would give 960 and is held to 900. The limit of 20 doublings keeps the shift from
        // overflowing however high the count goes.
        const int doublings = std::min(state.failures - FREE_FAILURES, 20);
        const long long lock = std::min(FIRST_LOCK_SECONDS << doublings, LONGEST_LOCK_SECONDS);
        state.locked_until = now + lock;
    }
    return state;
}

std::vector<std::string> login_throttle_keys(
    const std::string &shop_id, const std::string &username, const std::string &address)
{
    // The leading word keeps an account and an address from ever sharing a row.
    return { "account " + shop_id + ' ' + username, "address " + address };
}

namespace {

ThrottleState load(Database &db, const std::string &key)
{
    Rows q = query(db, "SELECT failures, last_failure, locked_until FROM login_failures WHERE key = ?", key);
    // No row means no failures: the zero state gives no wait.
    if (!q.executeStep())
        return {};
    return { q.getColumn(0).getInt(), q.getColumn(1).getInt64(), q.getColumn(2).getInt64() };
}

} // namespace

long long login_wait_seconds(Database &db, const std::vector<std::string> &keys, long long now)
{
    long long wait = 0;
    for (const std::string &key : keys)
        wait = std::max(wait, seconds_locked(load(db, key), now));
    return wait;
}

void record_login_failure(Database &db, const std::vector<std::string> &keys, long long now)
{
    // Counts whose window and lock are both over say nothing any more.
    execute(db, "DELETE FROM login_failures WHERE last_failure <= ? AND locked_until <= ?",
        now - FAILURE_WINDOW_SECONDS, now - FAILURE_WINDOW_SECONDS);
    // Each key has its own count, so one address trying many accounts still adds up under the
    // address.
    for (const std::string &key : keys) {
        const ThrottleState state = after_failure(load(db, key), now);
        execute(db,
            "INSERT INTO login_failures (key, failures, last_failure, locked_until) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (key) DO UPDATE SET failures = excluded.failures, "
            "last_failure = excluded.last_failure, locked_until = excluded.locked_until",
            key, state.failures, state.last_failure, state.locked_until);
    }
}

void clear_login_failures(Database &db, const std::vector<std::string> &keys)
{
    for (const std::string &key : keys)
        execute(db, "DELETE FROM login_failures WHERE key = ?", key);
}

} // namespace brewnest::cloud
