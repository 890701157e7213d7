// The queue of segment results: claim, publish, await.
#include "segments/segment_queue.h"

#include <algorithm>

namespace nestcheck {

void SegmentQueue::make_ring() {
    if (!results_.empty()) return;
    std::vector<std::unique_ptr<SegmentResult>> results;
    for (std::uint64_t i = 0; i < RING; ++i) results.push_back(std::make_unique<SegmentResult>());
    std::lock_guard<std::mutex> lock(mutex_);
    results_ = std::move(results);
}

void SegmentQueue::open(std::uint64_t count, int allowed, std::uint64_t run_share) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        allowed_ = allowed;
        for (auto& r : results_) r->segment = NO_START;
        count_ = count;
        run_share_ = run_share;
        run_segment_ = 0;  // not the last input's: no slot may be claimed twice before the run reaches it
        next_claim_ = 0;
        skip_to(1);
        claiming_ = true;
    }
    work_ready_.notify_all();
}

// The next claim is the first segment from `segment` on that is not left to the run.
void SegmentQueue::skip_to(std::uint64_t segment) {
    next_claim_ = std::max(next_claim_, segment);
    if (left_to_run(next_claim_)) ++next_claim_;
}

void SegmentQueue::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    claiming_ = false;
}

void SegmentQueue::resume(std::uint64_t from) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        skip_to(from);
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

const SegmentResult* SegmentQueue::await(std::uint64_t segment) {
    SegmentResult& r = *results_[segment % RING];
    std::unique_lock<std::mutex> lock(mutex_);
    if (r.segment != segment) {  // left to the run, passed over by a pause, or the workers are behind
        skip_to(segment + 1);      // the run checks it; they go on after it
        return nullptr;
    }
    work_done_.wait(lock, [&] { return r.segment == segment && !r.busy; });
    return &r;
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
    const std::uint64_t segment = next_claim_;
    skip_to(segment + 1);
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
