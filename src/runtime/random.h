// The random numbers of the game, seeded from the time of day at start-up.
#pragma once

#include <cstdint>

namespace naj {

// The 32-bit linear congruential generator.
class RandomGenerator {
  public:
    // The state becomes the bit pattern of the seed as a single-precision number.
    void Randomize(double seed);
    // S = S * 134775813 + 1 (mod 2^32); returns (S div 2) / 2^31.
    double Random();
    uint32_t state() const { return state_; }

  private:
    uint32_t state_ = 0;
};

}  // namespace naj
