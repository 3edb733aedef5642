/*
 * Hands jobs from callers to a fixed set of threads, first in, first out. One mutex guards the
 * queue and the stop flag, and the destructor returns only once the queue is drained.
 */
#include "board/verify/work_queue.h"

namespace naj::board {

WorkQueue::WorkQueue(size_t workers, size_t queueLength) : queueLength_(queueLength) {
    for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkQueue::Offer(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (jobs_.size() >= queueLength_) return false;
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

void WorkQueue::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // The jobs still queued are done: each has a sender waiting for its answer.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run with the lock released, so other workers and Offer carry on. An exception that
        // escapes a job would end the program.
        job();
    }
}

}  // namespace naj::board
