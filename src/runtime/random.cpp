#include "runtime/random.h"

#include <cstring>

namespace naj {

void RandomGenerator::Randomize(double seed) {
    // The seed's single-precision bits (memcpy rather than std::bit_cast, which not every
    // standard library that builds the game has yet).
    const float single = static_cast<float>(seed);
    std::memcpy(&state_, &single, sizeof state_);
}

double RandomGenerator::Random() {
    state_ = state_ * 134775813u + 1u;
    return static_cast<double>(state_ >> 1) / 2147483648.0;
}

}  // namespace naj
