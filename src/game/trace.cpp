/*
 * Turns the game's callbacks into JSON lines on a stdio stream and, separately, into one summary
 * line per finished game. Lines are built whole and handed to Put, which notes the errno of a
 * failure; after that writing() is false and no more lines are made, while the counters and
 * summaries go on. A summary is begun by GameOverShown, may gain a mark from RecordSaved, and is
 * delivered by the next TitleShown or by Ended, which therefore has to be the last call.
 */
#include "game/trace.h"

#include <cerrno>
#include <charconv>

namespace naj {

std::string JsonText(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
    }
    out += '"';
    return out;
}

namespace {

// Starts with the comma, so it may only follow a member already on the line. The name goes in
// unescaped.
void AddInt(std::string& line, const char* name, int64_t value) {
    line += ",\"";
    line += name;
    line += "\":";
    line += std::to_string(value);
}

void AddNumber(std::string& line, const char* name, double value) {
    char buf[32];
    // to_chars writes the shortest digits that read back as the same double and ignores the
    // locale, so the decimal sign is always a point.
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    line += ",\"";
    line += name;
    line += "\":";
    line.append(buf, result.ptr);
}

void AddText(std::string& line, const char* name, std::string_view value) {
    line += ",\"";
    line += name;
    line += "\":";
    line += JsonText(value);
}

const char* ResultName(FrameResult r) {
    switch (r) {
        case FrameResult::Continue:
            return "Continue";
        case FrameResult::Hit:
            return "Hit";
        case FrameResult::Quit:
            return "Quit";
    }
    // A value that no case names still gives a text, so the line stays complete.
    return "?";
}

}  // namespace

TraceWriter::TraceWriter(std::FILE* out, std::function<void(const std::string&)> summary)
    : out_(out), summary_(std::move(summary)) {
    line_.reserve(512);
}

void TraceWriter::Put(const std::string& line) {
    // fputs need not set errno, so an old value is cleared and EIO stands in. The result must not
    // be 0, since writing() takes 0 to mean no failure.
    errno = 0;
    if (std::fputs(line.c_str(), out_) == EOF) writeError_ = errno != 0 ? errno : EIO;
}

void TraceWriter::Event(int64_t tick, const char* name, const std::string& extra) {
    if (!writing()) return;
    line_ = "{\"tick\":" + std::to_string(tick) + ",\"event\":\"" + name + "\"" + extra + "}\n";
    Put(line_);
}

void TraceWriter::FlushSummary() {
    // Empty means no game has ended since the last flush, so calling this again does nothing.
    if (pendingSummary_.empty()) return;
    if (savedInGameOver_) pendingSummary_ += " new best time";
    if (summary_) summary_(pendingSummary_);
    pendingSummary_.clear();
    savedInGameOver_ = false;
}

void TraceWriter::TitleShown(int64_t tick, const GameState&) {
    inGameOver_ = false;
    FlushSummary();
    Event(tick, "title");
}

void TraceWriter::PlayStarted(int64_t tick, const GameState&) {
    Event(tick, "play");
}

void TraceWriter::FrameDone(int64_t tick, const GameState& s, FrameResult result) {
    // Counted before the check for a trace: the timedemo and the summary need both values even
    // when no trace is written.
    ++frames_;
    lastFrameLevel_ = s.level;
    if (!writing()) return;
    line_ = "{\"tick\":";
    line_ += std::to_string(tick);
    line_ += ",\"result\":\"";
    line_ += ResultName(result);
    line_ += '"';
    AddInt(line_, "level", s.level);
    AddInt(line_, "fallSpeed", s.fallSpeed);
    AddInt(line_, "levelLength", s.levelLength);
    AddInt(line_, "levelTicks", s.levelTicks);
    AddInt(line_, "ballX", s.ballX);
    AddInt(line_, "ballY", s.ballY);
    AddInt(line_, "nextBallY", s.nextBallY);
    AddInt(line_, "ballKind", s.ballKind);
    AddInt(line_, "gridOffset", s.gridOffset);
    AddInt(line_, "gridStep", s.gridStep);
    AddInt(line_, "faceX", s.faceX);
    AddInt(line_, "faceVelocity", s.faceVelocity);
    AddInt(line_, "faceLook", s.faceLook);
    AddInt(line_, "clockMinutes", s.clockMinutes);
    AddNumber(line_, "clockSeconds", s.clockSeconds);
    AddText(line_, "secondsText", s.secondsText);
    AddText(line_, "keyText", s.keyText);
    line_ += "}\n";
    Put(line_);
}

void TraceWriter::GameOverShown(int64_t tick, const GameState& s, int hitX, int hitY) {
    ++games_;
    // The summary is held back from here, because a save that follows while the game-over screen
    // is up still adds to it.
    inGameOver_ = true;
    savedInGameOver_ = false;
    std::string clock = std::to_string(s.clockMinutes) + ":" + s.secondsText;
    // The level the last frame showed: a period that ends while the hit sound waits for its
    // clock edge still counts before the event is switched off, but no frame shows it.
    pendingSummary_ = "game " + std::to_string(games_) + ": " + clock + " level " +
                      std::to_string(lastFrameLevel_);
    std::string extra;
    AddInt(extra, "hitX", hitX);
    AddInt(extra, "hitY", hitY);
    Event(tick, "gameover", extra);
}

void TraceWriter::RecordSaved(int64_t tick, int minutes, int tenths) {
    // A save at another moment is traced but does not mark a game's summary.
    if (inGameOver_) savedInGameOver_ = true;
    std::string extra;
    AddInt(extra, "minutes", minutes);
    AddInt(extra, "tenths", tenths);
    Event(tick, "saved", extra);
}

void TraceWriter::Ended(int64_t tick) {
    // Comes before the check for a trace, so a run that ends on the game-over screen still
    // delivers its last game.
    FlushSummary();
    Event(tick, "end");
    if (!writing()) return;
    errno = 0;
    // Buffered lines may fail to reach the file only now; flushing here lets writeError() show it.
    if (std::fflush(out_) != 0) writeError_ = errno != 0 ? errno : EIO;
}

}  // namespace naj
