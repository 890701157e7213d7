// Large inputs checked in segments on several threads, with every byte of output
// written by the run's own thread, exactly as a check in one piece would write it.
//
// A segment starts at the line end after the first '}' alone on its line in its share of
// the input (segment_start.h). There the checker's state is most often that of a file's
// start: nothing open, in code, indentation 0. Workers check the segments ahead of the
// run, each from that state (segment_state.h), reading the input at their own offsets
// (offset_reading.h), and leave their results in a queue (segment_queue.h). When the run
// reaches a segment's start in that state, it takes over the worker's result (lines
// counted, entries opened, counts) instead of checking the segment itself. In any other
// state, or where the worker's gate decisions could differ from the run's, the run checks
// the segment itself. Inputs without random access are checked in one piece. Where
// segments keep failing to be taken over, the run stops launching them for a while
// (segment_policy.h).
//
// The run's checker sees none of this: the runner is the InputShare that gives it the
// source it reads, and the BlockEnd it tells at each block end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bytes/read_block.h"
#include "context/checker.h"
#include "loop/check_file.h"
#include "segments/offset_reading.h"
#include "segments/processors.h"
#include "segments/segment_policy.h"
#include "segments/segment_queue.h"

namespace nestcheck {

struct SegmentWorker;

class SegmentRunner : public BlockEnd, public InputShare, private RunReading::Planner {
public:
    SegmentRunner(const Checker& k, int workers, std::size_t segment_bytes, ProcessorBudget* processors);
    ~SegmentRunner() override;
    SegmentRunner(const SegmentRunner&) = delete;
    SegmentRunner& operator=(const SegmentRunner&) = delete;

    // Starts a new input read from inner. Returns what the reader is to read: inner at
    // offsets where it can, in segments where they pay.
    Source* start_input(Source& inner, const Options& options, const std::string* file_name) override;
    // Stops the workers' use of the input; before the input goes away.
    void finish_input() override;

    // At the end of a block, with nothing pending: takes over the results of the segments
    // that start here, as long as k is in the state they started from.
    bool go_on(Checker& k) override;

private:
    std::uint64_t first_stop(Source& inner) override;
    std::uint64_t next_stop() override;
    std::uint64_t find_stop(std::uint64_t from);
    std::uint64_t pause();
    void failed(std::uint64_t segment);
    bool start_workers();
    void give_back_processors();
    void work(SegmentWorker& w);
    void check_segment(SegmentWorker& w, SegmentResult& result);

    const Checker& run_;
    const int worker_count_;
    // Processors for this input's workers come from the run's budget (null: as many as
    // there are workers), taken when its segments begin and given back when it ends.
    ProcessorBudget* const processors_;
    int lent_ = 0;
    const std::size_t segment_bytes_;

    // Kept by the run's thread. The workers read inner_, options_ and file_name_, which
    // are written only while no worker may claim a segment (the queue's open and close
    // order the writes before and after their reads).
    RunReading reading_;
    bool active_ = false;  // this input is checked in segments
    Source* inner_ = nullptr;
    Options options_;
    const std::string* file_name_ = nullptr;
    std::uint64_t segment_count_ = 0;
    std::uint64_t next_ = 0;  // the next segment with a start: the run's segment ends there
    // Launching paused: next_ is the segment where the run tries again, and the run's
    // reading stops at that segment's share for it.
    bool paused_ = false;
    SegmentPolicy policy_;
    ReadBlock scan_;

    SegmentQueue queue_;
    std::vector<std::unique_ptr<SegmentWorker>> workers_;
};

// A runner when this run may check in segments: fast paths, no -v, and a spare
// processor (or workers asked for). Null otherwise. Its workers check only while the
// run's budget of processors lends them one each, so that they and the threads that
// check files never ask for more processors than the run has.
std::unique_ptr<SegmentRunner> make_segment_runner(const Checker& k);

}  // namespace nestcheck
