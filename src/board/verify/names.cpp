/*
 * Turns the raw bytes of a name into the form shown and the form compared, or throws Refused with
 * the reason. The order matters: the byte limit comes before decoding, normalising before trimming
 * and counting, and folding last, on text already accepted. Keys need no Unicode and are checked
 * byte by byte.
 */
#include "board/verify/names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <vector>

#include "board/verify/verify.h"

namespace naj::board {

namespace {

// A name longer than this is refused before any Unicode work is done on it.
constexpr size_t kLongestNameBytes = 1024;

// UTF-8 never decodes to more UTF-16 units than it has bytes, so one unit a byte is enough, and
// the extra one keeps the buffer from being empty.
icu::UnicodeString FromUtf8(std::string_view utf8) {
    // Decoded strictly: an ill-formed byte is an error, not a replacement character.
    std::vector<UChar> units(utf8.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), U_SENTINEL, nullptr, &status);
    if (U_FAILURE(status)) throw Refused("the name is not UTF-8 text");
    return icu::UnicodeString(units.data(), length);
}

icu::UnicodeString Nfc(const icu::UnicodeString& s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation is not available");
    icu::UnicodeString out = nfc->normalize(s, status);
    if (U_FAILURE(status)) throw Refused("the name cannot be normalised");
    return out;
}

bool IsLetter(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
}

bool IsMark(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

}  // namespace

Name CheckName(std::string_view utf8) {
    if (utf8.size() > kLongestNameBytes)
        throw Refused("the name is longer than " + std::to_string(kLongestName) + " characters");
    // Composing first lets "e" followed by a combining acute count as one character against the
    // limit.
    icu::UnicodeString s = Nfc(FromUtf8(utf8));
    // Trimmed of white space of every kind at both ends.
    int32_t begin = 0, end = s.length();
    while (begin < end && u_isUWhiteSpace(s.char32At(begin))) begin = s.moveIndex32(begin, 1);
    // `end` lies one past the last character, so the test steps back a whole code point, never
    // into half a surrogate pair.
    while (end > begin && u_isUWhiteSpace(s.char32At(s.moveIndex32(end, -1))))
        end = s.moveIndex32(end, -1);
    s = icu::UnicodeString(s, begin, end - begin);

    const int32_t count = s.countChar32();
    if (count == 0) throw Refused("the name is empty");
    if (count > kLongestName)
        throw Refused("the name is longer than " + std::to_string(kLongestName) + " characters");
    bool afterLetter = false;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        const UChar32 c = s.char32At(i);
        const bool letter = IsLetter(c);
        const bool ok = letter || (IsMark(c) && afterLetter) ||
                        u_charType(c) == U_DECIMAL_DIGIT_NUMBER || c == ' ' || c == '-' ||
                        c == '_' || c == '.' || c == '\'';
        // The position reported counts code points from 1 in the trimmed, normalised text, which
        // may differ from what was typed.
        if (!ok)
            throw Refused("the name may hold only letters, digits, spaces and - _ . ' (character " +
                          std::to_string(s.countChar32(0, i) + 1) + " is none of them)");
        // Stays true through a run of marks, so one letter may carry several; a digit or a space
        // clears it, and a mark after that is refused.
        afterLetter = letter || (afterLetter && IsMark(c));
    }
    Name out;
    s.toUTF8String(out.shown);
    icu::UnicodeString folded = s;
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can undo the composed form, so the key is normalised again. Full folding makes
    // "Straße" and "STRASSE" the same key, "strasse".
    Nfc(folded).toUTF8String(out.key);
    return out;
}

void CheckKey(std::string_view key) {
    if (key.size() < kShortestKey || key.size() > kLongestKey)
        throw Refused("the key must be " + std::to_string(kShortestKey) + " to " +
                      std::to_string(kLongestKey) + " characters long");
    for (unsigned char c : key)
        if (c < 0x21 || c > 0x7e)
            throw Refused("the key may hold only printable ASCII characters (! to ~)");
}

}  // namespace naj::board
