// The results of the segments of one input, shared by the run's thread and the workers:
// a worker claims a segment, checks it and publishes its result; the run awaits the
// result of the segment it has reached. A ring of slots, so that workers run at most
// RING segments ahead of the run. One segment in every `run_share` is left to the run:
// a worker that took the segment right after the run's would finish it just as the run
// got there, so that with few workers the run would mostly wait; and a segment no worker
// has claimed when the run gets there is the run's too.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "segments/segment_start.h"
#include "segments/segment_state.h"

namespace nestcheck {

// What a worker found in one segment, for the run to take over.
struct SegmentResult {
    std::uint64_t segment = NO_START;  // which segment this is; NO_START: none yet
    bool busy = false;                 // a worker is checking it
    bool usable = false;               // checked exactly to the segment's end, nothing forced
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    SegmentEnd state;
};

class SegmentQueue {
public:
    // How far the workers may run ahead of the run, in segments.
    static constexpr std::uint64_t RING = 16;

    // Makes the ring of results, whole or not at all (it may run out of memory); once,
    // for the first input checked in segments: most runs have none.
    void make_ring();
    // Segments 1 to count - 1 of a new input may be claimed, by at most `allowed` workers
    // at once (the processors the run's budget lent to this input), but for every
    // run_share-th (0 leaves none); no result is left.
    void open(std::uint64_t count, int allowed, std::uint64_t run_share);
    // No more claims for this input; returns once no worker checks a segment of it.
    void close();
    // Wakes every worker waiting for a claim and lets none claim again.
    void stop();
    // No claims until resume; the segments claimed already are still checked.
    void hold();
    // Claims go on from segment `from` (or later).
    void resume(std::uint64_t from);

    // The run has reached `segment`: workers may claim up to RING segments past the one
    // before it, so that no result the run still needs is overwritten and the one it
    // needs next can always be claimed.
    void run_reached(std::uint64_t segment);
    // The result of `segment` once its check is done; null when the segment is the
    // run's to check: left to it, or not claimed yet (it is then no worker's).
    const SegmentResult* await(std::uint64_t segment);

    // A worker's next segment and the slot for its result, waiting until one may be
    // claimed; null once stopped.
    SegmentResult* claim();
    // The worker is done with the slot it claimed.
    void publish(SegmentResult& result);

private:
    bool claimable() const;
    bool left_to_run(std::uint64_t segment) const { return run_share_ != 0 && segment % run_share_ == 0; }
    void skip_to(std::uint64_t segment);

    std::vector<std::unique_ptr<SegmentResult>> results_;  // by segment, modulo RING
    std::uint64_t count_ = 0;
    bool claiming_ = false;         // workers may take segments of this input
    std::uint64_t next_claim_ = 0;  // the next segment a worker takes
    std::uint64_t run_share_ = 0;
    std::uint64_t run_segment_ = 0; // workers stay within a ring ahead of this segment
    int busy_ = 0;                  // workers checking a segment
    int allowed_ = 0;               // workers that may check at once
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
};

}  // namespace nestcheck
