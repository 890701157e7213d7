// The command line: the single-dash options and the table of long options.
#include "cli/options.h"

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
    // Gets an empty value when the option takes none. On false, problem holds the message that
    // read_long_option passes on as the error.
    Apply apply;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// ", did you mean 'X'?" for the closest candidate, or nothing.
std::string suggestion(const std::string& word, const std::vector<std::string>& candidates, const char* lead = "") {
    // The candidates are compared without lead, which is only put in front in the message: "modrn"
    // leads to '--modern'.
    const std::string best = closest(word, candidates);
    return best.empty() ? std::string() : "; did you mean " + quoted(lead + best) + "?";
}

bool set_format(CommandLine& cl, const std::string& value, std::string& problem) {
    // Used only for the suggestion; the chain of comparisons below decides what is accepted, so a
    // new format has to be added to both.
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

// The assignment's own value, true, doubles as the report of success, here and in the three
// setters below.
bool set_help(CommandLine& cl, const std::string&, std::string&) { return cl.options.help = true; }
bool set_version(CommandLine& cl, const std::string&, std::string&) { return cl.options.version = true; }
bool set_modern(CommandLine& cl, const std::string&, std::string&) { return cl.options.modern = true; }
bool set_lsp(CommandLine& cl, const std::string&, std::string&) { return cl.options.lsp = true; }

const LongOption long_options[] = {
    {"format", true, true, set_format},
    {"modern", false, true, set_modern},
    {"help", false, false, set_help},
    {"version", false, false, set_version},
    {"lsp", false, false, set_lsp},
};

// Only the full name matches; a shortened one such as "vers" fails here and gets a suggestion
// instead. The pointer leads into the static table, so it stays valid.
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
    // Row and column 0 stand for the empty string, which is as many edits away as the other side
    // is long.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The swap case: for "hlep" and "help", at i = 3 and j = 3, "le" against "el" costs
            // d[1][1] + 1 = 1 instead of two replacements. The tests on i and j come first to keep
            // the indexes from going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

}  // namespace

// Gives an empty string when there are no candidates or none is near enough. A shortened "ver"
// counts as 1 from "version", though its edit distance is 4.
std::string closest(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    std::size_t best_distance = 0;
    for (const std::string& c : candidates) {
        // A candidate that starts with the word is what a shortened name meant.
        const std::size_t d = c.compare(0, word.size(), word) == 0 && !word.empty() ? 1 : distance(word, c);
        // The strict comparison keeps the earlier candidate on a tie, so the order of the list
        // matters.
        if (best.empty() || d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    // Close means at most a third of the word wrong (and at least one edit allowed).
    const std::size_t allowed = std::max<std::size_t>(1, (word.size() + 2) / 3);
    // The third is rounded up: 4 letters allow 2 edits, 7 allow 3. "xml" allows 1, so it gets no
    // format suggested.
    return best_distance <= allowed ? best : std::string();
}

// The argument must begin with "--". On false, cl.error says why; on true, took_next tells the
// caller whether the following argument was used up as the value. next is null when nothing
// follows.
bool read_long_option(const std::string& arg, const std::string* next, bool& took_next, OptionSource from,
                      CommandLine& cl) {
    took_next = false;
    const std::size_t equals = arg.find('=');
    // For "--format=gnu" the '=' is at 8, so 6 characters are taken from position 2: "format".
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
        // Even an empty value is refused, as in "--modern=".
        if (equals != std::string::npos) {
            cl.error = option + " takes no value";
            return false;
        }
    } else if (equals != std::string::npos) {
        // Only the first '=' separates, so the value may contain more of them. It may also be
        // empty, which leaves the setter to judge it.
        value = arg.substr(equals + 1);
    } else if (next) {
        // Taken as it stands, even if it looks like an option: "--format --help" makes "--help"
        // the value.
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
    return true;
}

// Starts at 1 because args[0] is the program's name. It stops at the first error, leaving in cl
// what was read before it. Long options still count after a name, single-dash ones do not: "a.c -q
// --modern" gives the names a.c and -q and turns modern on.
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
            if (!read_long_option(a, i + 1 < args.size() ? &args[i + 1] : nullptr, took_next, FROM_COMMAND_LINE, cl))
                return;
            if (took_next) ++i;
        } else if (!names_begun && !a.empty() && a[0] == '-') {
            // Whole arguments are compared, so "-v -v" counts twice but "-vv" falls among the
            // ignored ones.
            if (a == "-v") ++cl.options.verbose;
            else if (a == "-q" || a == "-s") cl.options.warnings_off = true;
            // Any other argument that begins with '-' is ignored.
        } else {
            names_begun = true;
            cl.names.push_back(a);
        }
    }
}

// To be called once all options are read, since -v may come before or after --format.
void settle_options(CommandLine& cl) {
    Options& o = cl.options;
    // The listings belong to the default output; the other formats are read by programs.
    if (o.format != FORMAT_CLASSIC) o.verbose = 0;
}

// Each argument is judged alone, so a value must be joined by '=': of "--format" and "gnu" as two
// arguments, neither is kept.
bool is_document_option(const std::string& arg) {
    if (arg == "-q" || arg == "-s" || arg == "-v") return true;
    static const char* const kept[] = {"--modern", "--disable=", "--enable=", "--max-messages=", "--format="};
    for (const char* k : kept) {
        const std::size_t n = std::strlen(k);
        // An entry ending in '=' matches as a prefix, the others only as a whole: "--format=gnu"
        // passes, "--modern=1" does not.
        if (k[n - 1] == '=' ? arg.compare(0, n, k) == 0 : arg == k) return true;
    }
    return false;
}

}  // namespace nestcheck
