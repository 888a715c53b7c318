#pragma once

#include <QDateTime>
#include <compare>

// An absolute instant: seconds since 2001-01-01 00:00:00 UTC, held as a double with full precision.
struct VeltoDate
{
    // Seconds between 1970-01-01 and 2001-01-01 UTC.
    static constexpr double unixOffset = 978307200.0;

    double secondsSinceReferenceDate = 0.0;

    static VeltoDate now();
    static constexpr VeltoDate fromUnixSeconds(double seconds) { return {seconds - unixOffset}; }
    static VeltoDate fromDateTime(const QDateTime &dateTime);

    constexpr double unixSeconds() const { return secondsSinceReferenceDate + unixOffset; }
    QDateTime toDateTime() const; // millisecond precision, UTC
    constexpr VeltoDate addingSeconds(double seconds) const { return {secondsSinceReferenceDate + seconds}; }

    // Numeric comparison: a NaN date equals nothing.
    friend constexpr bool operator==(VeltoDate a, VeltoDate b) = default;
    friend constexpr std::partial_ordering operator<=>(VeltoDate a, VeltoDate b) = default;
};
