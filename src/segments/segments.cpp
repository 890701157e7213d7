// The scheduler of segments: the workers, what they check, and the run's taking over.
#include "segments/segments.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "loop/check_file.h"
#include "loop/dispatch.h"
#include "segments/worker_thread.h"

namespace nestcheck {

namespace {

// Large enough that taking a segment over costs little beside checking it.
constexpr std::size_t SEGMENT_BYTES = 128 * 1024;
constexpr int MAX_WORKERS = 6;

class NullSink : public Sink {
public:
    bool write(const char*, std::size_t) override { return true; }
};

// A worker's check stops at its segment's end.
class StopAtSegmentEnd : public BlockEnd {
public:
    explicit StopAtSegmentEnd(const SegmentReading& reading) : reading_(reading) {}
    bool go_on(Checker&) override { return !reading_.at_end(); }

private:
    const SegmentReading& reading_;
};

// With few workers the run checks one segment in every workers + 1 itself, which nearly
// halves the time with one worker. With more, it only takes over: what it would add is
// small, and a run's thread slowed by other work would hold every worker up.
constexpr int MAX_WORKERS_SHARING = 3;

std::uint64_t run_share(int workers) {
    return workers <= MAX_WORKERS_SHARING ? static_cast<std::uint64_t>(workers) + 1 : 0;
}

// Only the classifier's choice: no logs and no counters shared with other threads.
RunHooks worker_hooks(const RunHooks& run_hooks) {
    RunHooks h;
    h.sse2_only = run_hooks.sse2_only;
    return h;
}

}  // namespace

struct SegmentWorker {
    SegmentWorker(const std::string& argv0, const RunHooks& run_hooks)
        : hooks(worker_hooks(run_hooks)), checker(sink, argv0, hooks), stop_at_end(reading),
          scan(make_read_block(SCAN_BYTES)) {
        checker.block_end = &stop_at_end;
    }
    NullSink sink;
    RunHooks hooks;
    Checker checker;
    SegmentReading reading;
    StopAtSegmentEnd stop_at_end;
    ReadBlock scan;
    std::thread thread;
};

SegmentRunner::SegmentRunner(const Checker& k, int workers, std::size_t segment_bytes, ProcessorBudget* processors)
    : run_(k), worker_count_(workers), processors_(processors), segment_bytes_(segment_bytes),
      reading_(*this, segment_bytes) {}

SegmentRunner::~SegmentRunner() {
    queue_.stop();
    for (auto& w : workers_) w->thread.join();
}

Source* SegmentRunner::start_input(Source& inner, const Options& options, const std::string* file_name) {
    finish_input();
    options_ = options;
    file_name_ = file_name;
    inner_ = &inner;
    segment_count_ = next_ = 0;
    paused_ = false;
    policy_.start();
    reading_.start(inner);
    return &reading_;
}

void SegmentRunner::finish_input() {
    if (!active_) return;
    active_ = false;
    queue_.close();
    give_back_processors();
}

void SegmentRunner::give_back_processors() {
    if (processors_ && lent_ > 0) processors_->give_back(lent_);
    lent_ = 0;
}

// Segments when the input is large enough and a worker starts; its first block, read
// already, lies before the first segment's end.
std::uint64_t SegmentRunner::first_stop(Source& inner) {
    std::uint64_t size = 0;
    if (!inner.size_now(size) || size / segment_bytes_ < 2) return NO_START;
    // Every processor busy (with other files): this input is checked in one piece.
    lent_ = processors_ ? processors_->take(worker_count_) : worker_count_;
    if (lent_ == 0) return NO_START;
    if (workers_.empty() && !start_workers()) {
        give_back_processors();
        return NO_START;
    }
    if (!scan_) scan_ = make_read_block(SCAN_BYTES);
    segment_count_ = (size + segment_bytes_ - 1) / segment_bytes_;
    // The workers that may check this input at once: those lent, of those started.
    const int checking = std::min(lent_, static_cast<int>(workers_.size()));
    queue_.open(segment_count_, checking, run_share(checking));
    active_ = true;
    return find_stop(1);
}

std::uint64_t SegmentRunner::next_stop() {
    if (!paused_) return find_stop(next_ + 1);
    if (reading_.offset() < next_ * segment_bytes_) return next_ * segment_bytes_;  // where the pause ends
    paused_ = false;
    queue_.resume(next_);
    return find_stop(next_);
}

// The run's segment ends where the next one that has a start begins (segments without
// one belong to the segment before).
std::uint64_t SegmentRunner::find_stop(std::uint64_t from) {
    for (next_ = from; next_ < segment_count_; ++next_) {
        const std::uint64_t stop = find_segment_start(*inner_, next_, segment_bytes_, scan_);
        if (stop != NO_START) {
            queue_.run_reached(next_);
            return stop;
        }
        if (policy_.failed(next_)) return pause();
    }
    queue_.run_reached(next_);
    return NO_START;
}

// Launching pauses: the run checks on in one piece up to the share of the segment where
// it tries again (returned: where its reading stops then), or to the end.
std::uint64_t SegmentRunner::pause() {
    queue_.hold();
    if (run_.hooks.segment_pauses) ++*run_.hooks.segment_pauses;
    next_ = policy_.resume_at();
    if (next_ >= segment_count_) {
        next_ = segment_count_;
        return NO_START;
    }
    paused_ = true;
    return next_ * segment_bytes_;
}

bool SegmentRunner::go_on(Checker& k) {
    if (!active_) return true;
    while (!paused_ && reading_.at_stop() && k.rd.pending_count == 0 && k.rd.pos == k.rd.end) {
        const std::uint64_t next = next_;
        // In the file's leading text the run reads on itself: its reports wait for the
        // ignore-file comments, and where it ends is found only in the bytes the run reads.
        if (in_leading_text(k.rd)) {
            failed(next);
            break;
        }
        // At a segment's start the line before it has been read whole: every report held for
        // its comments is decided, before the run's state is compared with the segment's.
        settle_reports(k, true);
        if (!in_segment_start_state(k.fs, k.conditionals, k.nest, k.options.modern)) {
            failed(next);
            break;
        }
        const SegmentResult* r = queue_.await(next);
        if (!r) break;  // the run's to check
        // The same search found the same start, unless the input changed meanwhile.
        if (!r->usable || r->start != reading_.offset() || !conditionals_agree(k.conditionals, r->state.conditionals, k.fs.brace_balance)) {
            failed(next);
            break;
        }
        // Not a failure of the text: each segment refused here has a message that the
        // run prints, and after a few of them the gate is suppressed.
        if (!gate_agrees(k.fs, r->state.fs) || !suppressions_agree(k.suppressions, k.fs.cur_line, r->state.fs)) break;
        adopt_suppressed_lines(k.suppressions, k.fs.cur_line - 1, r->state.suppressed_lines);
        adopt_segment_end(k.fs, k.conditionals, k.nest, k.rd.rereads, k.counts, r->state);
        policy_.taken_over();
        if (run_.hooks.segments_taken_over) ++*run_.hooks.segments_taken_over;
        reading_.jump(r->end, find_stop(next + 1));  // r->end: where segment next + 1 starts
    }
    return true;
}

// The run stands at segment's start and checks it itself, which a worker may have done
// for nothing; after a few such failures, launching pauses.
void SegmentRunner::failed(std::uint64_t segment) {
    if (policy_.failed(segment)) pause();  // the reading asks next_stop where it stops now
}

// As many workers as the system lets start, up to the number asked for; false when
// none would, and the input is checked in one piece.
bool SegmentRunner::start_workers() {
    try {
        queue_.make_ring();
        workers_.reserve(static_cast<std::size_t>(worker_count_));  // a started thread is never dropped
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < worker_count_; ++i) {
        try {
            auto w = std::make_unique<SegmentWorker>(run_.argv0, run_.hooks);
            w->thread = start_worker_thread([this, worker = w.get()] { work(*worker); });
            workers_.push_back(std::move(w));
        } catch (const std::system_error&) {
            break;  // out of threads: go on with those started
        } catch (const std::bad_alloc&) {
            break;  // out of memory: the same
        }
    }
    return !workers_.empty();
}

void SegmentRunner::work(SegmentWorker& w) {
    while (SegmentResult* r = queue_.claim()) {
        check_segment(w, *r);
        queue_.publish(*r);
    }
}

void SegmentRunner::check_segment(SegmentWorker& w, SegmentResult& r) {
    r.usable = false;
    r.start = find_segment_start(*inner_, r.segment, segment_bytes_, w.scan);
    r.end = find_segment_start(*inner_, r.segment + 1, segment_bytes_, w.scan);
    // The last segment runs to the end of the input, which only the run may meet.
    if (r.start == NO_START || r.end == NO_START) return;
    Checker& c = w.checker;
    c.options = options_;
    // Fingerprints are the run's to give, from the file's text; without a baseline they
    // decide nothing here.
    c.options.fingerprints = false;
    reset_file_state(c);
    enter_segment_start(c.fs, c.conditionals, c.nest, file_name_, c.options.modern);
    c.rd.rereads = 0;
    c.counts = RuleCounts();
    w.reading.start(*inner_, r.start, r.end);
    attach_input(c.rd, &w.reading);
    c.rd.modern = c.options.modern;
    prime_input(c.rd);
    try {
        fast_main_loop(c);
    } catch (const StackOverflowStop&) {  // the run meets it again and reports it
        return;
    }
    // A report a baseline may hold needs its fingerprint, which only the run gives.
    if (c.options.baseline && !c.held.empty()) return;
    // Its last line is read whole (the segment ends where the next one's line end begins).
    settle_reports(c, true);
    // An error count other than -1 means a forced message, which only the run may print.
    // A report still waiting for its verdict is the run's to decide; so is one the brace
    // count decided, which counts from the segment's start, not the text's.
    r.usable = !w.reading.crossed() && c.rd.pending_count == 0 && c.fs.error_count == -1 && c.held.empty() &&
               !c.fs.lines.count_awaited;
    capture_segment_end(r.state, c.fs, c.conditionals, c.nest, c.rd.rereads, c.counts);
    r.state.suppressed_lines = c.suppressions.lines;
}

std::unique_ptr<SegmentRunner> make_segment_runner(const Checker& k) {
    if (!k.fast_paths || k.options.verbose != 0) return nullptr;
    int workers = k.hooks.workers;
    // Workers asked for run whatever the budget; by default as many as it may lend.
    ProcessorBudget* processors = workers < 0 ? k.processors : nullptr;
    if (workers < 0) workers = std::min((processors ? processors->total() : processors_in_affinity_mask()) - 1, MAX_WORKERS);
    if (workers <= 0) return nullptr;
    const std::size_t segment_bytes = k.hooks.segment_bytes != 0 ? k.hooks.segment_bytes : SEGMENT_BYTES;
    return std::make_unique<SegmentRunner>(k, workers, segment_bytes, processors);
}

}  // namespace nestcheck
