// The best time: four bytes in NAJ.CAS, minutes and tenths as little-endian 16-bit integers,
// shown in the panel on the left and replaced, with a beep, by a longer game; never by a shorter
// one, even where another copy of the game saved a longer time meanwhile.
#include "game/game.h"
#include "platform/format.h"
#include "platform/numeric.h"

namespace naj {

namespace {

constexpr const char* kRecordFile = "NAJ.CAS";
constexpr int kMinutesField = 1;
constexpr int kTenthsField = 2;

void OpenBestTime(Platform& p) {
    p.OpenRecordFile(kRecordFile, 4);
    p.DefineFields({2, 2});
}

}  // namespace

void LoadBestTime(Game& g) {
    Platform& p = g.p;
    OpenBestTime(p);
    const int32_t records = p.FileLength() / 4;
    if (records == 0) {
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

    // Both times carry one decimal; they are compared in whole tenths, because the record's
    // single-precision seconds can lie a hair below the same time on the clock (0.7 is stored
    // as 0.69999999), which would make an equal time a record.
    const int tenths = static_cast<int>(RoundHalfEven(s.clockSeconds * 10));
    const int64_t bestTenths = RoundHalfEven(static_cast<double>(s.bestSeconds) * 10);
    const bool longer =
        s.clockMinutes > s.bestMinutes || (s.clockMinutes == s.bestMinutes && tenths > bestTenths);
    if (!longer) return;
    OpenBestTime(p);
    // Another copy of the game may have saved a longer time since this one read the file: the
    // file keeps the longer. It is this copy's alone from the open to the close, so what is read
    // here is what the write would replace. This game's screens are as it saw them.
    bool keptLonger = false;
    if (p.FileLength() / 4 > 0) {
        p.ReadRecord(1);
        const int storedMinutes = DecodeInt16(p.Field(kMinutesField));
        const int storedTenths = DecodeInt16(p.Field(kTenthsField));
        keptLonger = storedMinutes > s.clockMinutes ||
                     (storedMinutes == s.clockMinutes && storedTenths > tenths);
    }
    if (!keptLonger) {
        p.SetField(kTenthsField, EncodeInt16(tenths));
        p.SetField(kMinutesField, EncodeInt16(s.clockMinutes));
        p.WriteRecord(1);
    }
    p.CloseRecordFile();
    if (g.observer) g.observer->RecordSaved(g.p.ticksSinceStart(), s.clockMinutes, tenths);
    p.Beep();
}

}  // namespace naj
