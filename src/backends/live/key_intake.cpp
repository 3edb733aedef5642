/*
 * Keeps waiting key codes first in, first out; when full, the newcomer is dropped and the older
 * ones stay.
 */
#include "backends/live/key_intake.h"

#include <algorithm>

namespace naj {

void KeyIntake::Arrive(std::string code) {
    if (keys_.size() < kMaxKeys) keys_.push_back(std::move(code));
}

void KeyIntake::ArriveAll(std::vector<std::string>& codes) {
    for (std::string& code : codes) Arrive(std::move(code));
    codes.clear();
}

// Codes already in the caller's list stay ahead of these.
void KeyIntake::Take(std::vector<std::string>& codes) {
    for (std::string& code : keys_) codes.push_back(std::move(code));
    keys_.clear();
}

bool KeyIntake::Holds(const std::string& code) const {
    return std::find(keys_.begin(), keys_.end(), code) != keys_.end();
}

}  // namespace naj
