#pragma once
// A clock that stands still until a test moves it, to put bills on any day.

#include "core/clock.h"

#include <QDateTime>

namespace brewnest::testing {

class ManualClock : public Clock {
public:
    explicit ManualClock(const QDateTime &now_utc)
        : now_(now_utc.toUTC())
    {
    }
    // ISO text, e.g. "2024-05-01T10:00:00Z".
    explicit ManualClock(const char *iso_utc)
        : ManualClock(QDateTime::fromString(QString::fromLatin1(iso_utc), Qt::ISODateWithMs))
    {
    }

    QDateTime now_utc() const override { return now_; }
    std::int64_t monotonic_ms() const override { return monotonic_ms_; }

    void set(const QDateTime &now_utc) { now_ = now_utc.toUTC(); }
    void set(const char *iso_utc)
    {
        set(QDateTime::fromString(QString::fromLatin1(iso_utc), Qt::ISODateWithMs));
    }
    void advance_ms(std::int64_t ms)
    {
        now_ = now_.addMSecs(ms);
        monotonic_ms_ += ms;
    }

private:
    QDateTime now_;
    std::int64_t monotonic_ms_ = 0;
};

} // namespace brewnest::testing
