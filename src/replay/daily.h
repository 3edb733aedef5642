// Today's run: every session of a day's run starts its clock at the same time of day, so the
// random numbers, seeded from the clock, give every player the same balls. The day is the UTC
// calendar day; its start time follows from the day alone, by one rule that the board, the
// program and the page all take from here:
//
//   d = the day's number, counted from 1970-01-01 (day 0)
//   z = SplitMix64(d)            (the finaliser of the SplitMix64 generator, below)
//   start = (z mod 86400) seconds after midnight, a whole second, written HH:MM:SS
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace naj {

struct CivilDay {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    bool operator==(const CivilDay&) const = default;
};

// Days from 1970-01-01 to `day` (negative before it), in the proleptic Gregorian calendar.
int64_t DaysFromCivil(CivilDay day);
CivilDay CivilFromDays(int64_t days);
// "YYYY-MM-DD" exactly: four digits of a year from 1970 to 9999, a real month and day.
std::optional<CivilDay> ParseDay(std::string_view text);
std::string DayText(CivilDay day);

// The finaliser that mixes a day's number into its start.
uint64_t SplitMix64(uint64_t x);
// The time of day at which the clock of day `days`'s run starts, in nanoseconds after midnight
// (a whole second), and the same as a demo's start line writes it: "HH:MM:SS".
int64_t DailyStartNanos(int64_t days);
std::string DailyStartText(int64_t days);

// The UTC day of the moment `unixMillis` (milliseconds since 1970-01-01 00:00 UTC), as days
// since 1970-01-01: the day whose run a session started at that moment plays.
int64_t UtcDayOf(int64_t unixMillis);

// Today's run as a session starting at `unixMillis` plays it: its day, the day's text and the
// time of day its clock starts at. The day is taken once, as the session starts; a session
// that runs past midnight UTC stays the day it started.
struct DailyRun {
    int64_t day = 0;
    std::string dayText;     // "YYYY-MM-DD"
    int64_t startNanos = 0;  // DailyStartNanos(day)
};
DailyRun DailyRunAt(int64_t unixMillis);
// Day `days`'s run.
DailyRun DailyRunOn(int64_t days);

}  // namespace naj
