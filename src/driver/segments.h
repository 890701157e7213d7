// Large inputs checked in segments on several threads, with every byte of output
// written by the run's own thread, exactly as a check in one piece would write it.
//
// A segment starts at the line end after the first '}' alone on its line in its share of
// the input (a segment size's worth from a multiple of it). There the checker's state is most often that of a file's start:
// nothing open, in code, indentation 0. Workers check the segments ahead of the run, each
// from that state, reading the input at their own offsets. When the run reaches a
// segment's start in that state, it takes over the worker's result (lines counted,
// entries opened, counts) instead of checking the segment itself. In any other state,
// or where the worker's gate decisions could differ from the run's, the run checks the
// segment itself. Inputs without random access are checked in one piece.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/checker.h"

namespace nestcheck {

struct SegmentWorker;
struct SegmentResult;

class SegmentRunner : public Source {
public:
    SegmentRunner(const Checker& k, int workers, std::size_t segment_bytes);
    ~SegmentRunner() override;
    SegmentRunner(const SegmentRunner&) = delete;
    SegmentRunner& operator=(const SegmentRunner&) = delete;

    // Starts a new input read from inner. Returns what the reader is to read (the runner,
    // which reads inner at offsets where it can, in segments where they pay).
    Source* start_input(Source& inner, const Options& options, const std::string* file_name);
    // Stops the workers' use of the input; before the input goes away.
    void finish_input();

    // The run's blocks, each within one segment.
    int next_block(const unsigned char*& data, std::size_t& size) override;
    // Called by the main loop at the end of a block, with nothing pending: takes over the
    // results of the segments that start here, as long as k is in the state they started from.
    void take_over(Checker& k);

private:
    void begin_segments();
    int deliver(long got, const unsigned char*& data, std::size_t& size);
    std::uint64_t segment_start(std::uint64_t segment);
    void find_stop(std::uint64_t from);
    bool start_workers();
    void work(SegmentWorker& w);
    void check_segment(SegmentWorker& w, std::uint64_t segment, SegmentResult& result);

    const Checker& run_;
    const int worker_count_;
    const std::size_t segment_bytes_;

    // The run's reading, kept by the run's thread. The workers read inner_ and
    // segment_count_ too, which are written only while no worker may claim a segment.
    enum class Reading { FIRST_BLOCK, IN_ORDER, AT_OFFSETS };
    Reading reading_ = Reading::IN_ORDER;
    bool active_ = false;  // this input is checked in segments
    Source* inner_ = nullptr;
    std::uint64_t segment_count_ = 0;
    std::uint64_t next_ = 0;     // the next segment with a start
    std::uint64_t offset_ = 0;   // of the run's next block
    std::uint64_t stop_ = 0;     // where the run's segment ends: the start of next_
    std::unique_ptr<unsigned char[]> block_;
    std::unique_ptr<unsigned char[]> scan_;

    // Shared with the workers, under the mutex. Options and name are written only while
    // no worker checks a segment.
    Options options_;
    const std::string* file_name_ = nullptr;
    bool claiming_ = false;         // workers may take segments of this input
    std::uint64_t next_claim_ = 0;  // the next segment a worker takes
    std::uint64_t run_segment_ = 0; // workers stay within a ring ahead of this segment
    int busy_ = 0;                  // workers checking a segment
    bool stopping_ = false;
    std::vector<std::unique_ptr<SegmentResult>> results_;  // a ring, by segment
    std::vector<std::unique_ptr<SegmentWorker>> workers_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
};

// A runner when this run may check in segments: fast paths, no -v, and a spare
// processor (or workers asked for). Null otherwise.
std::unique_ptr<SegmentRunner> make_segment_runner(const Checker& k);

// The main loop's test at the end of a block, with nothing pending: false when the
// loop is to stop there (a worker's segment is done).
bool go_on_at_block_end(Checker& k);

}  // namespace nestcheck
