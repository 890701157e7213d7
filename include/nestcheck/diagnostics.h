// Diagnostics as records, for front ends that are not the command line (the language
// server, embedders): the checker run in-process on one document in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nestcheck {

enum class Level { ERROR, WARNING, NOTE };

// Another line that a diagnostic names, with what stands there ("opener", "if", ...).
struct RelatedLine {
    std::int64_t line;
    std::string role;
};

// The fix a diagnostic carries (under --modern): one character to insert. At the end of a
// line's code (before a comment that ends it), before the first character of a line that
// is no blank, or as a line of its own before a line or at the end of the text; in every
// case own_line_before and own_indent place the same character as a line of its own,
// before that line (indented so many columns, a tab to the next multiple of eight).
struct Fix {
    enum class Place { NONE, AT_CODE_END, AT_CODE_START, AS_LINE, AT_END };
    Place place = Place::NONE;
    char character = 0;
    std::int64_t line = 0;
    std::int64_t own_line_before = 0;
    std::int64_t own_indent = 0;
};

struct Diagnostic {
    Level level;                       // forced errors are errors; suppression notices are notes
    std::string rule;                  // stable id, the same in every output format
    std::int64_t line;                 // primary line; 0 for a file-level record
    std::vector<RelatedLine> related;  // the other lines the message names
    // The default output's text after the prefix, without the last line end: a detail line
    // keeps its leading tab, and the summary holds its detail lines ("Summary:\n\t1 too few ...").
    std::string text;
    Fix fix;
};

// Checks text as one input with the given options (command-line options such as "-q" and
// the long options; anything else is left out), and returns its diagnostics in the order
// the default output has them. Rule ids and roles are those of docs/diagnostics.md.
std::vector<Diagnostic> check_document(std::string_view text, const std::vector<std::string>& options);

// The project file that applies to a document in directory (an absolute path): ".nestcheck"
// there or in the nearest directory above it, and those of its options that check_document
// takes, each as one argument. problem, when not empty, names the file and line that is
// wrong; options are then empty.
struct ProjectOptions {
    bool found = false;
    std::string path;
    std::vector<std::string> options;
    std::string problem;
};
ProjectOptions project_options(const std::string& directory);

}  // namespace nestcheck
