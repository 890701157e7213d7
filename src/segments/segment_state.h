// How a check of one segment, started from a file start's state, carries over into the
// check that reaches that segment (see segments.h). A field added to FileState must be
// carried over in adopt_segment_end, which does not compile until it says what becomes of
// each field.
#pragma once

#include <cstdint>
#include <string>

#include "context/file_state.h"
#include "context/nest_stack.h"
#include "records/record.h"
#include "context/suppressions.h"

namespace nestcheck {

// Turns a file start's state into the state a segment's check starts from: that of a
// file's start, past the '}' of a line of its own. The gate is as suppressed as it can
// be, so that a segment whose check asks it anything can still be taken over where the
// run's gate is suppressed too.
void enter_segment_start(FileState& fs, Conditionals& conditionals, NestStack& nest, const std::string* file_name,
                         bool modern);

// What a check from a segment's start left at the segment's end.
struct SegmentEnd {
    FileState fs;
    Conditionals conditionals;
    NestStack nest;
    std::uint64_t rereads = 0;
    RuleCounts counts;  // what the segment's gate did, which the run's would have done
    std::vector<SuppressedLine> suppressed_lines;  // its suppression comments' lines (--modern)
};
void capture_segment_end(SegmentEnd& end, const FileState& fs, const Conditionals& conditionals,
                         const NestStack& nest, std::uint64_t rereads, const RuleCounts& counts);

// Whether the run's suppression comments could have changed what the segment's check
// decided: it made reports, and a comment before the segment suppresses the whole file or
// one of the segment's lines, which the segment's check did not know.
bool suppressions_agree(const Suppressions& run, Num segment_first_line, const FileState& segment);
// The run takes over the segment's suppressed lines, its line 1 being the run's base + 1:
// a report made later about one of them (an opener left open there) is suppressed too.
void adopt_suppressed_lines(Suppressions& run, Num base, const std::vector<SuppressedLine>& lines);

// Whether the run stands in the state a segment's check started from. The indentation
// and the line's suppression need not agree: the line end that starts the segment resets
// both, and under --modern the line's facts for closers and braces. No "#if 1" may be
// open. Under --modern the code line being read is the '}' at indentation 0 that the
// segment starts after, judged, with nothing waiting for the next line.
bool in_segment_start_state(const FileState& fs, const Conditionals& conditionals, const NestStack& nest,
                            bool modern);

// Whether the run's conditional groups let it take over a segment's check: the check met
// no #elif or #else of a group opened before the segment, no more #endif lines of such
// groups than the run has open, none of them of a group whose state the run brings back
// at its #endif, and its own groups are kept in the run as they were in the check. Where
// the check met such lines, its brace balance was as at its start, and the run's branch
// states held the run's balance at the start (run_balance): none carries a count.
bool conditionals_agree(const Conditionals& run, const Conditionals& segment, Num run_balance);

// Whether the gate would have answered the segment's check as it answered it: every
// question it asked was answered "suppressed", which the run's gate answers too only when
// that class of messages is suppressed already. A class never asked about does not matter.
bool gate_agrees(const FileState& run, const FileState& segment);

// The run takes over a segment: its lines, counts and open entries, with the segment's
// line numbers moved to the run's.
void adopt_segment_end(FileState& fs, Conditionals& conditionals, NestStack& nest, std::uint64_t& rereads,
                       RuleCounts& counts, const SegmentEnd& end);

}  // namespace nestcheck
