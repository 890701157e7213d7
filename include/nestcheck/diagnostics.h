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

struct Diagnostic {
    Level level;                       // forced errors are errors; suppression notices are notes
    std::string rule;                  // stable id, the same in every output format
    std::int64_t line;                 // primary line; 0 for a file-level record
    std::vector<RelatedLine> related;  // the other lines the message names
    // The default output's text after the prefix, without the last line end: a detail line
    // keeps its leading tab, and the summary holds its detail lines ("Summary:\n\t1 too few ...").
    std::string text;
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
