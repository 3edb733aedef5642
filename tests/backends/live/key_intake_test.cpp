#include "backends/live/key_intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace naj {
namespace {

// Keys come in order and are handed over once; a flood beyond the intake's room is dropped from
// its end, and the room is there again after the edge.
TEST(KeyIntake, KeysAreHandedOverOnceInOrderAndAFloodIsCut) {
    KeyIntake intake;
    std::vector<std::string> codes{"before"};
    intake.Arrive("a");
    intake.Arrive(std::string("\0K", 2));
    intake.Take(codes);
    EXPECT_EQ(codes, (std::vector<std::string>{"before", "a", std::string("\0K", 2)}));
    codes.clear();
    intake.Take(codes);
    EXPECT_TRUE(codes.empty());

    for (size_t i = 0; i < KeyIntake::kMaxKeys + 10; ++i) intake.Arrive(std::to_string(i));
    intake.Take(codes);
    ASSERT_EQ(codes.size(), KeyIntake::kMaxKeys);
    EXPECT_EQ(codes.front(), "0");
    EXPECT_EQ(codes.back(), std::to_string(KeyIntake::kMaxKeys - 1));

    codes.clear();
    std::vector<std::string> several{"x", "y"};
    intake.ArriveAll(several);
    EXPECT_TRUE(several.empty());
    intake.Take(codes);
    EXPECT_EQ(codes, (std::vector<std::string>{"x", "y"}));
}

TEST(KeyIntake, CtrlBreakIsTakenOnceHoweverOftenPressed) {
    KeyIntake intake;
    EXPECT_FALSE(intake.TakeBreak());
    intake.Break();
    intake.Break();
    EXPECT_TRUE(intake.TakeBreak());
    EXPECT_FALSE(intake.TakeBreak());
}

}  // namespace
}  // namespace naj
