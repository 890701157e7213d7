// The command line, the file loop and the main loop with its dispatch table.
#pragma once

#include <string>
#include <vector>

#include "driver/checker.h"
#include "driver/instrumentation.h"

namespace nestcheck {

// Reads the options; returns the index of the first file name (args.size() if none).
// The long options it does not know go to unknown, when given.
std::size_t parse_options(const std::vector<std::string>& args, Options& options,
                          std::vector<std::string>* unknown);

// A run that renders its records with the given renderer, whatever --format says.
int run(const std::vector<std::string>& args, Environment& env, Sink& out, const RunHooks& hooks,
        Renderer& renderer);

// Resets the per-file record and the stack as each file starts.
void reset_file_state(Checker& k);

// How one input ended, for the run's exit status.
// FILE_CANT_ACCESS: the name could not be opened or read at all, and the file has no
// report of its own (the renderer's cant_access stands in its place).
// FILE_STOPPED: under --modern, the stack overflowed and the rest of the file was not
// checked (without --modern the overflow stops the run).
enum FileOutcome { FILE_CLEAN, FILE_WARNINGS, FILE_ERRORS, FILE_UNREADABLE, FILE_CANT_ACCESS, FILE_STOPPED };

class SegmentRunner;

// Checks one input from its reset to its summary; name is null for standard input. With
// segments, a large input is checked in segments on other threads as well.
FileOutcome check_file(Checker& k, Environment& env, const std::string* name, SegmentRunner* segments);

// The exit status that an input's outcome asks for.
int status_of(FileOutcome outcome);

// Says on the environment's channel beside the output why an input could not be read
// to its end (error: an errno value, 0 when not known); name is null for standard input.
void complain_of_read_error(Environment& env, const std::string* name, int error);

// Takes characters from the reader and dispatches each one until end of input.
void main_loop(Checker& k);

}  // namespace nestcheck
