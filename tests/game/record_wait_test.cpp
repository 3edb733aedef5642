// Another copy of the game holding NAJ.CAS never stops this one: the back end is asked to keep the
// window alive while the open waits, the player is told after a second, Esc, closing and the
// signals end the run as they do anywhere, and a wait that lasts too long is given up, the game
// playing on as it would have and the time it could not save kept for the next open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "game/run_game.h"
#include "support/run_program.h"

namespace naj {
namespace {

// The demo: a game started at tick 21 and never steered, hit after 0:02.0 (saved at the
// game-over screen), left with a key at tick 120, then the next title screen until tick 200.
Demo OneGame() {
    Demo demo;
    demo.startNanosSinceMidnight = TickEdgeNanos(900000);
    demo.keys = {{21, "t", 0}, {120, "t", 0}};
    demo.endTick = 200;
    return demo;
}

const std::string kZeroRecord(4, '\0');
const std::string kTwoSeconds("\x00\x00\x14\x00", 4);  // 0 minutes, 20 tenths

class WaitingBackend : public HeadlessBackend {
  public:
    explicit WaitingBackend(const Demo& demo) : HeadlessBackend(demo.startNanosSinceMidnight) {}
    std::vector<std::string> notices;  // as they changed, from the first call of each wait
    std::vector<std::string> notes;
    int waits = 0;                          // the calls of the wait that are not yet answered
    std::function<bool(int wait)> leaveAt;  // true: Esc at the wait numbered from 1
    std::function<void(const std::string&)> onNotice;
    std::function<void(const std::string& note)> onNote;
    bool closed = false;
    bool QuitRequested() override { return closed; }

    bool WaitForRecord(const std::string& notice, const ScreenSurface&) override {
        if (!inWait_) {
            inWait_ = true;
            ++waits;
            notices.push_back("(wait " + std::to_string(waits) + ")");
        }
        if (notices.back() != notice && !notice.empty()) {
            notices.push_back(notice);
            if (onNotice) onNotice(notice);
        }
        ::usleep(1000);
        return !(leaveAt && leaveAt(waits));
    }
    void RecordNote(const std::string& note) override {
        inWait_ = false;
        notes.push_back(note);
        if (onNote) onNote(note);
    }

  private:
    bool inWait_ = false;
};

struct Saves : GameObserver {
    int saved = 0;
    void RecordSaved(int64_t, int, int) override { ++saved; }
};

class Holder {
  public:
    explicit Holder(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~Holder() { Release(); }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

bool GaveUp(const std::string& note) {
    return note.rfind("gave up waiting for ", 0) == 0;
}

TEST(RecordWait, AnotherCopyHoldingTheRecordNeverStopsTheGame) {
    const Demo demo = OneGame();
    // The run as it goes with the file free.
    int64_t freeTicks = 0;
    {
        testing::ScratchDir dir;
        std::ofstream(dir.path() + "/NAJ.CAS", std::ios::binary) << kZeroRecord;
        WaitingBackend backend(demo);
        RunSetup setup;
        setup.recordPath = dir.path() + "/NAJ.CAS";
        setup.input = &demo;
        Saves saves;
        const RunOutcome out = RunGame(backend, setup, &saves);
        ASSERT_EQ(out.status, 0);
        freeTicks = out.ticks;
        EXPECT_EQ(saves.saved, 1);
        EXPECT_EQ(backend.waits, 0);
        EXPECT_EQ(testing::ReadFile(setup.recordPath), kTwoSeconds);
    }

    struct Case {
        const char* what;
        int leaveAtWait;  // Esc at this wait (1 at start, 2 at the save, 3 at the reload); 0 never
        int closeAtWait;  // the window closed at this wait; 0 never
        int releaseAtNote;  // the holder lets go at this note; 0 never
        bool endsAsFree;    // the run plays to the demo's end as it does with the file free
        std::string record;
        size_t giveUps;
        bool unsavedNote;
    };
    const Case cases[] = {
        {"held all along: every open gives up, the time is not saved and the player is told", 0, 0,
         0, true, kZeroRecord, 3, true},
        {"let go once the save gave up: the reload saves the kept time", 0, 0, 2, true, kTwoSeconds,
         2, false},
        {"Esc while waiting at the start", 1, 0, 0, false, kZeroRecord, 0, false},
        {"Esc while waiting at the save: the time is not saved, and the player is told", 2, 0, 0,
         false, kZeroRecord, 1, true},
        {"the window closed while waiting at the start", 0, 1, 0, false, kZeroRecord, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir dir;
        const std::string path = dir.path() + "/NAJ.CAS";
        std::ofstream(path, std::ios::binary) << kZeroRecord;
        Holder holder(path);
        WaitingBackend backend(demo);
        if (c.leaveAtWait) backend.leaveAt = [&](int wait) { return wait == c.leaveAtWait; };
        if (c.closeAtWait) {
            backend.leaveAt = [&](int wait) {
                if (wait == c.closeAtWait) backend.closed = true;
                return false;  // not Esc: the platform sees the window closed at its next look
            };
        }
        int notes = 0;
        backend.onNote = [&](const std::string&) {
            if (++notes == c.releaseAtNote) holder.Release();
        };
        RunSetup setup;
        setup.recordPath = path;
        setup.input = &demo;
        setup.longestRecordWait = 50000000;  // 50 ms
        Saves saves;
        const RunOutcome out = RunGame(backend, setup, &saves);
        EXPECT_EQ(out.status, 0);
        if (c.endsAsFree) {
            EXPECT_EQ(out.ticks, freeTicks);
            EXPECT_EQ(saves.saved, 1);  // the record game beeps and is traced as ever
        } else {
            EXPECT_LT(out.ticks, 120);  // ended in its next wait, before the demo's next key
        }
        EXPECT_EQ(testing::ReadFile(path), c.record);
        size_t giveUps = 0;
        bool unsaved = false;
        for (const std::string& n : backend.notes) {
            giveUps += GaveUp(n);
            if (n == "the best time 0:02.0 was not saved: " + path +
                         " was held by another copy of the game") {
                unsaved = true;
            }
        }
        EXPECT_EQ(giveUps, c.giveUps);
        EXPECT_EQ(unsaved, c.unsavedNote);
    }
}

// For the first second the wait passes unseen; then the player is told why the game stands,
// and the notice goes when the file is free.
TEST(RecordWait, ThePlayerIsToldAfterASecond) {
    const Demo demo = OneGame();
    testing::ScratchDir dir;
    const std::string path = dir.path() + "/NAJ.CAS";
    std::ofstream(path, std::ios::binary) << kZeroRecord;
    Holder holder(path);
    WaitingBackend backend(demo);
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration toldAfter{};
    backend.onNotice = [&](const std::string&) {
        toldAfter = std::chrono::steady_clock::now() - start;
        holder.Release();
    };
    RunSetup setup;
    setup.recordPath = path;
    setup.input = &demo;
    const RunOutcome out = RunGame(backend, setup);
    EXPECT_EQ(out.status, 0);
    EXPECT_GE(toldAfter, std::chrono::seconds(1));
    EXPECT_EQ(backend.notices,
              (std::vector<std::string>{
                  "(wait 1)", "waiting for " + path + ", held by another copy of the game"}));
    EXPECT_EQ(backend.notes, std::vector<std::string>{""});
    EXPECT_EQ(testing::ReadFile(path), kTwoSeconds);
}

}  // namespace
}  // namespace naj
