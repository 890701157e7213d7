#include "protocol/diagnostic_json.h"

#include "protocol/positions.h"

namespace nestcheck::lsp {

namespace {

// The protocol's DiagnosticSeverity.
int severity_of(Level level) {
    switch (level) {
    case Level::ERROR: return 1;
    case Level::WARNING: return 2;
    default: return 3;
    }
}


// A record that names no line is about the whole file: it goes on the first.
std::int64_t shown_line(const Diagnostic& d) { return d.line > 0 ? d.line : 1; }

// The message without the tab that leads a detail line in the default output.
std::string message_of(const Diagnostic& d) {
    std::size_t skip = d.text.find_first_not_of('\t');
    return skip == std::string::npos ? d.text : d.text.substr(skip);
}

}  // namespace

nlohmann::json range_json(const Range& r) {
    return {{"start", {{"line", r.start.line}, {"character", r.start.character}}},
            {"end", {{"line", r.end.line}, {"character", r.end.character}}}};
}

// The end-of-file summary adds up imbalances that each have a diagnostic of their own.
bool is_published(const Diagnostic& d) { return d.rule != "summary"; }

nlohmann::json to_lsp_diagnostics(std::string_view text, const std::string& uri,
                                  const std::vector<Diagnostic>& records) {
    // Every line wanted, primary and related, mapped in one pass over the text.
    std::vector<std::int64_t> lines;
    for (const Diagnostic& d : records) {
        if (!is_published(d)) continue;
        lines.push_back(shown_line(d));
        for (const RelatedLine& r : d.related) lines.push_back(r.line);
    }
    std::vector<Range> ranges = line_ranges(text, lines);

    nlohmann::json out = nlohmann::json::array();
    std::size_t next = 0;
    for (const Diagnostic& d : records) {
        if (!is_published(d)) continue;
        nlohmann::json diagnostic = {
            {"range", range_json(ranges[next++])},
            {"severity", severity_of(d.level)},
            {"code", d.rule},
            {"source", "nestcheck"},
            {"message", message_of(d)},
        };
        if (!d.related.empty()) {
            nlohmann::json related = nlohmann::json::array();
            for (const RelatedLine& r : d.related) {
                related.push_back({{"location", {{"uri", uri}, {"range", range_json(ranges[next++])}}},
                                   {"message", r.role}});
            }
            diagnostic["relatedInformation"] = std::move(related);
        }
        out.push_back(std::move(diagnostic));
    }
    return out;
}

}  // namespace nestcheck::lsp
