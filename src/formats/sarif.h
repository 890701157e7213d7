#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/renderer.h"

namespace nestcheck {

// One SARIF 2.1.0 log for the whole run: the tool and its rules first, then one result per
// record, then the invocation with the exit status and the names that could not be read.
class SarifRenderer : public Renderer {
public:
    // modern_rules: the rules only --modern reports are listed too.
    explicit SarifRenderer(bool modern_rules) : modern_rules_(modern_rules) {}
    void begin_run(Output& out) override;
    void cant_access(Output& out, const std::string& argv0, const std::string& name) override;
    void join_file(Output& out, const FileReport& file) override;
    void end_run(Output& out, int status) override;

    void record(Output& out, FileReport& file, const Record& r) override;
    void end_file(Output& out, FileReport& file, bool clean) override;

private:
    const bool modern_rules_;
    std::uint64_t results_ = 0;  // results of the files joined so far
    std::vector<std::string> unreadable_;
};

}  // namespace nestcheck
