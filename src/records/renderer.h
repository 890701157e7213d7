// The door by which the gate's records go out: each output format is a renderer of them
// (in formats/), and nothing else decides what a run prints about its inputs.
//
// A run may check files at once, each into a buffer of its own that is written out in
// file order. So that this works, a renderer keeps apart what belongs to the run (written
// by begin_run, cant_access, join_file and end_run, on the run's thread, in order) from
// what belongs to one file (begin_file, record and end_file, which touch only that file's
// FileReport and output, and may run on any thread).
#pragma once

#include <cstdint>
#include <string>

#include "records/output.h"
#include "records/record.h"

namespace nestcheck {

enum Format : int { FORMAT_CLASSIC, FORMAT_GNU, FORMAT_SARIF };

// What a renderer knows of the file it renders.
struct FileReport {
    const std::string* name = nullptr;  // null for standard input
    // True when the file's output is written straight after the run's earlier output, as
    // it is produced; false when it is produced apart and joined later by join_file.
    bool in_order = true;
    std::uint64_t records = 0;  // records rendered so far
};

class Renderer {
public:
    virtual ~Renderer() = default;

    virtual void begin_run(Output& out) { (void)out; }
    // A name that could not be read, in place of its file's output.
    virtual void cant_access(Output& out, const std::string& argv0, const std::string& name) = 0;
    // Once per checked file, in file order: before its output is written when that was
    // produced apart, after it otherwise.
    virtual void join_file(Output& out, const FileReport& file) { (void)out, (void)file; }
    virtual void end_run(Output& out, int status) { (void)out, (void)status; }

    virtual void begin_file(Output& out, FileReport& file) { (void)out, (void)file; }
    virtual void record(Output& out, FileReport& file, const Record& r) = 0;
    // clean: the file's report ends as a clean file's, with no summary and no error shown.
    virtual void end_file(Output& out, FileReport& file, bool clean) = 0;
};

// Renders nothing: the renderer of a check whose output nobody reads (a segment's, whose
// records the run renders itself where it checks that text), until a front end sets one.
class SilentRenderer : public Renderer {
public:
    void cant_access(Output&, const std::string&, const std::string&) override {}
    void record(Output&, FileReport&, const Record&) override {}
    void end_file(Output&, FileReport&, bool) override {}
};

}  // namespace nestcheck
