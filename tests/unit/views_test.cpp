// Every golden case run in-process three ways: the default output, --format=gnu and
// --format=sarif are views of the same records, so each must name the same diagnostics,
// in the same order, with the same severities and lines, and end with the same status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "cli/run.h"
#include "golden_cases.h"

namespace {

using nestcheck::MemoryEnvironment;
using nestcheck::RunResult;

// One diagnostic as a view shows it.
struct Seen {
    std::string level;        // error, warning, note
    std::vector<long> lines;  // every line it names, sorted
    std::string text;         // gnu and sarif only
    long column = 0;          // gnu and sarif only: of the primary line, 0 for none
    std::string rule;         // gnu and sarif only
    // Text is left out because the default output may show only the beginning of what the other
    // views show. The test compares texts separately.
    bool operator==(const Seen& o) const { return level == o.level && lines == o.lines; }
};

// Makes failure messages readable, one diagnostic per row: level, line numbers, a bar, then the
// text.
std::string show(const std::vector<Seen>& v) {
    std::string s;
    for (const Seen& d : v) {
        s += d.level;
        for (long l : d.lines) s += " " + std::to_string(l);
        s += " | " + d.text + "\n";
    }
    return s;
}

// Empty lines in the middle are kept, but a final newline adds no empty element: "a\n\nb\n" gives
// "a", "" and "b". A last line without a newline is kept too.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// The line numbers a default-format message names: "line N", "lines A, B", "Line N:".
std::vector<long> named_lines(const std::string& text) {
    static const std::regex named("[Ll]ines? ([0-9]+)(?:, ([0-9]+))?");
    std::vector<long> lines;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
        lines.push_back(std::stol((*it)[1]));
        // The second group is unmatched when one line is named, and std::stol would throw on its
        // empty text.
        if ((*it)[2].matched) lines.push_back(std::stol((*it)[2]));
    }
    // Sorted because a message may name its lines in another order than the other views, and the
    // vectors are compared element by element.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// compare clamps the length to what s has, so an s shorter than p simply gives false.
bool starts(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// A name as the default output prints it, by the rule the manual gives: as given, unless
// it holds a control byte; then those and its backslashes are escaped.
std::string printed_name(const std::string& name) {
    auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    if (std::none_of(name.begin(), name.end(), control)) return name;
    std::string out;
    for (unsigned char c : name) {
        static const char hex[] = "0123456789abcdef";
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (control(c)) out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else out += static_cast<char>(c);
    }
    return out;
}

// The diagnostics of the default output; names are the files the case names.
std::vector<Seen> classic_view(const std::string& out, const std::vector<std::string>& names, int& unreadable) {
    // Matches the nesting listing, which is not a diagnostic. One optional character and a blank
    // may come first, as in "x 3: type if". With a newline as prefix, the split leaves an empty
    // line and then " 3: type if", and both are skipped.
    static const std::regex listing("^([\\s\\S]? )?[0-9]+: type .*");
    std::vector<Seen> seen;
    bool in_summary = false;
    for (const std::string& line : lines_of(out)) {
        if (line.empty() || std::regex_match(line, listing)) continue;
        // Files that can't be read are counted instead of listed, so the three views can be
        // compared on the count alone.
        if (starts(line, "nestcheck: Can't access ")) {
            ++unreadable;
            continue;
        }
        std::string rest = line;
        bool prefixed = false;
        // The first match wins, so the caller passes the names longest first.
        for (const std::string& n : names) {
            if (starts(line, n + ": ")) {
                rest = line.substr(n.size() + 2);
                prefixed = true;
                break;
            }
        }
        if (rest == " OK") continue;
        if (!prefixed && in_summary && starts(rest, "\t")) continue;  // a summary's detail line
        in_summary = false;
        Seen d;
        if (rest == "Other error messages being suppressed." || rest == "Further warning messages being suppressed.") {
            d.level = "note";
        } else if (starts(rest, "*")) {
            d.level = "error";
            rest = rest.substr(1);
        } else if (!prefixed && (starts(rest, "Summary:") || starts(rest, "Unclosed brak at EOF:"))) {
            d.level = "error";  // printed although the gate said no, without the prefix
        } else {
            d.level = "warning";
        }
        // Only a bare heading opens a summary. The tab lines after it are then skipped until some
        // other diagnostic line clears the flag.
        in_summary = rest == "Summary:";
        d.lines = named_lines(rest);
        d.text = rest;
        seen.push_back(d);
    }
    return seen;
}

std::vector<Seen> gnu_view(const std::string& out, int& unreadable) {
    // FILE[:LINE[:COLUMN]]: LEVEL: TEXT, and " [rule-id]" after the text of a diagnostic.
    static const std::regex located("^(.*?)(?::([0-9]+)(?::([0-9]+))?)?: (error|warning|note): (.*?)( \\[([a-z-]+)\\])?$");
    std::vector<Seen> seen;
    for (const std::string& line : lines_of(out)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, located)) << "gnu line: " << line;
        if (m.empty()) continue;
        const std::string text = m[5];
        if (starts(text, "Can't access ")) {
            ++unreadable;
            continue;
        }
        const long at = m[2].matched ? std::stol(m[2]) : 0;
        if (m[4] == "note" && at > 0) {  // another line of the diagnostic before it
            EXPECT_FALSE(m[6].matched) << "a note of another line names no rule: " << line;
            EXPECT_FALSE(seen.empty()) << line;
            if (seen.empty()) continue;
            seen.back().lines.push_back(at);
            std::sort(seen.back().lines.begin(), seen.back().lines.end());
            continue;
        }
        Seen d{m[4], {}, text, 0, {}};
        EXPECT_TRUE(m[6].matched) << "a diagnostic ends with its rule id: " << line;
        d.rule = m[7];
        d.column = m[3].matched ? std::stol(m[3]) : 0;
        if (at > 0) d.lines.push_back(at);
        seen.push_back(d);
    }
    return seen;
}

std::vector<Seen> sarif_view(const std::string& out, int& unreadable, int& exit_code) {
    std::vector<Seen> seen;
    const nlohmann::json log = nlohmann::json::parse(out);  // throws on a log that is not JSON
    const nlohmann::json& run = log.at("runs").at(0);
    const nlohmann::json& rules = run.at("tool").at("driver").at("rules");
    auto line_of = [](const nlohmann::json& location) -> long {
        const nlohmann::json& physical = location.at("physicalLocation");
        return physical.contains("region") ? physical["region"].at("startLine").get<long>() : 0;
    };
    for (const nlohmann::json& r : run.at("results")) {
        EXPECT_EQ(rules.at(r.at("ruleIndex").get<std::size_t>()).at("id"), r.at("ruleId"));
        Seen d{r.at("level"), {}, r.at("message").at("text"), 0, {}};
        d.rule = r.at("ruleId");
        const nlohmann::json& primary = r.at("locations").at(0).at("physicalLocation");
        if (primary.contains("region") && primary["region"].contains("startColumn"))
            d.column = primary["region"]["startColumn"].get<long>();
        if (long at = line_of(r.at("locations").at(0))) d.lines.push_back(at);
        if (r.contains("relatedLocations"))
            for (const nlohmann::json& l : r["relatedLocations"]) d.lines.push_back(line_of(l));
        std::sort(d.lines.begin(), d.lines.end());
        seen.push_back(d);
    }
    const nlohmann::json& invocation = run.at("invocations").at(0);
    exit_code = invocation.at("exitCode");
    if (invocation.contains("toolExecutionNotifications")) unreadable = static_cast<int>(invocation["toolExecutionNotifications"].size());
    return seen;
}

// The default output's text of a message, after its prefix, without the summary's tab lines.
std::string joined_classic_text(const Seen& d) {
    // Drops one leading tab if there is one. Unprefixed detail lines below a bare summary heading
    // were already skipped by classic_view.
    std::string t = d.text;
    if (starts(t, "\t")) t = t.substr(1);
    return t;
}

// The parameter is the name of a case file. One test runs all cases of that file, so a case is
// identified in failures by its trace.
class Views : public ::testing::TestWithParam<std::string> {};

TEST_P(Views, NameTheSameDiagnostics) {
    std::ifstream in(std::filesystem::path(NESTCHECK_GOLDEN_DIR) / GetParam(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<golden::Case> cases = golden::parse_cases(text.str());
    for (const golden::Case& c : cases) {
        SCOPED_TRACE("case: " + c.name);
        std::vector<std::string> args{"nestcheck"};
        args.insert(args.end(), c.args->begin(), c.args->end());
        // Cases about the long options themselves choose their own output.
        if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return starts(a, "--"); })) continue;
        std::vector<std::string> names;
        std::size_t first = 1;
        while (first < args.size() && !args[first].empty() && args[first][0] == '-') ++first;
        for (std::size_t i = first; i < args.size(); ++i) names.push_back(printed_name(args[i]));
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

        MemoryEnvironment env;
        for (const golden::FileEntry& f : c.files) env.files[f.name] = f.content;
        env.stdin_data = c.stdin_data;
        auto with_format = [&](const char* format) {
            std::vector<std::string> a = args;
            a.insert(a.begin() + 1, format);
            return nestcheck::run_in_memory(a, env);
        };
        const RunResult classic = nestcheck::run_in_memory(args, env);
        const RunResult gnu = with_format("--format=gnu");
        // The message limit of the default output, which a SARIF log has only when asked.
        std::vector<std::string> limited = args;
        limited.insert(limited.begin() + 1, {"--format=sarif", "--max-messages=9"});
        const RunResult sarif = nestcheck::run_in_memory(limited, env);

        int classic_unreadable = 0, gnu_unreadable = 0, sarif_unreadable = 0, sarif_exit = -1;
        const std::vector<Seen> from_classic = classic_view(classic.output, names, classic_unreadable);
        const std::vector<Seen> from_gnu = gnu_view(gnu.output, gnu_unreadable);
        std::vector<Seen> from_sarif;
        try {
            from_sarif = sarif_view(sarif.output, sarif_unreadable, sarif_exit);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "SARIF log: " << e.what() << "\n" << sarif.output;
        }
        EXPECT_TRUE(from_classic == from_gnu) << "default:\n" << show(from_classic) << "gnu:\n" << show(from_gnu);
        ASSERT_EQ(from_gnu.size(), from_sarif.size()) << "gnu:\n" << show(from_gnu) << "sarif:\n" << show(from_sarif);
        for (std::size_t i = 0; i < from_gnu.size(); ++i) {
            EXPECT_EQ(from_gnu[i].level, from_sarif[i].level) << i;
            EXPECT_EQ(from_gnu[i].lines, from_sarif[i].lines) << i;
            EXPECT_EQ(from_gnu[i].text, from_sarif[i].text) << i;
            EXPECT_EQ(from_gnu[i].rule, from_sarif[i].rule) << i;
            EXPECT_EQ(from_gnu[i].column, from_sarif[i].column) << i;
            // A heading's own text is the default output's; a summary adds its detail lines.
            if (i < from_classic.size()) {
                EXPECT_TRUE(starts(from_gnu[i].text, joined_classic_text(from_classic[i])))
                    << from_gnu[i].text << " | " << from_classic[i].text;
            }
        }
        EXPECT_EQ(classic_unreadable, gnu_unreadable);
        EXPECT_EQ(classic_unreadable, sarif_unreadable);
        EXPECT_EQ(classic.status, gnu.status);
        EXPECT_EQ(classic.status, sarif.status);
        EXPECT_EQ(classic.status, sarif_exit);
    }
}

// The guide's table of rule ids names every rule the SARIF log describes, with its level.
TEST(RuleIds, TheGuideListsEveryRule) {
    std::ifstream in(std::string(NESTCHECK_GOLDEN_DIR) + "/../../docs/diagnostics.md");
    std::stringstream guide;
    guide << in.rdbuf();
    // A stream that failed to open gives empty text without throwing; stopping here avoids one
    // misleading failure per rule.
    ASSERT_FALSE(guide.str().empty());
    MemoryEnvironment env;
    // The input hardly matters, since only the log's description of the rules is read, not its
    // results.
    env.stdin_data = "int x;\n";
    const nlohmann::json log = nlohmann::json::parse(nestcheck::run_in_memory({"nc", "--format=sarif"}, env).output);
    const nlohmann::json& rules = log.at("runs").at(0).at("tool").at("driver").at("rules");
    // Adding or removing a rule means changing this count together with the guide's table.
    EXPECT_EQ(rules.size(), 22u);
    for (const nlohmann::json& rule : rules) {
        // Spacing and backquotes must match the guide's table exactly, and the level must follow
        // the id in the next column.
        const std::string row = "| `" + rule.at("id").get<std::string>() + "` | " +
                                rule.at("defaultConfiguration").at("level").get<std::string>() + " |";
        EXPECT_NE(guide.str().find(row), std::string::npos) << row;
    }
}

// Base names only: the parameter is part of each test's name, which should not depend on
// where the tree is checked out.
std::vector<std::string> case_files() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(NESTCHECK_GOLDEN_DIR))
        if (e.path().extension() == ".cases") files.push_back(e.path().filename().string());
    // Directory iteration has no specified order; sorting keeps the order of the tests the same
    // everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(GoldenCases, Views, ::testing::ValuesIn(case_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Drops the .cases extension, since googletest accepts only letters,
                             // digits and underscores here. The base names of case files must keep
                             // to those characters.
                             return std::filesystem::path(info.param).stem().string();
                         });

}  // namespace
