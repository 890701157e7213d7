#include "formats/sarif.h"

#include "records/fingerprints.h"
#include "formats/fixes.h"
#include "formats/json.h"

namespace nestcheck {

namespace {

void put_text(Output& out, const char* text) {
    out.put("{\"text\": ");
    put_json_string(out, text);
    out.put_char('}');
}

void put_rule(Output& out, Rule rule) {
    const RuleInfo& info = rule_info(rule);
    out.put("            {\"id\": ");
    put_json_string(out, info.id);
    out.put(", \"name\": ");
    put_json_string(out, info.name);
    out.put(", \"shortDescription\": ");
    put_text(out, info.summary);
    out.put(", \"fullDescription\": ");
    put_text(out, info.description);
    out.print(", \"defaultConfiguration\": {\"level\": \"", level_word(info.level), "\"}, \"help\": ");
    put_text(out, info.help);
    out.put("}");
}

// Standard input is named as in the gnu format, "<stdin>": code scanning needs a URI.
void put_artifact(Output& out, const std::string* name) {
    out.put("\"artifactLocation\": {\"uri\": \"");
    if (name) put_uri(out, *name);
    else out.put(STDIN_URI);
    out.put("\"}");
}

void put_physical(Output& out, const std::string* name, Num line, Num column = 0) {
    out.put("\"physicalLocation\": {");
    put_artifact(out, name);
    if (line > 0) {
        out.print(", \"region\": {\"startLine\": ", line);
        if (column > 0) out.print(", \"startColumn\": ", column);
        out.put_char('}');
    }
    out.put_char('}');
}

// The fix as SARIF has it: a replacement that deletes nothing at the start of a line and
// inserts a line of its own there, since the log holds no text to find where a line's code
// ends. A fix that only the text could place (the end of an input whose last line has no
// line end) is left out.
void put_fix(Output& out, const std::string* name, const Insertion& fix) {
    if (fix.place == INSERT_NONE || fix.own_line_before <= 0) return;
    const Insertion own{INSERT_AS_LINE, fix.character, fix.own_line_before, fix.own_line_before, fix.own_indent};
    out.put(", \"fixes\": [{\"description\": {\"text\": \"");
    put_fix_in_words(out, own, true);  // nothing in it needs an escape
    out.put(".\"}, \"artifactChanges\": [{");
    put_artifact(out, name);
    const Num line = own.line;
    out.print(", \"replacements\": [{\"deletedRegion\": {\"startLine\": ", line, ", \"startColumn\": 1, \"endLine\": ",
              line, ", \"endColumn\": 1}, \"insertedContent\": {\"text\": ");
    put_json_string(out, fix_as_own_line(own));
    out.put("}}]}]}]");
}

}  // namespace

void SarifRenderer::begin_run(Output& out) {
    out.put("{\n"
            "  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
            "  \"version\": \"2.1.0\",\n"
            "  \"runs\": [\n"
            "    {\n"
            "      \"tool\": {\n"
            "        \"driver\": {\n"
            "          \"name\": \"nestcheck\",\n"
            "          \"version\": \"" NESTCHECK_VERSION "\",\n"
            "          \"semanticVersion\": \"" NESTCHECK_VERSION "\",\n"
            "          \"rules\": [\n");
    const int listed = modern_rules_ ? RULE_COUNT : FIRST_MODERN_RULE;
    for (int rule = 0; rule < listed; ++rule) {
        put_rule(out, static_cast<Rule>(rule));
        out.put(rule + 1 < listed ? ",\n" : "\n");
    }
    // Columns count characters, a tab one, as the reports' columns do.
    out.put("          ]\n"
            "        }\n"
            "      },\n"
            "      \"columnKind\": \"unicodeCodePoints\",\n"
            "      \"results\": [");
}

// In order, the separator before a file's first result is known when it is written;
// produced apart, the file starts its results without one and the join supplies it.
void SarifRenderer::record(Output& out, FileReport& file, const Record& r) {
    if (file.records > 0 || (file.in_order && results_ > 0)) out.put_char(',');
    ++file.records;
    out.print("\n        {\"ruleId\": \"", rule_info(r.rule).id, "\", \"ruleIndex\": ", static_cast<int>(r.rule),
              ", \"level\": \"", level_word(r.level), "\", \"message\": {\"text\": ");
    // The detail lines of a summary follow its heading, a blank between.
    out.put_char('"');
    for (int i = 0; i < r.part_count; ++i) {
        if (i > 0) out.put_char(' ');
        put_json_chars(out, r.text + r.part_begin(i), r.part_end[i] - r.part_begin(i));
    }
    out.put("\"}, \"locations\": [{");
    put_physical(out, file.name, r.line, r.column);
    out.put("}]");
    if (r.related_count > 0) {
        out.put(", \"relatedLocations\": [");
        for (int i = 0; i < r.related_count; ++i) {
            out.print(i > 0 ? ", " : "", "{\"id\": ", i + 1, ", ");
            put_physical(out, file.name, r.related[i].line);
            out.put(", \"message\": ");
            put_text(out, role_info(r.related[i].role).note);
            out.put_char('}');
        }
        out.put_char(']');
    }
    // Stable when lines move: what matches a result in an earlier log (--baseline).
    if (r.has_fingerprint) out.print(", \"partialFingerprints\": {\"", FINGERPRINT_KEY, "\": \"", fingerprint_text(r.fingerprint), "\"}");
    put_fix(out, file.name, r.fix);
    out.put_char('}');
}

// Each record closes its own object, so nothing is left to end, and a clean file leaves no trace
// in the results.
void SarifRenderer::end_file(Output&, FileReport&, bool) {}

void SarifRenderer::join_file(Output& out, const FileReport& file) {
    if (!file.in_order && file.records > 0 && results_ > 0) out.put_char(',');
    // Added after the test, so that a file's own records do not call for a comma before it: files
    // produced apart with 2, 0 and 3 records get one comma from here, before the third.
    results_ += file.records;
}

void SarifRenderer::cant_access(Output&, const std::string&, const std::string& name) {
    // Writing now would put the notification inside the open results array.
    unreadable_.push_back(name);
}

void SarifRenderer::end_run(Output& out, int status) {
    // Unreadable names and a run stopped by too deep a nesting leave work undone.
    const bool complete = unreadable_.empty() && status != EXIT_OVERFLOW;
    out.print("\n      ],\n"
              "      \"invocations\": [\n"
              "        {\n"
              "          \"executionSuccessful\": ", complete ? "true" : "false", ",\n"
              "          \"exitCode\": ", status);
    if (!unreadable_.empty()) {
        out.put(",\n          \"toolExecutionNotifications\": [");
        for (std::size_t i = 0; i < unreadable_.size(); ++i) {
            out.put(i > 0 ? ",\n" : "\n");
            out.put("            {\"level\": \"error\", \"message\": {\"text\": ");
            // The name may hold any byte, so the text goes through the JSON escaping.
            put_json_string(out, "Can't access " + unreadable_[i]);
            out.put("}, \"locations\": [{");
            put_physical(out, &unreadable_[i], 0);
            out.put("}]}");
        }
        out.put("\n          ]");
    }
    out.put("\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

}  // namespace nestcheck
