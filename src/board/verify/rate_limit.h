// How often one address may ask: a bucket of tokens for each address, filled at a steady rate
// up to its size; a request takes a token, and one that finds none is refused with the seconds
// until the next. The buckets of addresses not heard from for a while are forgotten, and their
// number is bounded.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace naj::board {

class RateLimit {
  public:
    // `perMinute` 0: no limit.
    RateLimit(double perMinute, double burst, size_t addresses = 100000);
    // 0 when `address` may go ahead at `nowMs` (and a token is taken), else the whole seconds
    // to wait.
    int64_t Take(const std::string& address, int64_t nowMs);

  private:
    struct Bucket {
        double tokens;
        int64_t lastMs;
    };
    void Forget(int64_t nowMs);

    const double perMs_;
    const double burst_;
    const size_t addresses_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace naj::board
