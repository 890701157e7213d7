// The command line: the single-dash options and the table of long options.
#include "setup/options.h"

#include <algorithm>
#include <cstring>

namespace nestcheck {

namespace {

using Apply = bool (*)(CommandLine& cl, const std::string& value, std::string& problem);

// The long options: a row each. With takes_value, the value follows '=' or is the next
// argument; project_file: whether a project file may hold it.
struct LongOption {
    const char* name;
    bool takes_value;
    bool project_file;
    // Stores the value in cl. On a value it refuses it returns false with problem set, which
    // read_long_option copies to cl.error.
    Apply apply;
};

// Empty items are kept: "c,,h" gives "c", "" and "h", and an empty value gives one empty item. The
// callers thus see a stray comma and can refuse it.
std::vector<std::string> split_list(const std::string& value) {
    std::vector<std::string> items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = value.find(',', from);
        items.push_back(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return items;
        from = comma + 1;
    }
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// ", did you mean 'X'?" for the closest candidate, or nothing.
std::string suggestion(const std::string& word, const std::vector<std::string>& candidates, const char* lead = "") {
    // The lead is put on only after the search, so names are compared without their dashes but
    // shown with them.
    const std::string best = closest(word, candidates);
    return best.empty() ? std::string() : "; did you mean " + quoted(lead + best) + "?";
}

bool set_format(CommandLine& cl, const std::string& value, std::string& problem) {
    // Used only for the suggestion; a format added to the chain below must be added here too.
    static const std::vector<std::string> formats{"classic", "gnu", "sarif"};
    if (value == "classic") cl.options.format = FORMAT_CLASSIC;
    else if (value == "gnu") cl.options.format = FORMAT_GNU;
    else if (value == "sarif") cl.options.format = FORMAT_SARIF;
    else {
        problem = "unknown format " + quoted(value) + " for --format (classic, gnu or sarif)" +
                  suggestion(value, formats);
        return false;
    }
    return true;
}

// In this and the setters like it, the assignment yields true, which sets the flag and reports
// success in one step.
bool set_help(CommandLine& cl, const std::string&, std::string&) { return cl.options.help = true; }
bool set_version(CommandLine& cl, const std::string&, std::string&) { return cl.options.version = true; }
bool set_modern(CommandLine& cl, const std::string&, std::string&) { return cl.options.modern = true; }
bool set_lsp(CommandLine& cl, const std::string&, std::string&) { return cl.options.lsp = true; }
bool set_statistics(CommandLine& cl, const std::string&, std::string&) { return cl.options.statistics = true; }
bool set_list_rules(CommandLine& cl, const std::string&, std::string&) { return cl.list_rules = true; }
bool set_recursive(CommandLine& cl, const std::string&, std::string&) { return cl.recursive = true; }
bool set_no_config(CommandLine& cl, const std::string&, std::string&) { return cl.no_config = true; }

bool set_max_messages(CommandLine& cl, const std::string& value, std::string& problem) {
    Num n = 0;
    // At most nine digits are accepted, so the largest limit is 999999999. An empty value, a sign
    // or a blank is refused.
    bool ok = !value.empty() && value.size() <= 9;
    for (char c : value) {
        if (c < '0' || c > '9') ok = false;
        else n = n * 10 + (c - '0');
    }
    if (!ok) {
        problem = "--max-messages takes a number of messages (0 for no limit), not " + quoted(value);
        return false;
    }
    // A 0 is stored as given and differs from the initial -1, which settle_options takes to mean
    // that no limit was asked for.
    cl.max_messages = n;
    return true;
}

bool set_extensions(CommandLine& cl, const std::string& value, std::string& problem) {
    // The names are gathered apart, so a refused value leaves cl.extensions as it was. An accepted
    // one replaces the whole list, the default c and h included.
    std::vector<std::string> extensions;
    for (std::string e : split_list(value)) {
        // One leading dot is dropped, so ".c" and "c" mean the same, and "." becomes empty and is
        // refused below.
        if (!e.empty() && e[0] == '.') e.erase(0, 1);
        if (e.empty() || e.find('/') != std::string::npos) {
            problem = "--extensions takes names such as c,h,inc, not " + quoted(value);
            return false;
        }
        extensions.push_back(e);
    }
    cl.extensions = extensions;
    return true;
}

std::vector<std::string> rule_ids() {
    // "all" is no rule, but switch_rules takes it, so it has to be among the names a suggestion
    // can offer.
    std::vector<std::string> ids{"all"};
    for (int r = 0; r < RULE_COUNT; ++r) ids.push_back(rule_info(static_cast<Rule>(r)).id);
    return ids;
}

// --disable and --enable: each rule of the list, or all those that may be off.
bool switch_rules(CommandLine& cl, const std::string& value, bool off, std::string& problem) {
    // The bits are collected first and applied at the end, so a list with one bad name changes
    // nothing.
    std::uint32_t rules = 0;
    for (const std::string& id : split_list(value)) {
        Rule rule;
        // "all" quietly leaves out the rules that must stay on, while naming such a rule is an
        // error.
        if (id == "all") {
            for (int r = 0; r < RULE_COUNT; ++r)
                if (rule_can_be_off(static_cast<Rule>(r))) rules |= rule_bit(static_cast<Rule>(r));
            continue;
        }
        if (!rule_of_id(id, rule)) {
            problem = "unknown rule " + quoted(id) + " in --" + (off ? "disable" : "enable") + "=" + value +
                      suggestion(id, rule_ids()) + " (nestcheck --list-rules lists them)";
            return false;
        }
        if (!rule_can_be_off(rule)) {
            problem = "the rule " + quoted(id) + " cannot be switched off";
            return false;
        }
        rules |= rule_bit(rule);
    }
    // Options act in the order they are read: --disable=all followed by --enable=X leaves X on,
    // and the reverse order leaves X off.
    if (off) cl.options.rules_off |= rules;
    else cl.options.rules_off &= ~rules;
    return true;
}

bool set_disable(CommandLine& cl, const std::string& value, std::string& problem) {
    return switch_rules(cl, value, true, problem);
}
bool set_enable(CommandLine& cl, const std::string& value, std::string& problem) {
    return switch_rules(cl, value, false, problem);
}


bool set_baseline(CommandLine& cl, const std::string& value, std::string& problem) {
    // Without this check an empty value would become the name of the project directory itself, or
    // stay empty, as if no baseline were asked for.
    if (value.empty()) {
        problem = "--baseline takes the name of a SARIF log";
        return false;
    }
    // A project file's names are relative to its directory.
    cl.baseline = value[0] == '/' ? value : cl.project_dir + value;
    return true;
}

// Both the lookup and the suggestions read this table, so a new row is enough to make an option
// known. One that should also reach checks of a text in memory needs an entry in
// is_document_option.
const LongOption long_options[] = {
    {"format", true, true, set_format},
    {"modern", false, true, set_modern},
    {"recursive", false, true, set_recursive},
    {"extensions", true, true, set_extensions},
    {"disable", true, true, set_disable},
    {"enable", true, true, set_enable},
    {"max-messages", true, true, set_max_messages},
    {"statistics", false, true, set_statistics},
    {"list-rules", false, false, set_list_rules},
    {"baseline", true, true, set_baseline},
    {"no-config", false, false, set_no_config},
    {"help", false, false, set_help},
    {"version", false, false, set_version},
    {"lsp", false, false, set_lsp},
};

// The match is exact, with no shortened names; those only lead to a suggestion. The result points
// into the static table, or is null.
const LongOption* find_option(const std::string& name) {
    for (const LongOption& o : long_options)
        if (name == o.name) return &o;
    return nullptr;
}

std::vector<std::string> option_names() {
    std::vector<std::string> names;
    for (const LongOption& o : long_options) names.push_back(o.name);
    return names;
}

// The edit distance, with a swap of two neighbours as one edit.
std::size_t distance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size(), m = b.size();
    // d[i][j] is the number of edits that turn the first i characters of a into the first j of b.
    // Row 0 and column 0 are pure insertions and deletions.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three ways to get here are to drop a character of a, to insert one of b, or to
            // replace one, which is free when both are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // For "gun" and "gnu" the last two characters are crossed, so d[3][3] is d[1][1] + 1 =
            // 1, where single edits alone would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// Returns false when nothing but blanks was there. The '\r' counts as a blank, so lines that end
// in CR LF read like others.
bool trim_blanks(std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        s.clear();
        return false;
    }
    s = s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
    return true;
}

}  // namespace

std::string closest(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    std::size_t best_distance = 0;
    for (const std::string& c : candidates) {
        // A candidate that starts with the word is what a shortened name meant.
        const std::size_t d = c.compare(0, word.size(), word) == 0 && !word.empty() ? 1 : distance(word, c);
        // Only a smaller distance replaces the best so far, so among equals the earlier candidate
        // wins, and the order of the list matters.
        if (best.empty() || d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    // Close means at most a third of the word wrong (and at least one edit allowed).
    const std::size_t allowed = std::max<std::size_t>(1, (word.size() + 2) / 3);
    // The allowance rounds up: a word of five letters may have two edits, one of three letters a
    // single one. So "sarfi" finds "sarif", while "xml" is three edits from "gnu" and gets no
    // suggestion.
    return best_distance <= allowed ? best : std::string();
}

// Finds the option's row, checks its source, settles where the value comes from, and applies it.
// The argument must begin with "--", which both callers have checked.
bool read_long_option(const std::string& arg, const std::string* next, bool& took_next, OptionSource from,
                      CommandLine& cl) {
    took_next = false;
    // The first '=' divides name and value, so a value may hold more of them. In "--format=gnu" it
    // stands at 8, and the name is the 6 characters from 2.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const LongOption* o = find_option(name);
    if (!o) {
        cl.error = "unknown option " + quoted(arg.substr(0, equals)) + suggestion(name, option_names(), "--");
        return false;
    }
    const std::string option = "--" + name;
    if (from == FROM_PROJECT_FILE && !o->project_file) {
        cl.error = option + " belongs on the command line, not in a project file";
        return false;
    }
    std::string value;
    if (!o->takes_value) {
        // Even an empty value, as in "--modern=", is refused.
        if (equals != std::string::npos) {
            cl.error = option + " takes no value";
            return false;
        }
    } else if (equals != std::string::npos) {
        // "--format=" gives an empty value and does not fall back on the next argument.
        value = arg.substr(equals + 1);
    } else if (next) {
        // The next argument is taken whatever it looks like, even if it begins with dashes. The
        // caller must then step over it.
        value = *next;
        took_next = true;
    } else {
        cl.error = option + " needs a value (" + option + "=VALUE)";
        return false;
    }
    std::string problem;
    if (!o->apply(cl, value, problem)) {
        cl.error = problem;
        return false;
    }
    // A value taken from the next argument is joined on with '=', so that both spellings are
    // recorded alike and match the "--format=" kind of entry in is_document_option. This comes
    // after apply, so a refused option is not recorded.
    const std::string canonical = o->takes_value ? option + "=" + value : option;
    if (is_document_option(canonical)) cl.document_options.push_back(canonical);
    return true;
}

// A separate pass over the arguments, since the project file is read before them and the answer is
// needed by then. What stands after "--" is a name and does not count.
bool asks_no_config(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i)
        if (args[i] == "--no-config") return true;
    return false;
}

void read_arguments(const std::vector<std::string>& args, CommandLine& cl) {
    bool options_ended = false;  // after "--"
    bool names_begun = false;    // after the first name, single-dash arguments are names
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_ended) {
            cl.names.push_back(a);
        } else if (a == "--") {
            options_ended = true;
        } else if (a.compare(0, 2, "--") == 0) {
            bool took_next = false;
            // The first bad option ends the reading with cl.error set; the arguments after it are
            // not looked at.
            if (!read_long_option(a, i + 1 < args.size() ? &args[i + 1] : nullptr, took_next, FROM_COMMAND_LINE, cl))
                return;
            // The argument taken as a value must not be read again as a name or an option.
            if (took_next) ++i;
        } else if (!names_begun && !a.empty() && a[0] == '-') {
            if (a == "-v") ++cl.options.verbose;
            else if (a == "-q" || a == "-s") cl.options.warnings_off = true;
            if (a == "-v" || a == "-q" || a == "-s") cl.document_options.push_back(a);
            // Any other argument that begins with '-' is ignored.
        } else {
            // From here on "-v" is a file name, but long options are still recognised, since they
            // are tested before this.
            names_begun = true;
            cl.names.push_back(a);
        }
    }
}

bool read_project_text(const std::string& path, const std::string& text, CommandLine& cl) {
    // Editors that save UTF-8 with a byte order mark put one before the first line.
    static const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
    std::size_t from = text.compare(0, 3, BYTE_ORDER_MARK) == 0 ? 3 : 0;
    // Each line is counted, blank and comment lines too, so that the number in a problem is the
    // one an editor shows.
    for (Num line = 1; from < text.size(); ++line) {
        std::size_t end = text.find('\n', from);
        // The last line may lack its line end.
        if (end == std::string::npos) end = text.size();
        std::string option = text.substr(from, end - from);
        // Moved on before the line is looked at, because a blank line leaves the body early by
        // continue.
        from = end + 1;
        // A comment runs from a '#' at the start or after a blank to the line end.
        for (std::size_t hash = option.find('#'); hash != std::string::npos; hash = option.find('#', hash + 1)) {
            // A '#' inside a word stays part of the value: "--baseline=a#b.sarif" is kept whole,
            // while "--modern # new" loses its end.
            if (hash == 0 || option[hash - 1] == ' ' || option[hash - 1] == '\t') {
                option.erase(hash);
                break;
            }
        }
        if (!trim_blanks(option)) continue;
        const std::string where = path + ":" + std::to_string(line) + ": ";
        // A lone "--" is refused as well, as a project file has no names to set apart.
        if (option.compare(0, 2, "--") != 0 || option == "--") {
            cl.error = where + "not a long option: " + quoted(option) + " (a project file holds long options, one on each line)";
            return false;
        }
        // "--format gnu" on one line is "--format=gnu".
        const std::size_t blank = option.find_first_of(" \t");
        // With no '=' at all, find gives npos, which is greater than any position, so one test
        // covers both cases. "--baseline a=b.sarif" is joined at the blank, while "--baseline=my
        // log.sarif" has its '=' first and is left alone.
        if (blank != std::string::npos && option.find('=') > blank) {
            std::string value = option.substr(blank);
            trim_blanks(value);
            option = option.substr(0, blank) + "=" + value;
        }
        bool took_next = false;
        // No next argument is passed, so a value must stand on the option's own line. The options
        // of earlier lines stay applied when a later one fails.
        if (!read_long_option(option, nullptr, took_next, FROM_PROJECT_FILE, cl)) {
            cl.error = where + cl.error;
            return false;
        }
        ++cl.project_options;
    }
    return true;
}

// To be called once all options are read, so that their order does not matter: the limit depends
// on the format, which may be given after it. With no limit asked for, SARIF gets 0 and the others
// MESSAGE_LIMIT; a given number, 0 included, holds for every format.
void settle_options(CommandLine& cl) {
    Options& o = cl.options;
    // The listings belong to the default output; the other formats are read by programs.
    if (o.format != FORMAT_CLASSIC) o.verbose = 0;
    // A SARIF log's results have fingerprints.
    o.fingerprints = o.format == FORMAT_SARIF;
    // A SARIF log is read by programs, which want every result.
    o.message_limit = cl.max_messages >= 0 ? cl.max_messages : o.format == FORMAT_SARIF ? 0 : MESSAGE_LIMIT;
}

bool is_document_option(const std::string& arg) {
    if (arg == "-q" || arg == "-s" || arg == "-v") return true;
    // An entry that ends in '=' matches by its beginning, the others only as a whole:
    // "--format=gnu" passes, "--format" alone and "--modern=1" do not. The arguments must
    // therefore be in the joined form that read_long_option records.
    static const char* const kept[] = {"--modern", "--disable=", "--enable=", "--max-messages=", "--format="};
    for (const char* k : kept) {
        const std::size_t n = std::strlen(k);
        if (k[n - 1] == '=' ? arg.compare(0, n, k) == 0 : arg == k) return true;
    }
    return false;
}

}  // namespace nestcheck
