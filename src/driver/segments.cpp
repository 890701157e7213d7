#include "driver/segments.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "driver/dispatch.h"
#include "driver/driver.h"

namespace nestcheck {

namespace {

// Large enough that taking a segment over costs little beside checking it.
constexpr std::size_t SEGMENT_BYTES = 128 * 1024;
constexpr int MAX_WORKERS = 6;
// How far the workers may run ahead of the run, in segments.
constexpr std::uint64_t RING = 16;
// Each thread reads its blocks into a buffer of its own that stays in its cache.
constexpr std::size_t BLOCK_BYTES = 64 * 1024;
constexpr std::size_t RUN_BLOCK_BYTES = 128 * 1024;
// A segment's start is found in pieces of this size.
constexpr std::size_t SCAN_BYTES = 4096;
constexpr std::uint64_t NO_START = ~std::uint64_t{0};

class NullSink : public Sink {
public:
    bool write(const char*, std::size_t) override { return true; }
};

// The start of segment n > 0: the line end after the first '}' in
// [n * segment_bytes, (n + 1) * segment_bytes) that has line ends on both sides.
// NO_START when there is none: the search is bounded, so that text without such lines
// costs each segment a look at its own bytes only.
std::uint64_t find_segment_start(Source& in, std::uint64_t n, std::size_t segment_bytes, unsigned char* scan) {
    if (n == 0) return 0;
    std::uint64_t pos = n * segment_bytes - 1;             // the piece starts with the byte before
    const std::uint64_t limit = pos + segment_bytes + 2;   // and ends with the byte after
    while (limit - pos >= 3) {
        const long got = in.read_at(pos, scan, static_cast<std::size_t>(std::min<std::uint64_t>(SCAN_BYTES, limit - pos)));
        if (got < 3) return NO_START;  // the end, or a read error
        const unsigned char* const end = scan + got - 1;  // a '}' needs the byte after it
        for (const unsigned char* p = scan + 1; p < end; ++p) {
            p = static_cast<const unsigned char*>(std::memchr(p, '}', static_cast<std::size_t>(end - p)));
            if (!p) break;
            if (p[-1] == '\n' && p[1] == '\n') return pos + static_cast<std::uint64_t>(p - scan) + 1;
        }
        pos += static_cast<std::uint64_t>(got) - 2;  // the next piece sees the last two again
    }
    return NO_START;
}

int spare_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set) - 1;
}

// A worker's input: its segment, a block at a time. Asking for more than the segment
// means the check read on past its end, so its result cannot be used.
class SegmentSource : public Source {
public:
    void reset(Source& in, std::uint64_t from, std::uint64_t to, unsigned char* block) {
        in_ = &in;
        offset_ = from;
        end_ = to;
        block_ = block;
        crossed = false;
    }
    int next_block(const unsigned char*& data, std::size_t& size) override {
        const long got = offset_ == end_ ? 0 : in_->read_at(offset_, block_, std::min<std::uint64_t>(BLOCK_BYTES, end_ - offset_));
        if (got <= 0) {
            crossed = true;
            return 0;
        }
        offset_ += static_cast<std::uint64_t>(got);
        data = block_;
        size = static_cast<std::size_t>(got);
        return 1;
    }
    bool at_end() const { return offset_ == end_; }
    bool crossed = false;

private:
    Source* in_ = nullptr;
    std::uint64_t offset_ = 0;
    std::uint64_t end_ = 0;
    unsigned char* block_ = nullptr;
};

}  // namespace

// What a worker found in one segment, for the run to take over.
struct SegmentResult {
    std::uint64_t segment = NO_START;  // which segment this is; NO_START: none yet
    bool busy = false;    // a worker is checking it
    bool usable = false;  // checked exactly to the segment's end, nothing forced
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    FileState fs;
    NestStack nest;
    std::uint64_t rereads = 0;
};

struct SegmentWorker {
    SegmentWorker(const std::string& argv0, const RunHooks& run_hooks)
        : hooks(hooks_for(run_hooks)), checker(sink, argv0, hooks),
          block(new unsigned char[BLOCK_BYTES]), scan(new unsigned char[SCAN_BYTES]) {
        checker.segment_worker = true;
    }
    // Only the classifier's choice: no logs and no counters shared with other threads.
    static RunHooks hooks_for(const RunHooks& run_hooks) {
        RunHooks h;
        h.sse2_only = run_hooks.sse2_only;
        return h;
    }
    NullSink sink;
    RunHooks hooks;
    Checker checker;
    SegmentSource source;
    std::unique_ptr<unsigned char[]> block;
    std::unique_ptr<unsigned char[]> scan;
    std::thread thread;
};

namespace {

// The state at a segment's start: that of a file's start, past the '}' of a line of its
// own. The gate is as suppressed as it can be, so that a segment whose check asks it
// anything can still be taken over where the run's gate is suppressed too.
void start_segment(Checker& w, const Options& options, const std::string* file_name) {
    w.options = options;
    reset_file_state(w);
    FileState& fs = w.fs;
    fs.at_line_start = false;
    fs.comment_line = 0;  // none opened in this segment yet
    fs.file_name = file_name;
    fs.error_count = -1;
    if (fs.warning_count == 0) fs.warning_count = -1;
    w.nest.max_depth = 0;
    w.rd.rereads = 0;
}

// Whether the run stands where a segment starts, in the state the worker started from.
// The indentation and the line's suppression need not agree: the line end that starts
// the segment resets both.
bool at_segment_start(const Checker& k) {
    const FileState& fs = k.fs;
    return k.rd.pending_count == 0 && k.rd.pos == k.rd.end && k.nest.depth == 0 && !fs.at_line_start &&
           !fs.string_warned;
}

// Whether the gate would have answered the worker as it answered it: every question it
// asked was answered "suppressed", which the run's gate answers too only when that class
// of messages is suppressed already. A class never asked about does not matter.
bool gate_agrees(const FileState& run, const FileState& worker) {
    return (!worker.had_error || run.error_count == -1) && (!worker.had_warning || run.warning_count < 0);
}

// The run takes over a segment: its lines, counts and open entries, with the worker's
// line numbers moved to the run's.
void adopt(Checker& k, const SegmentResult& r) {
    FileState& fs = k.fs;
    const FileState& ws = r.fs;
    const Num base = fs.cur_line - 1;
    fs.cur_line = ws.cur_line + base;
    fs.cur_indent = ws.cur_indent;
    fs.at_line_start = ws.at_line_start;
    if (ws.comment_line != 0) {
        fs.comment_line = ws.comment_line + base;
        fs.comment_indent = ws.comment_indent;
    }
    fs.line_suppressed = ws.line_suppressed;
    fs.odd_quote = fs.odd_quote != ws.odd_quote;
    fs.brace_balance += ws.brace_balance;
    fs.bracket_balance += ws.bracket_balance;
    fs.paren_balance += ws.paren_balance;
    fs.had_error = fs.had_error || ws.had_error;
    fs.had_warning = fs.had_warning || ws.had_warning;
    fs.string_warned = ws.string_warned;

    NestStack& s = k.nest;
    for (int d = 1; d <= r.nest.depth; ++d) {
        const NestEntry& e = r.nest.entries[d];
        s.entries[d] = NestEntry{e.kind, e.indent, e.line + base};
    }
    s.depth = r.nest.depth;
    s.max_depth = std::max(s.max_depth, r.nest.max_depth);
    k.rd.rereads += r.rereads;
}

}  // namespace

SegmentRunner::SegmentRunner(const Checker& k, int workers, std::size_t segment_bytes)
    : run_(k), worker_count_(workers), segment_bytes_(segment_bytes) {}

SegmentRunner::~SegmentRunner() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& w : workers_) w->thread.join();
}

Source* SegmentRunner::start_input(Source& inner, const Options& options, const std::string* file_name) {
    finish_input();
    {
        std::lock_guard<std::mutex> lock(mutex_);  // no worker checks a segment now
        options_ = options;
        file_name_ = file_name;
    }
    inner_ = &inner;
    reading_ = Reading::FIRST_BLOCK;
    segment_count_ = next_ = offset_ = 0;
    stop_ = NO_START;
    return this;
}

// Segments when the input is large enough and a worker starts; its first block, read
// already, lies before the first segment's end.
void SegmentRunner::begin_segments() {
    std::uint64_t size = 0;
    if (!inner_->size_now(size) || size / segment_bytes_ < 2) return;
    if (workers_.empty() && !start_workers()) return;
    segment_count_ = (size + segment_bytes_ - 1) / segment_bytes_;
    find_stop(1);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& r : results_) r->segment = NO_START;
        next_claim_ = 1;
        claiming_ = true;
    }
    work_ready_.notify_all();
    active_ = true;
}

void SegmentRunner::finish_input() {
    if (!active_) return;
    active_ = false;
    std::unique_lock<std::mutex> lock(mutex_);
    claiming_ = false;
    work_done_.wait(lock, [&] { return busy_ == 0; });
}

std::uint64_t SegmentRunner::segment_start(std::uint64_t segment) {
    return segment < segment_count_ ? find_segment_start(*inner_, segment, segment_bytes_, scan_.get()) : NO_START;
}

// The run's segment ends where the next one that has a start begins (segments without
// one belong to the segment before). Workers may then claim up to RING segments past the
// one before that: no result the run still needs is overwritten, and the one it needs
// next can always be claimed.
void SegmentRunner::find_stop(std::uint64_t from) {
    for (next_ = from; next_ < segment_count_; ++next_) {
        stop_ = segment_start(next_);
        if (stop_ != NO_START) break;
    }
    if (next_ == segment_count_) stop_ = NO_START;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        run_segment_ = next_ - 1;
        wake = claiming_;
    }
    if (wake) work_ready_.notify_all();
}

// An input with random access is read at offsets, a block at a time: in segments, each
// block within one. The first read says which kind of input this is; only an input whose
// first block is full is asked its size, so that a small file costs no more calls.
int SegmentRunner::next_block(const unsigned char*& data, std::size_t& size) {
    if (reading_ == Reading::IN_ORDER) return inner_->next_block(data, size);
    if (!block_) {
        block_.reset(new unsigned char[RUN_BLOCK_BYTES]);
        scan_.reset(new unsigned char[SCAN_BYTES]);
    }
    if (reading_ == Reading::FIRST_BLOCK) {
        const std::size_t first = std::min(RUN_BLOCK_BYTES, segment_bytes_);
        const long got = inner_->read_at(0, block_.get(), first);
        if (got == Source::CANNOT_READ_AT) {
            reading_ = Reading::IN_ORDER;
            return inner_->next_block(data, size);
        }
        reading_ = Reading::AT_OFFSETS;
        if (got > 0 && static_cast<std::size_t>(got) == first) begin_segments();
        return deliver(got, data, size);
    }
    if (offset_ == stop_) find_stop(next_ + 1);  // the run goes on into the next segment itself
    const std::uint64_t want = std::min<std::uint64_t>(RUN_BLOCK_BYTES, stop_ - offset_);
    return deliver(inner_->read_at(offset_, block_.get(), static_cast<std::size_t>(want)), data, size);
}

int SegmentRunner::deliver(long got, const unsigned char*& data, std::size_t& size) {
    if (got <= 0) return got < 0 ? -1 : 0;
    offset_ += static_cast<std::uint64_t>(got);
    data = block_.get();
    size = static_cast<std::size_t>(got);
    return 1;
}

void SegmentRunner::take_over(Checker& k) {
    if (!active_) return;
    while (offset_ == stop_ && at_segment_start(k)) {
        const std::uint64_t next = next_;
        SegmentResult& r = *results_[next % RING];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_done_.wait(lock, [&] { return r.segment == next && !r.busy; });
        }
        // The same search found the same start, unless the input changed meanwhile.
        if (!r.usable || r.start != offset_ || !gate_agrees(k.fs, r.fs)) return;
        adopt(k, r);
        if (run_.hooks.segments_taken_over) ++*run_.hooks.segments_taken_over;
        offset_ = r.end;  // where segment next + 1 starts
        find_stop(next + 1);
    }
}

// As many workers as the system lets start, up to the number asked for; false when
// none would, and the input is checked in one piece.
bool SegmentRunner::start_workers() {
    try {
        if (results_.empty()) {
            std::vector<std::unique_ptr<SegmentResult>> results;
            for (std::uint64_t i = 0; i < RING; ++i) results.push_back(std::make_unique<SegmentResult>());
            results_ = std::move(results);
        }
        workers_.reserve(static_cast<std::size_t>(worker_count_));  // a started thread is never dropped
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < worker_count_; ++i) {
        try {
            auto w = std::make_unique<SegmentWorker>(run_.argv0, run_.hooks);
            w->thread = std::thread([this, worker = w.get()] { work(*worker); });
            workers_.push_back(std::move(w));
        } catch (...) {
            break;  // out of threads or of memory: go on with those started
        }
    }
    return !workers_.empty();
}

void SegmentRunner::work(SegmentWorker& w) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A result's slot is free once the run is past its segment and no worker is
        // still checking the segment (the run does not wait for one it has no use for).
        work_ready_.wait(lock, [&] {
            return stopping_ || (claiming_ && next_claim_ < segment_count_ && next_claim_ < run_segment_ + RING &&
                                 !results_[next_claim_ % RING]->busy);
        });
        if (stopping_) return;
        const std::uint64_t segment = next_claim_++;
        SegmentResult& r = *results_[segment % RING];
        r.segment = segment;
        r.busy = true;
        ++busy_;
        lock.unlock();
        check_segment(w, segment, r);
        lock.lock();
        --busy_;
        r.busy = false;
        work_done_.notify_all();
    }
}

void SegmentRunner::check_segment(SegmentWorker& w, std::uint64_t segment, SegmentResult& r) {
    r.usable = false;
    r.start = find_segment_start(*inner_, segment, segment_bytes_, w.scan.get());
    r.end = find_segment_start(*inner_, segment + 1, segment_bytes_, w.scan.get());
    // The last segment runs to the end of the input, which only the run may meet.
    if (r.start == NO_START || r.end == NO_START) return;
    Checker& c = w.checker;
    start_segment(c, options_, file_name_);
    w.source.reset(*inner_, r.start, r.end, w.block.get());
    attach_input(c.rd, &w.source);
    prime_input(c.rd);
    try {
        fast_main_loop(c);
    } catch (...) {  // a stack overflow: the run meets it again and reports it
        return;
    }
    // An error count other than -1 means a forced message, which only the run may print.
    r.usable = !w.source.crossed && c.rd.pending_count == 0 && c.fs.error_count == -1;
    r.fs = c.fs;
    r.nest.depth = c.nest.depth;
    r.nest.max_depth = c.nest.max_depth;
    std::copy(c.nest.entries + 1, c.nest.entries + c.nest.depth + 1, r.nest.entries + 1);
    r.rereads = c.rd.rereads;
}

std::unique_ptr<SegmentRunner> make_segment_runner(const Checker& k) {
    if (!k.fast_paths || k.options.verbose != 0) return nullptr;
    int workers = k.hooks.workers;
    if (workers < 0) workers = std::min(spare_processors(), MAX_WORKERS);
    if (workers <= 0) return nullptr;
    const std::size_t segment_bytes = k.hooks.segment_bytes != 0 ? k.hooks.segment_bytes : SEGMENT_BYTES;
    return std::make_unique<SegmentRunner>(k, workers, segment_bytes);
}

bool go_on_at_block_end(Checker& k) {
    if (k.segment_worker) return !static_cast<const SegmentSource*>(k.rd.source)->at_end();
    if (k.segments) k.segments->take_over(k);
    return true;
}

}  // namespace nestcheck
