#include "files/parallel_files.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "loop/check_file.h"
#include "segments/segments.h"
#include "segments/worker_thread.h"

namespace nestcheck {
namespace {

// A report this large is not kept whole: it waits for the head of the line and streams.
constexpr std::size_t STREAM_BYTES = 1 << 20;
// And so is every report while the waiting ones hold this many times as much together.
constexpr std::size_t HELD_REPORTS = 8;
// Reports open at a time (claimed and not yet written): enough that the other workers
// go on through many small files while a large one is at the head.
constexpr std::size_t MIN_WINDOW = 4096;
// Reports done after the head before the run's thread wakes to write them.
constexpr std::size_t BATCH = 64;
// How long output may wait in the run's buffer for the head report to be done.
constexpr std::chrono::milliseconds OUTPUT_WAIT{20};
// How often the run's thread, waiting for reports, looks whether a signal asked it to stop
// (a signal cannot wake a waiting thread).
constexpr std::chrono::milliseconds STOP_LOOK{50};
// A report's buffer is kept for the next report up to this size, and freed when larger:
// small reports cost no allocation, and the window never holds much that is unused.
constexpr std::size_t KEPT_BYTES = 1024;
constexpr std::size_t NOT_STOPPED = ~std::size_t{0};

// What a worker leaves for the run's thread, and what that thread takes of it.
struct ReportContent {
    FileReport file;             // as the renderer left it: when done, or when the text began to stream
    std::string text;            // bytes not yet taken by the run's thread
    std::vector<GateEvent> log;  // with offsets from the report's start
    std::uint64_t rereads = 0;
    int max_depth = 0;
    RuleCounts counts;
    FileOutcome outcome = FILE_CLEAN;
    int read_error = 0;          // FILE_UNREADABLE: why, for the run's thread to say
    bool overflow = false;       // ends in a stack overflow: the run stops after it
    bool out_of_memory = false;  // ends where memory ran out: the run stops after it
};

// One file's report, from its claim until the run's thread has taken it. The content
// belongs to the worker until it sets done or chunk_ready, then to the run's thread
// until it clears them. On a line of its own: the workers set their flags at once.
struct alignas(64) Report {
    ReportContent content;
    std::atomic<bool> done{false};         // the check is over; the text is whole
    std::atomic<bool> chunk_ready{false};  // the text is to stream: its worker waits for it to be taken
};

class FileRun;

// A worker's output: into the report of the file it checks.
class ReportSink : public Sink {
public:
    explicit ReportSink(FileRun& run) : run_(run) {}
    void start(std::size_t index, ReportContent& report, const FileReport& file) {
        index_ = index;
        report_ = &report;
        file_ = &file;
    }
    bool write(const char* data, std::size_t size) override;

private:
    FileRun& run_;
    std::size_t index_ = 0;
    ReportContent* report_ = nullptr;
    const FileReport* file_ = nullptr;  // the worker's, as its renderer keeps it
};

// A worker's input: the run's, ending at its next block once its report will not be written.
class StoppingSource : public Source {
public:
    StoppingSource(std::unique_ptr<Source> inner, const FileRun& run, std::size_t index)
        : inner_(std::move(inner)), run_(run), index_(index) {}
    int next_block(const unsigned char*& data, std::size_t& size) override;
    long read_at(std::uint64_t offset, unsigned char* buffer, std::size_t capacity) override {
        return inner_->read_at(offset, buffer, capacity);
    }
    bool size_now(std::uint64_t& size) override { return inner_->size_now(size); }
    int last_error() const override { return inner_->last_error(); }

private:
    std::unique_ptr<Source> inner_;
    const FileRun& run_;
    std::size_t index_;
};

class WorkerEnvironment : public Environment {
public:
    WorkerEnvironment(Environment& env, const FileRun& run) : env_(env), run_(run) {}
    void start(std::size_t index) { index_ = index; }
    std::unique_ptr<Source> open_file(const std::string& name) override {
        std::unique_ptr<Source> inner = env_.open_file(name);
        if (!inner) return nullptr;
        return std::make_unique<StoppingSource>(std::move(inner), run_, index_);
    }
    std::unique_ptr<Source> open_stdin() override { return nullptr; }  // names only
    bool is_directory(const std::string& path) override { return env_.is_directory(path); }
    // Nothing said from a worker: the run's thread names read errors, in file order.
    void complain(const std::string&) override {}

private:
    Environment& env_;
    const FileRun& run_;
    std::size_t index_ = 0;
};

struct FileWorker {
    FileWorker(FileRun& run, Environment& env, const Checker& k)
        : sink(run), hooks(hooks_for(k.hooks)), checker(sink, k.argv0, hooks), env(env, run) {
        checker.options = k.options;
        // The run's renderer: its per-file calls touch only the file's report and output.
        checker.renderer = k.renderer;
        checker.apart = true;
        // A large file in segments too, on processors the budget lends: none while every
        // worker has names, those of the workers done with theirs after.
        checker.processors = k.processors;
        try {
            segments = make_segment_runner(checker);
        } catch (const std::bad_alloc&) {  // in one piece, then
        }
        checker.block_end = segments.get();
    }
    // The path, the classifier and the segments as the run's; logs and counters go
    // through the reports.
    static RunHooks hooks_for(const RunHooks& run_hooks) {
        RunHooks h;
        h.plain_path = run_hooks.plain_path;
        h.sse2_only = run_hooks.sse2_only;
        h.workers = run_hooks.workers;
        h.segment_bytes = run_hooks.segment_bytes;
        return h;
    }
    ReportSink sink;
    RunHooks hooks;
    Checker checker;
    WorkerEnvironment env;
    std::unique_ptr<SegmentRunner> segments;  // after the context: its workers stop first
    std::thread thread;
};

// The shared state of the workers and the run's thread. Claiming a name and finishing a
// report take no lock: each file costs one atomic step of each, and the mutex is taken
// only to sleep and to wake a sleeper. Every change that may let a sleeper go is made
// before the sleeper's waiting flag or count is read (and the sleeper sets those before
// it tests its condition under the mutex), so that no wake-up is lost.
class FileRun {
public:
    // processors: held by the workers, the run's own among them; each gives one back
    // when it has no more names, for the checking in segments of the files still under way.
    FileRun(Checker& k, Environment& env, NameFeed& names, std::size_t first, int workers,
            ProcessorBudget& budget, int processors)
        : k_(k), env_(env), budget_(budget), processors_(processors), names_(names), first_(first),
          window_(std::max<std::size_t>(MIN_WINDOW, 2 * static_cast<std::size_t>(workers))),
          stream_bytes_(k.hooks.report_stream_bytes != 0 ? k.hooks.report_stream_bytes : STREAM_BYTES),
          slots_(window_), taken_(window_), wanted_(workers) {}
    ~FileRun() {
        stop_all();
        for (auto& w : workers_) w->thread.join();
        const int held = processors_.load();
        if (held > 0) budget_.give_back(held);
        budget_.take(1);  // the run's thread goes on with its own
    }
    FileRun(const FileRun&) = delete;
    FileRun& operator=(const FileRun&) = delete;

    int start_workers();
    int write_reports();

    bool stopped(std::size_t index) const { return index >= stop_before_.load(std::memory_order_relaxed); }
    // Counts bytes added to a report; true when the report is to wait and stream.
    bool hold(std::size_t bytes, std::size_t report_size) {
        return held_.fetch_add(bytes) + bytes > HELD_REPORTS * stream_bytes_ || report_size >= stream_bytes_;
    }
    bool stream(std::size_t index);

private:
    Report& slot(std::size_t index) { return slots_[index % window_]; }
    // The name of a report claimed, which the walk has found.
    const std::string& name(std::size_t index) { return *names_.at(first_ + index); }
    void end_of_names(std::size_t index);
    // The first name whose report will not be written.
    std::size_t limit() const { return std::min(count_.load(), stop_before_.load()); }
    void work(FileWorker& w);
    bool claim(std::size_t& index);
    void check(FileWorker& w, std::size_t index);
    void finish(std::size_t index, bool last);
    bool writer_may_go();
    bool head_done();
    void wake_writer();
    void wake_workers();
    void stop_all();
    std::size_t take_reports(std::vector<ReportContent>& taken, std::size_t& first, bool& chunk);
    void write_report(std::size_t index, ReportContent& taken, bool whole, int& status);
    bool stop_asked();
    [[noreturn]] void stop_for_signal();

    Checker& k_;
    Environment& env_;
    ProcessorBudget& budget_;
    std::atomic<int> processors_;  // of the budget's, still held by the workers
    NameFeed& names_;
    const std::size_t first_;
    // The reports there are: known once a claim finds no name, as the walk ends.
    std::atomic<std::size_t> count_{NOT_STOPPED};
    const std::size_t window_;
    const std::size_t stream_bytes_;

    std::vector<Report> slots_;  // a ring: report i in slot i % window_
    // The run's thread's: reports taken out of the slots by swapping, so that each keeps
    // its buffers' capacity.
    std::vector<ReportContent> taken_;
    std::atomic<std::size_t> next_claim_{0};
    std::atomic<std::size_t> written_{0};  // reports taken by the run's thread
    std::atomic<std::size_t> stop_before_{NOT_STOPPED};
    std::atomic<std::size_t> held_{0};  // bytes in reports not yet taken
    std::atomic<int> stalled_{0};       // workers waiting, or gone for want of names
    std::atomic<bool> writer_waiting_{false};
    std::mutex mutex_;  // only to sleep and wake
    std::condition_variable writer_cv_;
    std::condition_variable workers_cv_;

    // The run's thread's own.
    bool head_begun_ = false;  // part of the head report is written already, from head_offset_
    std::uint64_t head_offset_ = 0;
    bool unflushed_ = false;   // the output may hold bytes not yet written
    int stop_signal_ = 0;      // a signal asked the run to stop

    const int wanted_;
    std::vector<std::unique_ptr<FileWorker>> workers_;
};

bool ReportSink::write(const char* data, std::size_t size) {
    if (run_.stopped(index_)) return false;
    report_->text.append(data, size);
    if (!run_.hold(size, report_->text.size())) return true;
    report_->file = *file_;  // the renderer's report as its output begins to stream
    return run_.stream(index_);
}

int StoppingSource::next_block(const unsigned char*& data, std::size_t& size) {
    if (run_.stopped(index_)) return 0;
    return inner_->next_block(data, size);
}

int FileRun::start_workers() {
    try {
        workers_.reserve(static_cast<std::size_t>(wanted_));  // no allocation once a thread runs
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int i = 0; i < wanted_; ++i) {
        // Out of memory or of threads: go on with those started.
        try {
            auto w = std::make_unique<FileWorker>(*this, env_, k_);
            w->thread = start_worker_thread([this, worker = w.get()] { work(*worker); });
            workers_.push_back(std::move(w));
        } catch (const std::bad_alloc&) {
            break;
        } catch (const std::system_error&) {
            break;
        }
    }
    return static_cast<int>(workers_.size());
}

void FileRun::work(FileWorker& w) {
    std::size_t index;
    while (claim(index)) check(w, index);
}

// The next name, once its slot in the window is free; false when there are no more.
bool FileRun::claim(std::size_t& index) {
    const std::size_t i = next_claim_.fetch_add(1);
    // The walk goes on as the names are claimed; past its last name the list ends.
    if (i < limit() && !names_.at(first_ + i)) end_of_names(i);
    if (i < limit() && i >= written_.load() + window_) {
        ++stalled_;
        wake_writer();
        std::unique_lock<std::mutex> lock(mutex_);
        workers_cv_.wait(lock, [&] { return i >= limit() || i < written_.load() + window_; });
        --stalled_;
    }
    if (i >= limit()) {
        ++stalled_;  // for good: the run's thread writes what is done without waiting for more
        wake_writer();
        if (processors_.fetch_sub(1) > 0) budget_.give_back(1);
        return false;
    }
    index = i;
    return true;
}

void FileRun::end_of_names(std::size_t index) {
    std::size_t count = count_.load();
    while (index < count && !count_.compare_exchange_weak(count, index)) {
    }
    wake_workers();
    wake_writer();
}

void FileRun::check(FileWorker& w, std::size_t index) {
    ReportContent& r = slot(index).content;
    Checker& c = w.checker;
    w.sink.start(index, r, c.file);
    w.env.start(index);
    w.hooks.gate_log = k_.hooks.gate_log ? &r.log : nullptr;
    const std::uint64_t base = c.out.offset();
    const std::uint64_t rereads = c.rd.rereads;
    c.nest.max_depth = 0;
    c.counts = RuleCounts();
    c.read_error = 0;
    r.overflow = r.out_of_memory = false;
    try {
        r.outcome = check_file(c, w.env, &name(index), w.segments.get());
        c.out.flush();
    } catch (const StackOverflowStop&) {
        r.overflow = true;
    } catch (const std::bad_alloc&) {
        r.out_of_memory = true;  // what was printed is written; the rest is not checked
    }
    try {
        if (r.overflow || r.out_of_memory) c.out.flush();
    } catch (const std::bad_alloc&) {
        r.out_of_memory = true;
    }
    r.file = c.file;
    r.read_error = c.read_error;
    for (GateEvent& e : r.log) e.offset -= base;
    r.rereads = c.rd.rereads - rereads;
    r.max_depth = c.nest.max_depth;
    r.counts = c.counts;
    finish(index, r.overflow || r.out_of_memory);
}

// last: the run stops after this report.
void FileRun::finish(std::size_t index, bool last) {
    if (last) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index + 1 < stop_before_.load()) stop_before_.store(index + 1);
    }
    slot(index).done.store(true);
    if (last) wake_workers();
    wake_writer();
}

// A report to stream: waits until the run's thread has taken it (when its file is at the
// head of the line). False when it never will be.
bool FileRun::stream(std::size_t index) {
    Report& r = slot(index);
    r.chunk_ready.store(true);
    ++stalled_;
    wake_writer();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        workers_cv_.wait(lock, [&] { return !r.chunk_ready.load() || index >= limit(); });
    }
    --stalled_;
    return index < limit();
}

// The run's thread goes on when the head report is ready to stream, or it and a batch
// after it are done: one wake-up writes many small reports. It does not wait for the
// batch when a worker waits (for the window or to stream) or has no names left.
bool FileRun::writer_may_go() {
    const std::size_t written = written_.load(), end = limit();
    if (written >= end) return true;
    const std::size_t claimed = next_claim_.load();
    if (written >= claimed) return false;
    Report& head = slot(written);
    if (head.chunk_ready.load()) return true;
    if (!head.done.load()) return false;
    if (stalled_.load() > 0) return true;
    const std::size_t last = std::min(written + BATCH, end) - 1;
    return last < claimed && slot(last).done.load();
}

bool FileRun::head_done() {
    const std::size_t written = written_.load();
    return written < std::min(limit(), next_claim_.load()) && slot(written).done.load();
}

void FileRun::wake_writer() {
    if (!writer_waiting_.load() || !writer_may_go()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    writer_cv_.notify_one();
}

void FileRun::wake_workers() {
    std::lock_guard<std::mutex> lock(mutex_);
    workers_cv_.notify_all();
}

void FileRun::stop_all() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_before_.store(0);
        workers_cv_.notify_all();
    }
}

// Takes the reports that are done from the head on, or else the head's chunk; after
// waiting for either. Returns how many reports were taken.
std::size_t FileRun::take_reports(std::vector<ReportContent>& taken, std::size_t& first, bool& chunk) {
    {
        // Output does not wait long: what is in the buffer is written after OUTPUT_WAIT, and
        // the reports that are done are taken then even when the batch after them is not,
        // so that a slow run's output shows as it goes, and so does a failure to write it.
        std::unique_lock<std::mutex> lock(mutex_);
        writer_waiting_.store(true);
        const auto may_go = [&] { return writer_may_go(); };
        while (!may_go()) {
            if (!head_done() && !unflushed_) {
                if (writer_cv_.wait_for(lock, STOP_LOOK, may_go) || stop_asked()) break;
                continue;
            }
            if (writer_cv_.wait_for(lock, OUTPUT_WAIT, may_go) || stop_asked()) break;
            if (unflushed_) {
                writer_waiting_.store(false);
                lock.unlock();
                k_.out.flush();
                unflushed_ = false;
                if (k_.out.failed()) return 0;
                lock.lock();
                writer_waiting_.store(true);
            }
            if (head_done()) break;
        }
        writer_waiting_.store(false);
    }
    if (stop_signal_ != 0) return 0;  // what is done is written by stop_for_signal
    const std::size_t written = written_.load(), end = std::min(limit(), next_claim_.load());
    first = written;
    std::size_t n = 0;
    chunk = false;
    while (written + n < end && slot(written + n).done.load()) {
        Report& r = slot(written + n);
        ReportContent& t = taken[n++];
        held_.fetch_sub(r.content.text.size());
        t.file = r.content.file;
        t.text.swap(r.content.text);
        t.log.swap(r.content.log);
        t.rereads = r.content.rereads;
        t.max_depth = r.content.max_depth;
        t.counts = r.content.counts;
        t.outcome = r.content.outcome;
        t.read_error = r.content.read_error;
        t.overflow = r.content.overflow;
        t.out_of_memory = r.content.out_of_memory;
        r.done.store(false);
    }
    if (n > 0) {
        written_.store(written + n);
        if (stalled_.load() > 0) wake_workers();
    } else if (written < end && slot(written).chunk_ready.load()) {
        Report& head = slot(written);
        held_.fetch_sub(head.content.text.size());
        taken[0].file = head.content.file;
        taken[0].text.swap(head.content.text);
        head.chunk_ready.store(false);
        chunk = true;
        wake_workers();
    }
    return n;
}

int FileRun::write_reports() {
    int status = EXIT_CLEAN;
    std::vector<ReportContent>& taken = taken_;
    while (!k_.out.failed() && written_.load() < limit() && !stop_asked()) {
        bool chunk = false;
        std::size_t first = 0;
        const std::size_t n = take_reports(taken, first, chunk);
        if (chunk) write_report(first, taken[0], false, status);
        for (std::size_t i = 0; i < n && !k_.out.failed(); ++i) write_report(first + i, taken[i], true, status);
    }
    // Also where a signal cut a write short; the workers are not waited for then, since one
    // may wait for good (in the open of a FIFO).
    if (stop_asked()) stop_for_signal();
    stop_all();
    return status;
}

bool FileRun::stop_asked() {
    if (stop_signal_ == 0) stop_signal_ = env_.stop_signal();
    return stop_signal_ != 0;
}

// The reports done from the head on are finished: they are written whole; the head's
// part that streamed is dropped with the rest of what is under way.
void FileRun::stop_for_signal() {
    int status = EXIT_CLEAN;
    try {
        const std::size_t end = std::min(limit(), next_claim_.load());
        for (std::size_t i = written_.load(); i < end && slot(i).done.load() && !k_.out.failed(); ++i) {
            write_report(i, slot(i).content, true, status);  // its worker is done with it
            written_.store(i + 1);
        }
    } catch (const StackOverflowStop&) {  // that report was the last
    } catch (const std::bad_alloc&) {
    }
    stop_all();  // where end_by_signal returns, the workers end at their next block
    stop_by_signal(k_, env_, stop_signal_);
}

// Writes a report, or the next piece of the head report; throws StackOverflowStop after
// a report that ends in an overflow.
void FileRun::write_report(std::size_t index, ReportContent& t, bool whole, int& status) {
    if (!head_begun_) {
        head_begun_ = true;
        // The run-level calls the file's own context left to this thread, before its output.
        if (whole && t.outcome == FILE_CANT_ACCESS) {
            k_.renderer->cant_access(k_.out, k_.argv0, name(index));
            if (t.read_error == EISDIR) say_directory_needs_recursive(k_.out, env_, name(index));
        } else {
            k_.renderer->join_file(k_.out, t.file);
        }
        head_offset_ = k_.out.offset();
    }
    k_.out.put(t.text.data(), t.text.size());
    unflushed_ = true;
    t.text.clear();
    if (t.text.capacity() > KEPT_BYTES) std::string().swap(t.text);
    if (!whole) return;
    head_begun_ = false;
    if (k_.hooks.gate_log) {
        for (GateEvent e : t.log) {
            e.offset += head_offset_;
            k_.hooks.gate_log->push_back(e);
        }
    }
    t.log.clear();
    if (t.log.capacity() > KEPT_BYTES / sizeof(GateEvent)) std::vector<GateEvent>().swap(t.log);
    k_.rd.rereads += t.rereads;
    k_.nest.max_depth = std::max(k_.nest.max_depth, t.max_depth);
    k_.counts.add(t.counts);
    if (t.overflow || t.out_of_memory) {
        stop_all();
        if (t.overflow) throw StackOverflowStop{};
        throw std::bad_alloc();
    }
    k_.out.end_report();
    if (t.outcome == FILE_UNREADABLE) {
        k_.out.flush();  // the report first, where both go to one terminal
        complain_of_read_error(env_, &name(index), t.read_error);
    }
    status = std::max(status, status_of(t.outcome));
}

}  // namespace

int check_files_in_parallel(Checker& k, Environment& env, NameFeed& names, std::size_t first, int workers,
                            ProcessorBudget& processors, int& started) {
    // The run's thread only writes: its own processor goes to the first worker. (More
    // workers than processors only where the caller asks for them.)
    const int taken = processors.take(workers - 1);
    std::unique_ptr<FileRun> run;
    try {
        run = std::make_unique<FileRun>(k, env, names, first, workers, processors, taken + 1);
    } catch (const std::bad_alloc&) {
        processors.give_back(taken);
        started = 0;  // the names are checked one after another instead
        return EXIT_CLEAN;
    }
    started = run->start_workers();
    if (started == 0) return EXIT_CLEAN;
    return run->write_reports();
}

}  // namespace nestcheck
