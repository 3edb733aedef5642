/*
 * Turns a moment into the run of its UTC day, by integer arithmetic with no shared state, so equal
 * input gives an equal run wherever it is computed. DailyRunAt rounds the moment to a day number
 * and hands it to DailyRunOn, which derives the date text and the start time from that number.
 * ParseDay goes the other way, from text to a date, and uses both conversions to check it.
 */
#include "replay/daily.h"

#include <cstdio>

#include "runtime/clock.h"

namespace naj {

// The civil-date conversions count in eras of 400 years (146097 days), which repeat exactly.
int64_t DaysFromCivil(CivilDay d) {
    // Years run from March, so the leap day falls last: 1970-01-01 is day 306 of year 1969, or
    // 135080 of era 4, and 4 * 146097 + 135080 - 719468 = 0.
    const int64_t y = d.year - (d.month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDay CivilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // The quotients take out the leap days before dividing by 365. The last one matters on an
    // era's final day: 146096 - 100 + 4 - 1 = 145999 gives year 399, not 400.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March as 0: day 306 gives 1532 / 153 = 10, which is January.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    CivilDay out;
    out.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
    return out;
}

std::optional<CivilDay> ParseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](size_t from, size_t count) -> std::optional<int> {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (!year || !month || !day || *year < 1970 || *month < 1 || *month > 12 || *day < 1)
        return std::nullopt;
    const CivilDay d{*year, *month, *day};
    // A day past the month's end comes back as another date.
    if (CivilFromDays(DaysFromCivil(d)) != d) return std::nullopt;
    return d;
}

std::string DayText(CivilDay d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

uint64_t SplitMix64(uint64_t x) {
    // Without the added constant, 0 would mix to 0.
    uint64_t z = x + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

int64_t DailyStartNanos(int64_t days) {
    const auto second = static_cast<int64_t>(SplitMix64(static_cast<uint64_t>(days)) % 86400u);
    return second * kNanosPerSecond;
}

std::string DailyStartText(int64_t days) {
    // Derived from the nanoseconds, so the two forms cannot disagree.
    const int64_t second = DailyStartNanos(days) / kNanosPerSecond;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
    return buf;
}

int64_t UtcDayOf(int64_t unixMillis) {
    constexpr int64_t kMillisPerDay = 86400 * 1000;
    // Division that rounds down, so a moment before 1970 is in the day before day 0.
    const int64_t q = unixMillis / kMillisPerDay;
    // For -1 ms the quotient is 0 and the remainder negative, giving day -1; exactly -86400000 ms
    // leaves no remainder and stays -1.
    return unixMillis % kMillisPerDay < 0 ? q - 1 : q;
}

DailyRun DailyRunAt(int64_t unixMillis) {
    return DailyRunOn(UtcDayOf(unixMillis));
}

DailyRun DailyRunOn(int64_t days) {
    DailyRun run;
    run.day = days;
    run.dayText = DayText(CivilFromDays(run.day));
    run.startNanos = DailyStartNanos(run.day);
    return run;
}

}  // namespace naj
