/*
 * Checks rounding to whole numbers and to decimals, floor, remainder and integer division, then
 * the errors raised for arguments they refuse.
 */
#include "runtime/numeric.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace naj {
namespace {

TEST(Numeric, RoundingFloorRemainderAndQuotient) {
    struct Rounding {
        double x;
        int64_t nearest;
        int64_t floor;
    };
    for (const Rounding c :
         {Rounding{2.5, 2, 2}, Rounding{3.5, 4, 3}, Rounding{-2.5, -2, -3}, Rounding{-0.5, 0, -1},
          Rounding{6.99, 7, 6}, Rounding{331.5, 332, 331}, Rounding{328.5, 328, 328}}) {
        // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4.
        EXPECT_EQ(RoundHalfEven(c.x), c.nearest) << c.x;
        EXPECT_EQ(Floor(c.x), c.floor) << c.x;
    }
    // Tenths of the clock: 1091 ticks are 59.92 s, 1092 ticks 59.98 s.
    EXPECT_DOUBLE_EQ(RoundDecimals(1091 * 0.05492549321979919, 1), 59.9);
    EXPECT_DOUBLE_EQ(RoundDecimals(1092 * 0.05492549321979919, 1), 60.0);
    EXPECT_DOUBLE_EQ(RoundDecimals(0.25, 1), 0.2);  // 2.5 tenths: the tie goes to even
    EXPECT_EQ(Mod(7, 10), 7);
    // The remainder takes the sign of the dividend, matching a quotient cut toward zero: -7 by 2
    // is -3, not -4.
    EXPECT_EQ(Mod(-3, 10), -3);
    EXPECT_EQ(Mod(27, 10), 7);
    EXPECT_EQ(IntDiv(-7, 2), -3);
    EXPECT_EQ(IntDiv(480, 14), 34);
}

TEST(Numeric, ADivisionByZeroEndsWithError11) {
    // The unary plus turns both lambdas into plain function pointers, giving the list one element
    // type.
    for (auto op : {+[] { Mod(1, 0); }, +[] { IntDiv(1, 0); }}) {
        try {
            op();
            ADD_FAILURE();
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), kDivisionByZero);
        }
    }
    EXPECT_THROW(RoundDecimals(1, 19), PlatformError);
}

}  // namespace
}  // namespace naj
