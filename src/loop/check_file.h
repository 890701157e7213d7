// One input checked from its reset to its summary, and the main loop that hands each of
// its characters to the dispatch table (the fast path's loop is in fast_loop.cpp).
#pragma once

#include <string>

#include "context/checker.h"

namespace nestcheck {

// Resets the per-file record and the stack as each file starts.
void reset_file_state(Checker& k);

// How one input ended, for the run's exit status.
// FILE_CANT_ACCESS: the name could not be opened or read at all, and the file has no
// report of its own (the renderer's cant_access stands in its place).
// FILE_STOPPED: under --modern, the stack overflowed and the rest of the file was not
// checked (without --modern the overflow stops the run).
enum FileOutcome { FILE_CLEAN, FILE_WARNINGS, FILE_ERRORS, FILE_UNREADABLE, FILE_CANT_ACCESS, FILE_STOPPED };

// Whoever else reads the inputs that check_file checks: the segments, on other threads.
// With BlockEnd, the one door by which checking elsewhere joins a check.
class InputShare {
public:
    virtual ~InputShare() = default;
    // A new input, read from inner: returns what the reader is to read instead.
    virtual Source* start_input(Source& inner, const Options& options, const std::string* file_name) = 0;
    // Nobody else reads the input after this; called before the input goes away.
    virtual void finish_input() = 0;
};

// Checks one input from its reset to its summary; name is null for standard input. With
// a share, a large input is checked in segments on other threads as well.
FileOutcome check_file(Checker& k, Environment& env, const std::string* name, InputShare* share);

// The exit status that an input's outcome asks for.
int status_of(FileOutcome outcome);

// Says on the environment's channel beside the output that a name that could not be read
// is a directory, which --recursive would walk.
void say_directory_needs_recursive(Output& out, Environment& env, const std::string& name);

// Says on the environment's channel beside the output why an input could not be read
// to its end (error: an errno value, 0 when not known); name is null for standard input.
void complain_of_read_error(Environment& env, const std::string* name, int error);

// Takes characters from the reader and dispatches each one until end of input.
void main_loop(Checker& k);

// Thrown where a signal stopped the run and Environment::end_by_signal returned.
struct SignalStop {
    int signal;
};

// A signal asked the run to stop: writes the reports finished (the output's whole
// reports), drops the one under way and ends by the signal, through the environment.
[[noreturn]] void stop_by_signal(Checker& k, Environment& env, int signal);

}  // namespace nestcheck
