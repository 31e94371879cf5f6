#pragma once
// Source of "now", injectable so tests can put bills on any day and drive refresh gaps.

#include <QDateTime>

#include <cstdint>

namespace brewnest {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now_utc() const = 0;
    virtual std::int64_t monotonic_ms() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now_utc() const override;
    std::int64_t monotonic_ms() const override;
};

// Process-wide system clock, the default wherever no clock is injected.
const Clock &system_clock();

} // namespace brewnest
