// Note strings from anywhere, several in a row with the sound state carried between them as the
// game does (pieces split at byte 0). A bad string is refused with error 5; a good one gives tones
// that never sound or rest for a negative time, and leaves the state within its ranges.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "runtime/sound.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "fuzz_note_string: %s in \"%.*s\"\n", what, static_cast<int>(text.size()),
                 text.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    naj::SoundState state;
    std::vector<naj::Tone> tones;
    size_t p = 0;
    while (p <= input.size()) {
        size_t end = input.find('\0', p);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view text = input.substr(p, end - p);
        p = end + 1;
        tones.clear();
        try {
            naj::ParseNoteString(text, state, tones);
        } catch (const naj::PlatformError& e) {
            if (e.code() != naj::kIllegalCall) Fail("a refusal other than error 5", text);
            return 0;
        }
        for (const naj::Tone& t : tones) {
            if (t.soundTicks < 0 || t.silenceTicks < 0 || t.divisor < 0) {
                Fail("a tone of negative length or pitch", text);
            }
        }
        if (state.octave < 0 || state.octave > 6 || state.length < 1 || state.length > 64 ||
            state.tempo < 32 || state.tempo > 255) {
            Fail("the sound state left its ranges", text);
        }
    }
    return 0;
}
