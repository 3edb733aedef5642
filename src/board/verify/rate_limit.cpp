#include "board/verify/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace naj::board {

RateLimit::RateLimit(double perMinute, double burst, size_t addresses)
    : perMs_(perMinute / 60000.0), burst_(std::max(1.0, burst)), addresses_(addresses) {}

void RateLimit::Forget(int64_t nowMs) {
    // A bucket that has filled up again is the same as no bucket.
    const double fullAfterMs = burst_ / perMs_;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (static_cast<double>(nowMs - it->second.lastMs) >= fullAfterMs)
            it = buckets_.erase(it);
        else
            ++it;
    }
    // Still too many: all are forgotten, which only ever lets an address ask again early.
    if (buckets_.size() >= addresses_) buckets_.clear();
}

int64_t RateLimit::Take(const std::string& address, int64_t nowMs) {
    if (perMs_ <= 0) return 0;
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(address);
    if (it == buckets_.end()) {
        if (buckets_.size() >= addresses_) Forget(nowMs);
        it = buckets_.emplace(address, Bucket{burst_, nowMs}).first;
    }
    Bucket& b = it->second;
    if (nowMs > b.lastMs) {
        b.tokens = std::min(burst_, b.tokens + static_cast<double>(nowMs - b.lastMs) * perMs_);
        b.lastMs = nowMs;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil((1 - b.tokens) / perMs_ / 1000)));
}

}  // namespace naj::board
