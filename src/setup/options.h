// The command line: the single-dash options of the original program, exactly as they
// were (-v, -q, -s before the first file name; any other argument beginning with '-' there
// is ignored), and the long options, which may stand anywhere, take their value after '='
// or as the next argument, and fail loudly: an unknown one, or one with a value it does
// not know, is an error that names the closest option or value. "--" ends the options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "context/checker.h"

namespace nestcheck {

// Where a long option is read from: some make sense only on the command line.
enum OptionSource { FROM_COMMAND_LINE, FROM_PROJECT_FILE };

// Everything the command line asks of a run. The checker's own options, then what only
// the front end uses.
struct CommandLine {
    Options options;
    std::vector<std::string> names;  // the file and directory names, in order
    bool recursive = false;          // --recursive: directories are walked
    std::vector<std::string> extensions{"c", "h"};  // --extensions: the files the walk checks
    bool list_rules = false;         // --list-rules
    std::string baseline;            // --baseline=LOG: results already in LOG are not reported
    bool no_config = false;          // --no-config: no project file is read
    std::string project_file;        // the project file read, as named from the working directory
    std::string project_dir;         // its directory, with its '/' (empty: the working directory)
    int project_options = 0;         // the options it held
    bool verbose_asked = false;      // -v was given, whatever the format makes of it
    Num max_messages = -1;           // --max-messages; -1: the format's default
    // The options that apply to checking a text, each as one argument ("--format=gnu"),
    // in order: what a language server passes on to every document.
    std::vector<std::string> document_options;
    std::string error;               // the first problem found; empty when there is none
};

// Reads the command line's arguments (args[0] is the program) into cl, over what the
// project file put there: the command line comes last and wins.
void read_arguments(const std::vector<std::string>& args, CommandLine& cl);

// Reads one long option, "--NAME" or "--NAME=VALUE" (or, with next given, "--NAME" and the
// value in *next, which it then sets to null when it took it). False, with cl.error set,
// when the option or its value is not known, or not allowed from that source.
bool read_long_option(const std::string& arg, const std::string* next, bool& took_next, OptionSource from,
                      CommandLine& cl);

// Reads the text of a project file (path names it in the problems): one long option on
// each line, blank lines and '#' comments. False, with cl.error naming the file and line,
// at the first line that is not one.
bool read_project_text(const std::string& path, const std::string& text, CommandLine& cl);

// Whether "--no-config" is among the options of the command line.
bool asks_no_config(const std::vector<std::string>& args);

// Settles what depends on several options: the message limit of the format.
void settle_options(CommandLine& cl);

// The options a front end may pass for checking a text in memory (check_document): those
// of the checker, leaving out names and what belongs to a run over files.
bool is_document_option(const std::string& arg);

// The closest of the candidates to word, for a suggestion; empty when none is close.
std::string closest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace nestcheck
