// check_document: one document in memory checked as standard input, its records
// collected as they are rendered.
#include "setup/options.h"
#include "cli/run.h"
#include "nestcheck/diagnostics.h"

namespace nestcheck {

namespace {

Fix fix_of(const Insertion& i) {
    static const Fix::Place places[] = {Fix::Place::NONE, Fix::Place::AT_CODE_END, Fix::Place::AT_CODE_START,
                                        Fix::Place::AS_LINE, Fix::Place::AT_END};
    return Fix{places[i.place], i.character, i.line, i.own_line_before, i.own_indent};
}

class Collector : public Renderer {
public:
    explicit Collector(std::vector<Diagnostic>& into) : into_(into) {}
    void cant_access(Output&, const std::string&, const std::string&) override {}
    void end_file(Output&, FileReport&, bool) override {}
    void record(Output&, FileReport& file, const Record& r) override {
        ++file.records;
        Diagnostic d;
        d.level = r.level == LEVEL_ERROR ? Level::ERROR : r.level == LEVEL_WARNING ? Level::WARNING : Level::NOTE;
        d.rule = rule_info(r.rule).id;
        d.line = r.line;
        for (int i = 0; i < r.related_count; ++i) d.related.push_back(RelatedLine{r.related[i].line, role_info(r.related[i].role).id});
        // As the default output prints it after the prefix: a detail line's tab, and the
        // summary's detail lines each on a line of its own, led by a tab.
        if (r.detail) d.text += '\t';
        for (int i = 0; i < r.part_count; ++i) {
            if (i > 0) d.text += "\n\t";
            d.text.append(r.text + r.part_begin(i), r.part_end[i] - r.part_begin(i));
        }
        d.fix = fix_of(r.fix);
        into_.push_back(std::move(d));
    }

private:
    std::vector<Diagnostic>& into_;
};

class NullSink : public Sink {
public:
    bool write(const char*, std::size_t) override { return true; }
};

}  // namespace

std::vector<Diagnostic> check_document(std::string_view text, const std::vector<std::string>& options) {
    // Only options: a name would make the run read a file instead of the document.
    std::vector<std::string> args{"nestcheck"};
    for (const std::string& o : options)
        if (is_document_option(o)) args.push_back(o);
    MemoryEnvironment env;
    env.stdin_data.assign(text.data(), text.size());
    std::vector<Diagnostic> found;
    Collector collector(found);
    NullSink sink;
    run(args, env, sink, RunHooks(), collector);
    return found;
}

}  // namespace nestcheck
