/*
 * Offers the core's volume, frame pacing and daily-run settings to a libretro frontend and reads
 * the player's choices back. DeclareOptions hands over static tables in English and, if wanted,
 * Slovenian, falling back to a plain English list for older frontends. ReadOptions later asks for
 * each key and turns the text it gets into CoreOptions. The two sides meet in the keys and value
 * strings, which have to agree across both languages, the plain list and the reader.
 */
#include "app/core_options.h"

#include <cstdlib>
#include <string>

namespace naj::libretro {

namespace {

// Category keys: each option names one of these, and both category tables must define it.
constexpr char kSound[] = "sound";
constexpr char kFrames[] = "frames";
constexpr char kGame[] = "game";
// Values the frontend hands back and ReadOptions compares with. kVariables spells them out again
// in its strings, so a change here must be made there too.
constexpr char kSixty[] = "60";
constexpr char kFourATick[] = "4-a-tick";
constexpr char kOff[] = "off";
constexpr char kOn[] = "on";

// Each pair is a value and its label. The value keeps the form "90%" in both languages, because
// ReadOptions parses it; only the label goes through `percent`. The null pair ends the list.
#define NAJCAS_VOLUMES(percent)                                                     \
    {                                                                               \
        {"100%", percent("100")}, {"90%", percent("90")}, {"80%", percent("80")},   \
            {"70%", percent("70")}, {"60%", percent("60")}, {"50%", percent("50")}, \
            {"40%", percent("40")}, {"30%", percent("30")}, {"20%", percent("20")}, \
            {"10%", percent("10")}, {"0%", percent("0")}, {                         \
            nullptr, nullptr                                                        \
        }                                                                           \
    }
// Adjacent literals join, so "90" becomes the label "90%" in English and "90 %" in Slovenian.
#define NAJCAS_PERCENT(n) n "%"
#define NAJCAS_ODSTOTEK(n) n " %"

// Not const, as the libretro structure that points to these tables takes pointers to non-const.
// The all-null row marks the end, since no length is passed.
retro_core_option_v2_category kEnglishCategories[] = {
    {kSound, "Sound", "The game's speaker."},
    {kFrames, "Frames", "How the frontend's frames cut the game's time."},
    {kGame, "Game", "Which balls the game gives."},
    {nullptr, nullptr, nullptr},
};

// A null second name means there is no shorter one for use inside a category. On the pacing text:
// 72.83 / 4 is about 18.2 ticks a second, and 60 / 18.2 about 3.3 frames a tick, hence three or
// four by turns.
retro_core_option_v2_definition kEnglishOptions[] = {
    {kVolumeKey, "Volume", nullptr, "How loud the game's speaker sounds; at 0% it is silent.",
     nullptr, kSound, NAJCAS_VOLUMES(NAJCAS_PERCENT), "100%"},
    {kPacingKey,
     "Frame pacing",
     "Pacing",
     "60 frames a second suits a 60 Hz display, where each picture of the game lasts three or "
     "four frames by turns. Four frames a tick of the game's clock (72.83 Hz) shows every picture "
     "for the same time: smooth on a display of variable or high refresh (in RetroArch with Sync "
     "to Exact Content Framerate). Takes effect when the game is started again.",
     nullptr,
     kFrames,
     {{kSixty, "60 frames a second"},
      {kFourATick, "4 frames a tick (72.83 Hz)"},
      {nullptr, nullptr}},
     kSixty},
    {kDailyKey,
     "Today's run",
     nullptr,
     "The balls of a game follow from the time of day its clock starts at. Today's run starts "
     "the clock at the day's own start time (the same for everyone on that day, counted in UTC), "
     "so that every player meets the same balls, and then runs it in real time. Takes effect "
     "when the game is started again (Restart); a demo loaded as content keeps its own start.",
     nullptr,
     kGame,
     {{kOff, "Off"}, {kOn, "On"}, {nullptr, nullptr}},
     kOff},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

// Only the texts are translated; the keys must stay those of the English table.
retro_core_option_v2_category kSlovenianCategories[] = {
    {kSound, "Zvok", "Zvočnik igre."},
    {kFrames, "Sličice", "Kako sličice vmesnika delijo čas igre."},
    {kGame, "Igra", "Katere žoge da igra."},
    {nullptr, nullptr, nullptr},
};

// Keys, values and defaults must match kEnglishOptions row by row, or a choice made in one
// language would not be understood in the other.
retro_core_option_v2_definition kSlovenianOptions[] = {
    {kVolumeKey, "Glasnost", nullptr, "Kako glasno zveni zvočnik igre; pri 0 % je tiho.", nullptr,
     kSound, NAJCAS_VOLUMES(NAJCAS_ODSTOTEK), "100%"},
    {kPacingKey,
     "Hitrost sličic",
     "Hitrost",
     "60 sličic na sekundo ustreza zaslonu s 60 Hz, kjer vsaka slika igre traja izmenoma tri ali "
     "štiri sličice. Štiri sličice na takt ure igre (72,83 Hz) pokažejo vsako sliko enako dolgo: "
     "gladko na zaslonu s spremenljivo ali visoko osvežitvijo (v RetroArchu z usklajevanjem s "
     "točno hitrostjo vsebine). Velja, ko se igra znova začne.",
     nullptr,
     kFrames,
     {{kSixty, "60 sličic na sekundo"},
      {kFourATick, "4 sličice na takt ure (72,83 Hz)"},
      {nullptr, nullptr}},
     kSixty},
    {kDailyKey,
     "Današnja igra",
     nullptr,
     "Žoge igre sledijo iz ure dneva, ob kateri se začne njena ura. Današnja igra začne uro ob "
     "začetnem času dneva (enakem za vse tisti dan, po UTC), tako da vsak igralec sreča iste "
     "žoge, nato pa teče v resničnem času. Velja, ko se igra znova začne (ponovni zagon); "
     "posnetek, "
     "naložen kot vsebina, ohrani svoj začetek.",
     nullptr,
     kGame,
     {{kOff, "Izključeno"}, {kOn, "Vključeno"}, {nullptr, nullptr}},
     kOff},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

#undef NAJCAS_VOLUMES
#undef NAJCAS_PERCENT
#undef NAJCAS_ODSTOTEK

retro_core_options_v2 kEnglish = {kEnglishCategories, kEnglishOptions};
retro_core_options_v2 kSlovenian = {kSlovenianCategories, kSlovenianOptions};

// The first interface: "Description; default|other|...".
const retro_variable kVariables[] = {
    {kVolumeKey, "Volume; 100%|90%|80%|70%|60%|50%|40%|30%|20%|10%|0%"},
    {kPacingKey, "Frame pacing (60 frames a second, or 4 a tick: 72.83 Hz); 60|4-a-tick"},
    {kDailyKey, "Today's run (at the next restart); off|on"},
    {nullptr, nullptr},
};

// Nullopt when the frontend does not know the key or has no value for it. The text is copied, so
// the result does not depend on how long the frontend keeps its own string.
std::optional<std::string> Value(retro_environment_t environment, const char* key) {
    retro_variable variable{key, nullptr};
    if (!environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) || !variable.value)
        return std::nullopt;
    return std::string(variable.value);
}

}  // namespace

// The third character must end the language code: "sl", "sl_SI" and "sl.UTF-8" match, "slk" does
// not. An empty locale is fine, and locale[2] is read only when there are more than two
// characters.
bool IsSlovenian(std::string_view locale) {
    return locale.substr(0, 2) == "sl" &&
           (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

// Goes from the richest interface to the plainest and stops at the first one the frontend accepts.
void DeclareOptions(retro_environment_t environment, bool slovenian) {
    // A frontend that does not answer the question counts as version 0. Versions 0 and 1 both get
    // the plain list, which is in English whatever `slovenian` says.
    unsigned version = 0;
    if (!environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
    if (version >= 2) {
        // English is always given as the base; a null second table means there is no translation
        // to lay over it.
        retro_core_options_v2_intl both{&kEnglish, slovenian ? &kSlovenian : nullptr};
        if (environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, &both)) return;
        if (environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, slovenian ? &kSlovenian : &kEnglish))
            return;
    }
    // The callback takes a pointer to non-const void, so the const of the table has to be cast
    // away.
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(kVariables));
}

// Starts from the defaults of CoreOptions and changes a field only for a value it recognises, so a
// missing or unknown one leaves the default.
CoreOptions ReadOptions(retro_environment_t environment) {
    CoreOptions options;
    if (const auto volume = Value(environment, kVolumeKey)) {
        char* end = nullptr;
        // "70%" gives 70 with `end` at the '%'. Text without a leading number leaves `end` at the
        // start and is refused, as are "75%", not a step of ten, and a number too large for long,
        // which strtol clamps far above 100.
        const long percent = std::strtol(volume->c_str(), &end, 10);
        if (end != volume->c_str() && (*end == '%' || *end == '\0') && percent >= 0 &&
            percent <= 100 && percent % 10 == 0)
            options.volumePercent = static_cast<int>(percent);
    }
    // Only the choice that differs from the default is looked for; "60" needs no case of its own.
    if (const auto pacing = Value(environment, kPacingKey); pacing && *pacing == kFourATick)
        options.pacing = Pacing::FourATick;
    if (const auto daily = Value(environment, kDailyKey); daily && *daily == kOn)
        options.daily = true;
    return options;
}

}  // namespace naj::libretro
