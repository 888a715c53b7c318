/*
 * Converts between the system clock, QDateTime and the 2001-based count of seconds, with Unix time
 * as the step between them.
 */
#include "model/VeltoDate.h"

#include <chrono>
#include <cmath>

VeltoDate VeltoDate::now()
{
    using namespace std::chrono;
    // Subtract in integer nanoseconds first so the fraction keeps its precision.
    const auto sinceUnix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    const auto sinceReference = sinceUnix - static_cast<long long>(unixOffset) * 1'000'000'000LL;
    return {static_cast<double>(sinceReference) / 1e9};
}

VeltoDate VeltoDate::fromDateTime(const QDateTime &dateTime)
{
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime VeltoDate::toDateTime() const
{
    // Rounds to the nearest millisecond; a bare cast would cut a product such as 1499.9999 down to
    // 1499.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(unixSeconds() * 1000.0)),
                                          Qt::UTC);
}
