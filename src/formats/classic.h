#pragma once

#include "records/renderer.h"

namespace nestcheck {

// The renderer of the default output, which every run without --format uses.
class ClassicRenderer : public Renderer {
public:
    void cant_access(Output& out, const std::string& argv0, const std::string& name) override;
    void record(Output& out, FileReport& file, const Record& r) override;
    void end_file(Output& out, FileReport& file, bool clean) override;
};

}  // namespace nestcheck
