#include "replay/daily.h"

#include <gtest/gtest.h>

#include "replay/demo_text.h"
#include "runtime/clock.h"

namespace naj {
namespace {

TEST(Daily, CivilDaysCountFromTheEpochAcrossLeapYears) {
    struct Case {
        CivilDay day;
        int64_t days;
    };
    const Case cases[] = {
        {{1970, 1, 1}, 0},      {{1970, 1, 2}, 1},     {{1972, 2, 29}, 789},
        {{2000, 2, 29}, 11016}, {{2000, 3, 1}, 11017}, {{2024, 12, 31}, 20088},
        {{2025, 1, 1}, 20089},  {{2100, 3, 1}, 47541}, {{9999, 12, 31}, 2932896},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DaysFromCivil(c.day), c.days) << DayText(c.day);
        EXPECT_EQ(CivilFromDays(c.days), c.day) << c.days;
    }
    // Every day of four centuries goes there and back, one after the other.
    CivilDay previous = CivilFromDays(-1);
    for (int64_t d = 0; d < 146097; ++d) {
        const CivilDay day = CivilFromDays(d);
        ASSERT_EQ(DaysFromCivil(day), d);
        ASSERT_TRUE(day.day == previous.day + 1 || day.day == 1) << DayText(day);
        previous = day;
    }
}

TEST(Daily, ParseDayTakesOnlyRealDaysWrittenInFull) {
    EXPECT_EQ(ParseDay("2024-02-29"), (CivilDay{2024, 2, 29}));
    EXPECT_EQ(ParseDay("1970-01-01"), (CivilDay{1970, 1, 1}));
    for (const char* bad : {"2023-02-29", "2100-02-29", "2024-04-31", "2024-13-01", "2024-00-10",
                            "2024-01-00", "1969-12-31", "2024-1-01", "2024-01-1", "20240101",
                            "2024/01/01", "+024-01-01", "2024-01-01 ", "", "２024-01-01"})
        EXPECT_FALSE(ParseDay(bad).has_value()) << bad;
}

TEST(Daily, TheMixIsSplitMix64) {
    // The first outputs of the published generator seeded with 0, whose state steps by the
    // golden-ratio constant: the finaliser of each state.
    EXPECT_EQ(SplitMix64(0), 0xE220A8397B1DCDAFu);
    EXPECT_EQ(SplitMix64(0x9E3779B97F4A7C15u), 0x6E789E6AA1B965F4u);
}

TEST(Daily, TheStartIsAWholeSecondThatADemoReadsBack) {
    int64_t differentFromTheDayBefore = 0;
    for (int64_t d = 19000; d < 19400; ++d) {
        const int64_t nanos = DailyStartNanos(d);
        ASSERT_GE(nanos, 0);
        ASSERT_LT(nanos, kNanosPerDay);
        ASSERT_EQ(nanos % kNanosPerSecond, 0);
        const Demo demo =
            ParseDemo("najcas-demo 1\nstart " + DailyStartText(d) + "\nend 10\n", "daily.demo");
        ASSERT_EQ(demo.startNanosSinceMidnight, nanos) << DailyStartText(d);
        if (DailyStartNanos(d - 1) != nanos) ++differentFromTheDayBefore;
    }
    EXPECT_GT(differentFromTheDayBefore, 390);
    // What a demo of a day's run holds as its start once written again.
    const Demo demo =
        ParseDemo("najcas-demo 1\nstart " + DailyStartText(20000) + "\nend 10\n", "d.demo");
    EXPECT_EQ(ParseDemo(FormatDemo(demo), "again.demo").startNanosSinceMidnight,
              DailyStartNanos(20000));
}

// The run a session plays is the UTC day of the moment it starts, to the millisecond: one
// started in the last second before midnight is that day's, with that day's start, and one
// started at midnight the next day's.
TEST(Daily, TheRunIsTheUtcDayOfTheMomentTheSessionStarts) {
    constexpr int64_t kDay = 86400 * 1000;
    const int64_t newYearsEve = DaysFromCivil({2026, 12, 31});
    struct Case {
        const char* when;
        int64_t unixMillis;
        const char* day;
    };
    const Case cases[] = {
        {"the epoch", 0, "1970-01-01"},
        {"2026-12-31 00:00:00.000", newYearsEve * kDay, "2026-12-31"},
        {"2026-12-31 12:00:00.000", newYearsEve * kDay + kDay / 2, "2026-12-31"},
        {"2026-12-31 23:59:59.000", newYearsEve * kDay + kDay - 1000, "2026-12-31"},
        {"2026-12-31 23:59:59.999", newYearsEve * kDay + kDay - 1, "2026-12-31"},
        {"2027-01-01 00:00:00.000", newYearsEve * kDay + kDay, "2027-01-01"},
        {"2024-02-29 23:59:59.999", DaysFromCivil({2024, 3, 1}) * kDay - 1, "2024-02-29"},
        // Before the epoch a day still runs from its midnight: division rounds down.
        {"1969-12-31 23:59:59.999", -1, "1969-12-31"},
        {"1969-12-31 00:00:00.000", -kDay, "1969-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const DailyRun run = DailyRunAt(c.unixMillis);
        EXPECT_EQ(run.dayText, c.day);
        EXPECT_EQ(run.day, UtcDayOf(c.unixMillis));
        EXPECT_EQ(DayText(CivilFromDays(run.day)), c.day);
        EXPECT_EQ(run.startNanos, DailyStartNanos(run.day));
    }
    // The last second of a day and the first of the next are two runs with their own starts.
    EXPECT_NE(DailyRunAt(newYearsEve * kDay + kDay - 1).startNanos,
              DailyRunAt(newYearsEve * kDay + kDay).startNanos);
}

}  // namespace
}  // namespace naj
