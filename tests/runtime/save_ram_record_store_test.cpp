// The core's record file kept in the frontend's save RAM: every time the game saves reaches it, but
// a shorter time than the one it holds never replaces it, in the order the game judges a best time
// by (the minutes first), and a file made empty at its start never clears it.
#include "runtime/save_ram_record_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "game/game.h"
#include "runtime/record_file.h"

namespace naj {
namespace {

std::string Record(int minutes, int tenths) {
    return EncodeInt16(minutes) + EncodeInt16(tenths);
}

bool KeepsLonger(std::string_view kept, std::string_view bytes) {
    return DecodeBestTime(bytes) < DecodeBestTime(kept);
}

TEST(SaveRamRecordStore, KeepsTheLongerBestTimeInTheGamesOrder) {
    const struct {
        const char* name;
        std::string ram;    // before
        std::string saved;  // the record file's bytes the game writes
        std::string after;
    } cases[] = {
        {"none kept yet", Record(0, 0), Record(0, 76), Record(0, 76)},
        {"a shorter game", Record(0, 200), Record(0, 76), Record(0, 200)},
        {"an equal game", Record(0, 76), Record(0, 76), Record(0, 76)},
        {"a minute beats its seconds", Record(1, 599), Record(2, 0), Record(2, 0)},
        {"seconds never beat a minute", Record(2, 0), Record(1, 599), Record(2, 0)},
        // A file's tenths may stand for more than a minute; its minutes still decide.
        {"a tenths field past a minute", Record(0, 700), Record(1, 0), Record(1, 0)},
        {"a longer file is cut to the save RAM", Record(0, 0), Record(3, 5) + "xyz", Record(3, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 4> ram{};
        ASSERT_EQ(c.ram.size(), ram.size());
        std::memcpy(ram.data(), c.ram.data(), ram.size());
        SaveRamRecordStore store(c.ram, ram, KeepsLonger);
        store.Open(kRecordFileName);
        store.Write(0, reinterpret_cast<const unsigned char*>(c.saved.data()), c.saved.size());
        store.Close();
        EXPECT_EQ(std::string(ram.begin(), ram.end()), c.after);
    }
}

TEST(SaveRamRecordStore, AFileMadeAtTheStartLeavesTheSaveRamAsItWas) {
    std::array<uint8_t, 4> ram{};
    const std::string kept = Record(0, 200);
    std::memcpy(ram.data(), kept.data(), ram.size());
    // The session starts without a file (the save RAM of a state loaded from long ago): the
    // game's open makes an empty one.
    SaveRamRecordStore store(std::nullopt, ram, KeepsLonger);
    RecordFile file(&store);
    file.OpenRecordFile(kRecordFileName, 4);
    file.CloseRecordFile();
    EXPECT_EQ(std::string(ram.begin(), ram.end()), kept);
}

}  // namespace
}  // namespace naj
