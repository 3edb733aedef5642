/*
 * Judges sessions by integer arithmetic on UTC milliseconds: which daily run a start belongs to,
 * and whether the time taken agrees with the session's length. Nothing here reads a clock; the
 * caller passes the times in.
 */
#include "board/verify/rules.h"

#include <cstdio>

#include "replay/daily.h"

namespace naj::board {

namespace {

constexpr int64_t kMsPerDay = 86400 * 1000;

}  // namespace

int64_t DayOf(int64_t ms) {
    return UtcDayOf(ms);
}

std::optional<std::string> DailyOf(int64_t startNanos, int64_t arrivalMs) {
    const int64_t today = DayOf(arrivalMs);
    if (DailyStartNanos(today) == startNanos) return DayText(CivilFromDays(today));
    // An arrival at 00:20 is 1,200,000 ms into the day, under the grace, so yesterday's start
    // still counts; at exactly 01:00 it no longer does.
    if (arrivalMs - today * kMsPerDay < kDailyGraceMs && DailyStartNanos(today - 1) == startNanos)
        return DayText(CivilFromDays(today - 1));
    return std::nullopt;
}

std::string IsoTime(int64_t ms) {
    const int64_t day = DayOf(ms);
    const int64_t inDay = ms - day * kMsPerDay;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.%03dZ", DayText(CivilFromDays(day)).c_str(),
                  static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    return buf;
}

bool PlayedLive(int64_t sessionNanos, int64_t elapsedMs) {
    const int64_t sessionMs = sessionNanos / 1000000;
    // The slack grows by 1 % of the session, for clocks that run at slightly different rates.
    const int64_t drift = sessionMs / 100;
    // A session of 600,000 ms has a drift of 6,000, so it passes from 592,000 to 636,000 ms, both
    // included.
    return elapsedMs >= sessionMs - kLiveEarlyMs - drift &&
           elapsedMs <= sessionMs + kLiveLateMs + drift;
}

}  // namespace naj::board
