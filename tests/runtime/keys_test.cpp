/*
 * Checks a bounded first-in, first-out queue of key codes and the translation between codes and
 * their names in both directions. A code is a byte string: one byte for a plain key, or a zero
 * byte and a second byte for keys such as the arrows. Every queue test builds its own queue, so no
 * state passes between tests.
 */
#include "runtime/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace naj {
namespace {

// The length is given because a string built from the bare literal would stop at its leading zero
// byte and come out empty.
const std::string kRight("\0M", 2);
const std::string kLeft("\0K", 2);

TEST(KeyQueue, EmptyQueueReadsNothingAndWaitsForNothing) {
    KeyQueue queue;
    EXPECT_FALSE(queue.KeyWaiting());
    EXPECT_EQ(queue.ReadKey(), "");
    EXPECT_FALSE(queue.KeyWaiting());
}

TEST(KeyQueue, KeysComeOutInTheOrderTheyWentIn) {
    KeyQueue queue;
    ASSERT_TRUE(queue.Push(kRight));
    ASSERT_TRUE(queue.Push("\x1B"));
    ASSERT_TRUE(queue.Push(kLeft));
    ASSERT_TRUE(queue.Push(std::string(1, '\0')));  // a one-byte code 0 is not a scan code
    EXPECT_TRUE(queue.KeyWaiting());
    EXPECT_EQ(queue.ReadKey(), kRight);
    EXPECT_EQ(queue.ReadKey(), "\x1B");
    EXPECT_EQ(queue.ReadKey(), kLeft);
    EXPECT_EQ(queue.ReadKey(), std::string(1, '\0'));
    EXPECT_FALSE(queue.KeyWaiting());
    EXPECT_EQ(queue.ReadKey(), "");
}

// A refused key must leave the queued ones untouched, so the letters are read back in order
// afterwards.
TEST(KeyQueue, AFullQueueDropsTheNewKey) {
    KeyQueue queue;
    for (size_t i = 0; i < KeyQueue::kCapacity; ++i) {
        ASSERT_TRUE(queue.Push(std::string(1, static_cast<char>('a' + i))));
    }
    EXPECT_FALSE(queue.Push("z"));
    EXPECT_EQ(queue.size(), KeyQueue::kCapacity);
    // Taking one makes room for one; the order survives the wrap of the ring.
    EXPECT_EQ(queue.ReadKey(), "a");
    // This key takes the one place freed by reading "a", so the queue is full again and refuses
    // the next.
    EXPECT_TRUE(queue.Push(kRight));
    EXPECT_FALSE(queue.Push("y"));
    for (size_t i = 1; i < KeyQueue::kCapacity; ++i) {
        EXPECT_EQ(queue.ReadKey(), std::string(1, static_cast<char>('a' + i)));
    }
    EXPECT_EQ(queue.ReadKey(), kRight);
    EXPECT_EQ(queue.ReadKey(), "");
}

// An empty code could not be told from the empty string that ReadKey gives when nothing waits.
TEST(KeyQueue, OnlyCodesOfOneOrTwoBytesEnter) {
    KeyQueue queue;
    EXPECT_FALSE(queue.Push(""));
    EXPECT_FALSE(queue.Push("abc"));
    EXPECT_FALSE(queue.KeyWaiting());
}

// The queue must stay usable after a clear: "b" comes out first, with no leftover before it.
TEST(KeyQueue, ClearEmptiesIt) {
    KeyQueue queue;
    queue.Push("a");
    queue.Push(kLeft);
    queue.Clear();
    EXPECT_FALSE(queue.KeyWaiting());
    EXPECT_EQ(queue.ReadKey(), "");
    queue.Push("b");
    EXPECT_EQ(queue.ReadKey(), "b");
}

struct NameCase {
    const char* name;
    std::string code;
};

// The braces list single chars, so the zero byte is kept; the cast is needed because an int would
// narrow there.
std::string Scan(int n) {
    return std::string{'\0', static_cast<char>(n)};
}

// Numbers after "byte:" and "scan:" are decimal and may have leading zeros: "byte:007" is the
// single byte 7.
TEST(KeyNames, NamesGiveThePcKeyCodes) {
    const NameCase cases[] = {
        {"esc", "\x1B"},
        {"enter", "\r"},
        {"space", " "},
        {"tab", "\t"},
        {"backspace", "\b"},
        {"left", Scan(75)},
        {"right", Scan(77)},
        {"up", Scan(72)},
        {"down", Scan(80)},
        {"home", Scan(71)},
        {"end", Scan(79)},
        {"pgup", Scan(73)},
        {"pgdn", Scan(81)},
        {"insert", Scan(82)},
        {"delete", Scan(83)},
        {"f1", Scan(59)},
        {"f10", Scan(68)},
        {"f11", Scan(133)},
        {"f12", Scan(134)},
        {"a", "a"},
        {"K", "K"},
        {"~", "~"},
        {"!", "!"},
        {"byte:0", std::string(1, '\0')},
        {"byte:27", "\x1B"},
        {"byte:255", "\xFF"},
        {"scan:0", Scan(0)},
        {"scan:77", kRight},
        {"scan:255", Scan(255)},
        {"byte:007", "\a"},
    };
    for (const NameCase& c : cases) {
        const auto code = KeyCodeFromName(c.name);
        ASSERT_TRUE(code.has_value()) << c.name;
        EXPECT_EQ(*code, c.code) << c.name;
    }
    // F1 to F10 run on from 59 to 68; F11 and F12 break the run at 133 and 134, so only the table
    // covers them.
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(KeyCodeFromName("f" + std::to_string(n)), Scan(58 + n)) << n;
    }
}

// Refused are numbers above 255, missing digits, signs, blanks, trailing characters and bare bytes
// outside printable ASCII.
TEST(KeyNames, UnknownNamesAreRefused) {
    for (const char* name : {"", "escape", "f13", "f0", "byte:256", "byte:", "byte:-1", "byte:1x",
                             "scan:1000", "scan:", "byte: 1", " ", "\x7F", "\xC8", "ab", "left2"}) {
        EXPECT_FALSE(KeyCodeFromName(name).has_value()) << '"' << name << '"';
    }
}

TEST(KeyNames, EveryCodeHasANameThatGivesItBack) {
    for (int n = 0; n < 256; ++n) {
        for (const std::string& code : {std::string(1, static_cast<char>(n)), Scan(n)}) {
            const std::string name = KeyNameFromCode(code);
            // The name must survive a demo line: no blank, no comment sign.
            EXPECT_EQ(name.find_first_of(" \t#"), std::string::npos) << name;
            // An empty optional compares unequal to any string, so a name that is not understood
            // fails here without being dereferenced.
            EXPECT_EQ(KeyCodeFromName(name), code) << name;
        }
    }
}

// A code without a symbolic name falls back to its number, and so does "#", which would start a
// comment.
TEST(KeyNames, WriterUsesTheSymbolicNames) {
    EXPECT_EQ(KeyNameFromCode(kRight), "right");
    EXPECT_EQ(KeyNameFromCode(kLeft), "left");
    EXPECT_EQ(KeyNameFromCode("\x1B"), "esc");
    EXPECT_EQ(KeyNameFromCode(" "), "space");
    EXPECT_EQ(KeyNameFromCode("q"), "q");
    EXPECT_EQ(KeyNameFromCode("#"), "byte:35");
    EXPECT_EQ(KeyNameFromCode("\xE8"), "byte:232");
    EXPECT_EQ(KeyNameFromCode(Scan(30)), "scan:30");
}

}  // namespace
}  // namespace naj
