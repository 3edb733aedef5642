// The verification workers: a fixed number of threads and a queue of bounded length, so that no
// number of senders can make the board take on more work than it can do; a full queue refuses
// at once and the sender is told to come back.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace naj::board {

class WorkQueue {
  public:
    WorkQueue(size_t workers, size_t queueLength);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues `job`; false, and `job` is dropped, when the queue is full.
    bool Offer(std::function<void()> job);
    size_t workers() const { return threads_.size(); }

  private:
    void Work();

    const size_t queueLength_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace naj::board
