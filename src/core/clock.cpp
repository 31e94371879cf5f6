/*
 * Supplies wall-clock time and elapsed milliseconds through one shared, unchanging clock object.
 */
#include "core/clock.h"

#include <QElapsedTimer>

namespace brewnest {

QDateTime SystemClock::now_utc() const
{
    return QDateTime::currentDateTimeUtc();
}

std::int64_t SystemClock::monotonic_ms() const
{
    // Started on the first call, so readings count from then.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

const Clock &system_clock()
{
    static const SystemClock clock;
    return clock;
}

} // namespace brewnest
