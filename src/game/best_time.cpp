// The best time: four bytes in NAJ.CAS, minutes and tenths as little-endian 16-bit integers,
// shown in the panel on the left and replaced, with a beep, by a longer game; never by a shorter
// one, even where another copy of the game saved a longer time meanwhile.
#include "game/game.h"
#include "runtime/format.h"
#include "runtime/numeric.h"
#include "runtime/record_file.h"

namespace naj {

namespace {

constexpr int kMinutesField = 1;
constexpr int kTenthsField = 2;
constexpr int kFieldLength = 2;  // a 16-bit integer

void OpenBestTime(Platform& p) {
    p.OpenRecordFile(kRecordFileName, kBestTimeRecordLength);
    p.DefineFields({kFieldLength, kFieldLength});
}

// The records the file holds: whole ones only.
int32_t Records(Platform& p) {
    return p.FileLength() / kBestTimeRecordLength;
}

bool Longer(int minutes, int64_t tenths, int thanMinutes, int64_t thanTenths) {
    return minutes > thanMinutes || (minutes == thanMinutes && tenths > thanTenths);
}

// A time that another copy of the game kept from the file: the record in memory is as if it had
// been saved, as it would be in a replay of this session, and the file gets it now if it is this
// copy's and holds a shorter one.
void WriteUnsaved(Game& g) {
    if (!g.unsaved) return;
    Platform& p = g.p;
    const Game::Time t = *g.unsaved;
    const int64_t bestTenths = RoundHalfEven(static_cast<double>(g.s.bestSeconds) * 10);
    if (!Longer(t.minutes, t.tenths, g.s.bestMinutes, bestTenths)) {
        g.unsaved.reset();
        return;
    }
    g.s.bestMinutes = static_cast<int16_t>(t.minutes);
    g.s.bestSeconds = static_cast<float>(t.tenths) / 10.0f;
    p.SetField(kTenthsField, EncodeInt16(t.tenths));
    p.SetField(kMinutesField, EncodeInt16(t.minutes));
    p.WriteRecord(1);
    if (p.RecordWriteKept()) g.unsaved.reset();
}

}  // namespace

std::optional<BestTime> DecodeBestTime(std::string_view bytes) {
    if (bytes.size() < size_t{kBestTimeRecordLength}) return std::nullopt;
    return BestTime{DecodeInt16(bytes.substr(0, kFieldLength)),
                    DecodeInt16(bytes.substr(kFieldLength, kFieldLength))};
}

void LoadBestTime(Game& g) {
    Platform& p = g.p;
    OpenBestTime(p);
    if (Records(p) == 0) {
        g.s.bestMinutes = 0;
        g.s.bestSeconds = 0;
        p.SetField(kMinutesField, EncodeInt16(0));
        p.SetField(kTenthsField, EncodeInt16(0));
        p.WriteRecord(1);
    } else {
        p.ReadRecord(1);
        g.s.bestSeconds = static_cast<float>(DecodeInt16(p.Field(kTenthsField))) / 10.0f;
        g.s.bestMinutes = DecodeInt16(p.Field(kMinutesField));
    }
    WriteUnsaved(g);
    p.CloseRecordFile();
}

void ShowAndSaveBestTime(Game& g) {
    Platform& p = g.p;
    GameState& s = g.s;

    p.DrawLine(Point{20, 100}, Point{165, 202}, 1, LineForm::Box);
    p.DrawLine(Point{22, 102}, Point{163, 200}, 1, LineForm::Box);
    p.FloodFill(21, 101, 1);
    p.DrawLine(Point{20, 153}, Point{165, 252}, 1, LineForm::Box);
    p.DrawLine(Point{22, 155}, Point{163, 250}, 1, LineForm::Box);
    p.FloodFill(21, 251, 1);
    p.FloodFill(25, 154, 1);

    const double best = s.bestSeconds;
    const std::string value =
        FormatNumber("##:", s.bestMinutes) + FormatNumber(best < 10 ? "0#.#" : "##.#", best);
    int16_t labelX = 38;
    g.Text("NAJ ^AS", labelX, 109, 4, 32);
    int16_t valueX = 32;
    g.Text(value, valueX, 155, 0, 32);

    // Both times carry one decimal; they are compared in whole tenths, because the best time's
    // single-precision seconds can lie a hair below the same time on the clock (0.7 is stored
    // as 0.69999999), which would make an equal time a new best time.
    const int tenths = static_cast<int>(RoundHalfEven(s.clockSeconds * 10));
    const int64_t bestTenths = RoundHalfEven(static_cast<double>(s.bestSeconds) * 10);
    const bool longer = Longer(s.clockMinutes, tenths, s.bestMinutes, bestTenths);
    if (!longer) return;
    OpenBestTime(p);
    // Another copy of the game may have saved a longer time since this one read the file: the
    // file keeps the longer. It is this copy's alone from the open to the close, so what is read
    // here is what the write would replace. This game's screens are as it saw them.
    // Held by another copy for too long, the file keeps what it has, and this copy keeps the time
    // for its next open; the game goes on as after any record, beep and all. A time kept from
    // before is shorter than this one, which beats the record in memory.
    bool keptLonger = false;
    if (Records(p) > 0) {
        p.ReadRecord(1);
        const auto stored = DecodeBestTime(p.Field(kMinutesField) + p.Field(kTenthsField));
        keptLonger = stored > BestTime{s.clockMinutes, tenths};
    }
    g.unsaved.reset();
    if (!keptLonger) {
        p.SetField(kTenthsField, EncodeInt16(tenths));
        p.SetField(kMinutesField, EncodeInt16(s.clockMinutes));
        p.WriteRecord(1);
        if (!p.RecordWriteKept()) g.unsaved = Game::Time{s.clockMinutes, tenths};
    }
    p.CloseRecordFile();
    if (g.observer) g.observer->RecordSaved(g.p.ticksSinceStart(), s.clockMinutes, tenths);
    p.Beep();
}

}  // namespace naj
