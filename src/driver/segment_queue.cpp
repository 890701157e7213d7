// The queue of segment results: claim, publish, await.
#include "driver/segment_queue.h"

namespace nestcheck {

void SegmentQueue::make_ring() {
    if (!results_.empty()) return;
    std::vector<std::unique_ptr<SegmentResult>> results;
    for (std::uint64_t i = 0; i < RING; ++i) results.push_back(std::make_unique<SegmentResult>());
    std::lock_guard<std::mutex> lock(mutex_);
    results_ = std::move(results);
}

void SegmentQueue::open(std::uint64_t count, int allowed) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        allowed_ = allowed;
        for (auto& r : results_) r->segment = NO_START;
        count_ = count;
        next_claim_ = 1;
        claiming_ = true;
    }
    work_ready_.notify_all();
}

void SegmentQueue::close() {
    std::unique_lock<std::mutex> lock(mutex_);
    claiming_ = false;
    work_done_.wait(lock, [&] { return busy_ == 0; });
}

void SegmentQueue::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
}

void SegmentQueue::run_reached(std::uint64_t segment) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        run_segment_ = segment - 1;
        wake = claiming_;
    }
    if (wake) work_ready_.notify_all();
}

const SegmentResult& SegmentQueue::await(std::uint64_t segment) {
    SegmentResult& r = *results_[segment % RING];
    std::unique_lock<std::mutex> lock(mutex_);
    work_done_.wait(lock, [&] { return r.segment == segment && !r.busy; });
    return r;
}

// A slot is free once the run is past its segment and no worker is still checking that
// segment (the run does not wait for one it has no use for).
bool SegmentQueue::claimable() const {
    return claiming_ && busy_ < allowed_ && next_claim_ < count_ && next_claim_ < run_segment_ + RING &&
           !results_[next_claim_ % RING]->busy;
}

SegmentResult* SegmentQueue::claim() {
    std::unique_lock<std::mutex> lock(mutex_);
    work_ready_.wait(lock, [&] { return stopping_ || claimable(); });
    if (stopping_) return nullptr;
    const std::uint64_t segment = next_claim_++;
    SegmentResult& r = *results_[segment % RING];
    r.segment = segment;
    r.busy = true;
    ++busy_;
    return &r;
}

void SegmentQueue::publish(SegmentResult& result) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --busy_;
        result.busy = false;
    }
    work_done_.notify_all();
    work_ready_.notify_one();  // a worker held back by the number allowed may go on
}

}  // namespace nestcheck
