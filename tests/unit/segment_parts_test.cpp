// The parts of checking in segments, one at a time: the search for a segment's start,
// and the state a segment starts from and the run's taking over of its end state.
// (segments_test.cpp checks whole runs in segments against runs in one piece.)
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nestcheck/nestcheck.h"
#include "segments/offset_reading.h"
#include "segments/segment_policy.h"
#include "segments/segment_queue.h"
#include "segments/segment_start.h"
#include "segments/segment_state.h"

namespace nestcheck {
namespace {

std::ptrdiff_t brace_line(const std::string& piece) {
    return brace_line_in(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

TEST(SegmentStart, ABraceAloneOnItsLineInAPiece) {
    struct Case {
        const char* piece;
        std::ptrdiff_t want;  // the offset of the line end after the '}', or -1
    };
    const std::vector<Case> cases = {
        {"\n}\n", 2},
        {"x\n}\nint", 3},
        {"\n}", -1},          // no byte after the '}': the next piece sees it again
        {"}\n", -1},          // no byte before it
        {"\n }\n", -1},       // indented: not alone
        {"\n};\n", -1},       // not alone either
        {"\n}x\n}\n", 5},     // the first that is alone
        {"\r\n}\r\n", -1},    // a line end of two bytes is not one
        {"", -1},
        {"ab", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(brace_line(c.piece), c.want) << '"' << c.piece << '"';
}

std::uint64_t start_of(const std::string& text, std::uint64_t n, std::size_t segment_bytes) {
    std::unique_ptr<Source> in = memory_source(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return find_segment_start(*in, n, segment_bytes, make_read_block(SCAN_BYTES));
}

TEST(SegmentStart, FoundInTheSegmentsShareOfTheInputOnly) {
    // '}' lines at offsets 5 and 24.
    const std::string text = "abcd\n}\nxyzabcdefghijklm\n}\nrest of it\n";
    ASSERT_EQ(text.substr(23, 3), "\n}\n");
    EXPECT_EQ(start_of(text, 0, 10), 0u);         // the first segment starts at the input's start
    EXPECT_EQ(start_of(text, 1, 10), NO_START);   // [10, 20) holds no '}' line
    EXPECT_EQ(start_of(text, 2, 10), 25u);        // the line end after the '}' at 24
    EXPECT_EQ(start_of(text, 3, 10), NO_START);
    EXPECT_EQ(start_of(text, 9, 10), NO_START);   // past the end
    EXPECT_EQ(start_of(text, 1, 4), 6u);          // [4, 8) holds the '}' at 5
    // A '}' that is the share's last byte, its line end the next share's first.
    EXPECT_EQ(start_of(text, 4, 5), 25u);
}

TEST(SegmentStart, ALongShareIsSearchedInPiecesThatOverlap) {
    for (std::size_t at : {SCAN_BYTES - 3, SCAN_BYTES - 2, SCAN_BYTES - 1, SCAN_BYTES, 3 * SCAN_BYTES + 1}) {
        const std::uint64_t share = 4 * SCAN_BYTES;  // segment 1 is [share, 2 * share)
        std::string text(2 * share + 100, 'x');
        text.replace(share + at - 1, 3, "\n}\n");
        EXPECT_EQ(start_of(text, 1, 4 * SCAN_BYTES), share + at + 1) << at;
    }
}

// An input of x's read at offsets that notes every read whose destination does not lie
// in its cache line where the source lies in its own: the kernel's copy between such
// addresses is slow on some processors (bytes/read_block.h).
class PlacementSource : public Source {
public:
    explicit PlacementSource(std::size_t size) : size_(size) {}
    int next_block(const unsigned char*&, std::size_t&) override { return 0; }
    bool size_now(std::uint64_t& size) override {
        size = size_;
        return true;
    }
    long read_at(std::uint64_t offset, unsigned char* buffer, std::size_t capacity) override {
        if ((reinterpret_cast<std::uintptr_t>(buffer) - offset) % 64 != 0) ++misplaced;
        ++reads;
        if (offset >= size_) return 0;
        const std::size_t n = std::min<std::size_t>(capacity, size_ - offset);
        std::memset(buffer, offset % 7 == 0 ? '\n' : 'x', n);
        return static_cast<long>(n);
    }
    int reads = 0;
    int misplaced = 0;

private:
    std::size_t size_;
};

class EveryStop : public RunReading::Planner {
public:
    std::uint64_t first_stop(Source&) override { return 100003; }
    std::uint64_t next_stop() override { return stop += 70001; }
    std::uint64_t stop = 100003;
};

TEST(SegmentReading, EveryReadAtAnOffsetLandsWhereItsSourceLiesInItsCacheLine) {
    PlacementSource in(1 << 20);
    const unsigned char* data;
    std::size_t size;
    for (std::uint64_t from : {0u, 1u, 31u, 63u, 4095u, 4097u, 65599u}) {
        SegmentReading segment;
        segment.start(in, from, from + 200000);
        while (segment.next_block(data, size) > 0) {
        }
        find_segment_start(in, from + 1, 9000, make_read_block(SCAN_BYTES));
    }
    EveryStop planner;
    RunReading run(planner, 128 * 1024);
    run.start(in);
    for (int i = 0; i < 6 && run.next_block(data, size) > 0; ++i) {
    }
    run.jump(300007, 400009);
    while (run.next_block(data, size) > 0 && run.offset() < 600000) {
    }
    EXPECT_GT(in.reads, 30);
    EXPECT_EQ(in.misplaced, 0);
}

// Every field of the state set to a value of its own, so that one dropped or swapped
// shows. (A field added to FileState does not compile in adopt_segment_end until it is
// carried over there.)
FileState distinct_state(Num seed) {
    static const std::string name = "f.c";
    FileState fs;
    fs.file_name = &name;
    fs.cur_line = seed + 1;
    fs.cur_indent = seed + 2;
    fs.at_line_start = seed % 2 == 0;
    fs.comment_line = seed + 3;
    fs.comment_indent = seed + 4;
    fs.line_suppressed = seed % 2 == 1;
    fs.odd_quote = true;
    fs.brace_balance = seed + 5;
    fs.bracket_balance = seed + 6;
    fs.paren_balance = seed + 7;
    fs.had_error = seed % 3 == 0;
    fs.had_warning = seed % 3 == 1;
    fs.error_count = -1;
    fs.warning_count = -2;
    fs.string_warned = seed % 2 == 0;
    fs.code_on_line = seed % 2 == 0;
    fs.first_on_line = seed % 2 == 1;
    fs.continued_indent = seed + 8;
    return fs;
}

TEST(SegmentState, TheRunTakesOverTheSegmentsEndState) {
    FileState run = distinct_state(100);
    NestStack nest;
    nest.depth = 0;
    nest.max_depth = 5;
    std::uint64_t rereads = 7;
    RuleCounts counts;

    SegmentEnd end;
    FileState seg = distinct_state(10);
    run.had_error = false;
    seg.had_error = true;
    run.had_warning = true;
    seg.had_warning = false;
    NestStack seg_nest;
    seg_nest.depth = 2;
    seg_nest.max_depth = 9;
    seg_nest.entries[1] = NestEntry{NEST_BRACE, 0, 3};
    seg_nest.entries[2] = NestEntry{NEST_PAREN, 4, 5};
    Conditionals seg_groups;  // none of the run's closed: the segment's own go on top
    capture_segment_end(end, seg, seg_groups, seg_nest, 30, RuleCounts());

    Conditionals groups;
    adopt_segment_end(run, groups, nest, rereads, counts, end);
    const Num base = 100;  // the run's line 101 is the segment's line 1
    EXPECT_EQ(run.file_name, distinct_state(100).file_name);
    EXPECT_EQ(run.cur_line, 11 + base);
    EXPECT_EQ(run.cur_indent, 12);
    EXPECT_EQ(run.at_line_start, seg.at_line_start);
    EXPECT_EQ(run.comment_line, 13 + base);
    EXPECT_EQ(run.comment_indent, 14);
    EXPECT_EQ(run.line_suppressed, seg.line_suppressed);
    EXPECT_FALSE(run.odd_quote);  // two odd quotes make an even count
    EXPECT_EQ(run.brace_balance, 105 + 15);
    EXPECT_EQ(run.bracket_balance, 106 + 16);
    EXPECT_EQ(run.paren_balance, 107 + 17);
    EXPECT_TRUE(run.had_error);  // the run's, or'd with the segment's
    EXPECT_TRUE(run.had_warning);
    EXPECT_EQ(run.error_count, -1);     // the run's gate stays the run's
    EXPECT_EQ(run.warning_count, -2);
    EXPECT_EQ(run.string_warned, seg.string_warned);
    EXPECT_EQ(run.code_on_line, seg.code_on_line);  // the line's facts at the segment's end
    EXPECT_EQ(run.first_on_line, seg.first_on_line);
    EXPECT_EQ(run.continued_indent, 18);
    ASSERT_EQ(nest.depth, 2);
    EXPECT_EQ(nest.entries[1].kind, NEST_BRACE);
    EXPECT_EQ(nest.entries[1].line, 3 + base);
    EXPECT_EQ(nest.entries[2].indent, 4);
    EXPECT_EQ(nest.entries[2].line, 5 + base);
    EXPECT_EQ(nest.max_depth, 9);
    EXPECT_EQ(rereads, 37u);
}

TEST(SegmentState, ACommentOpenedBeforeTheSegmentKeepsItsLine) {
    FileState run = distinct_state(100);
    NestStack nest;
    std::uint64_t rereads = 0;
    RuleCounts counts;
    SegmentEnd end;
    end.fs = distinct_state(10);
    end.fs.comment_line = 0;  // none opened in the segment
    Conditionals groups;
    adopt_segment_end(run, groups, nest, rereads, counts, end);
    EXPECT_EQ(run.comment_line, 103);
    EXPECT_EQ(run.comment_indent, 104);
}

TEST(SegmentState, AtTheStartTheGateIsAsSuppressedAsItCanBe) {
    for (Num warnings : {Num{0}, Num{-2}}) {
        FileState fs;
        fs.warning_count = warnings;
        NestStack nest;
        nest.max_depth = 4;
        static const std::string name = "g.c";
        Conditionals groups;
        enter_segment_start(fs, groups, nest, &name, false);
        EXPECT_EQ(fs.error_count, -1);
        EXPECT_EQ(fs.warning_count, warnings == 0 ? -1 : -2);  // warnings off stay off
        EXPECT_FALSE(fs.at_line_start);
        EXPECT_EQ(fs.comment_line, 0);
        EXPECT_EQ(fs.file_name, &name);
        EXPECT_EQ(nest.max_depth, 0);
        EXPECT_TRUE(in_segment_start_state(fs, Conditionals(), nest, false));
    }
}

// Under --modern: the groups a segment's #endif lines close are the run's innermost, its
// own go on top with their "#if 1" depths moved; more #endif lines than the run has open
// groups close nothing more. A run inside an "#if 1" takes no segment over.
TEST(SegmentState, TheRunTakesOverTheSegmentsConditionalGroups) {
    struct Row {
        Num run_open, closed, own_open;
        std::vector<Num> own_if_one;
        Num open_after;
        std::vector<Num> if_one_after;
    };
    const Row rows[] = {
        {0, 0, 0, {}, 0, {}},
        {1, 1, 0, {}, 0, {}},          // the run's header guard closed in the segment
        {2, 1, 1, {1}, 2, {2}},        // one closed, an "#if 1" opened above the other
        {1, 3, 2, {1, 2}, 2, {1, 2}},  // closing more than the run has
    };
    for (const Row& row : rows) {
        Conditionals run;
        run.open = row.run_open;
        SegmentEnd end;
        end.conditionals.outer_pops = row.closed;
        end.conditionals.open = row.own_open;
        end.conditionals.if_one = row.own_if_one;
        FileState fs;
        NestStack nest;
        std::uint64_t rereads = 0;
        RuleCounts counts;
        adopt_segment_end(fs, run, nest, rereads, counts, end);
        EXPECT_EQ(run.open, row.open_after) << row.run_open << " " << row.closed;
        EXPECT_EQ(run.if_one, row.if_one_after) << row.run_open << " " << row.closed;
    }
    Conditionals inside_if_one;
    inside_if_one.open = 1;
    inside_if_one.if_one = {1};
    EXPECT_FALSE(in_segment_start_state(FileState(), inside_if_one, NestStack(), true));
}

// The groups recorded with their saved states: those the segment's #endif lines close go
// with their states, the segment's own go on top with their lines and the places of their
// states moved to the run's.
TEST(SegmentState, TheRunTakesOverTheSavedStatesOfTheSegmentsGroups) {
    Conditionals run;
    run.open = 2;
    run.saved = {NestEntry{NEST_BRACE, 0, 3}, NestEntry{NEST_BRACE, 0, 3}, NestEntry{NEST_PAREN, 4, 9}};
    run.groups.resize(2);
    run.groups[0].line = 2;
    run.groups[0].at_if = BranchState{0, 1};
    run.groups[1].line = 8;
    run.groups[1].at_if = BranchState{1, 2};
    SegmentEnd end;
    end.conditionals.outer_pops = 1;
    end.conditionals.open = 1;
    end.conditionals.deepest = 1;
    end.conditionals.saved = {NestEntry{NEST_IF, 8, 5}, NestEntry{NEST_ELSE, 8, 7}};
    end.conditionals.groups.resize(1);
    end.conditionals.groups[0].line = 4;
    end.conditionals.groups[0].alternative = true;
    end.conditionals.groups[0].at_if = BranchState{0, 1};
    end.conditionals.groups[0].after_first = BranchState{1, 1};
    end.conditionals.groups[0].after_first.brace_balance = -1;
    FileState fs;
    fs.cur_line = 101;  // the segment's line 1 is the run's line 101
    fs.brace_balance = 5;  // the segment's balances count from there
    NestStack nest;
    std::uint64_t rereads = 0;
    ASSERT_TRUE(conditionals_agree(run, end.conditionals, 0));
    RuleCounts counts;
    adopt_segment_end(fs, run, nest, rereads, counts, end);
    EXPECT_EQ(run.open, 2);
    ASSERT_EQ(run.groups.size(), 2u);
    EXPECT_EQ(run.groups[0].line, 2);
    EXPECT_EQ(run.groups[1].line, 104);
    EXPECT_TRUE(run.groups[1].alternative);
    EXPECT_EQ(run.groups[1].at_if.first, 1u);  // after the run's first group's one entry
    EXPECT_EQ(run.groups[1].after_first.first, 2u);
    EXPECT_EQ(run.groups[1].at_if.brace_balance, 5);
    EXPECT_EQ(run.groups[1].after_first.brace_balance, 4);
    ASSERT_EQ(run.saved.size(), 3u);
    EXPECT_EQ(run.saved[0].line, 3);
    EXPECT_EQ(run.saved[1].kind, NEST_IF);
    EXPECT_EQ(run.saved[1].line, 105);
    EXPECT_EQ(run.saved[2].kind, NEST_ELSE);
    EXPECT_EQ(run.saved[2].line, 107);
}

// Where the run would have done otherwise than the segment's check, it checks the segment
// itself. The check takes the groups opened before its segment for groups whose states
// (at the #if, after the first branch) were empty, as its start was; that holds where an
// #elif, #else or #endif of such a group finds the stack empty and the run's group agrees.
TEST(SegmentState, TheConditionalsAgreeOnlyWhereTheRunDoesWhatTheSegmentsCheckDid) {
    struct Group {
        int at_if_depth;
        bool alternative;
        int after_first_depth;
        Num at_if_balance = 0;  // the brace balances of its states, and what it carries
        Num after_first_balance = 0;
        Num carried = 0;
    };
    struct Row {
        const char* what;
        std::vector<Group> run;  // the run's open groups, outermost first
        std::vector<OuterDirective> met;
        std::size_t deepest;
        bool agree;
        Num run_balance = 0;  // at the segment's start
    };
    const Group empty_group{0, false, 0}, open_at_if{1, false, 0};
    const Group after_empty{0, true, 0}, after_open{0, true, 2};
    const Row rows[] = {
        {"nothing met", {}, {}, 0, true},
        {"the run's header guard closed", {open_at_if}, {{true, 0, false}}, 0, true},
        {"an #else where the stack is empty, of a group opened on an empty one", {empty_group},
         {{false, 0, true}}, 0, true},
        {"an #else where the stack is not empty", {empty_group}, {{false, 0, false}}, 0, false},
        {"an #else of a group opened on a stack not empty", {open_at_if}, {{false, 0, true}}, 0, false},
        {"an #else and its #endif, both on an empty stack", {empty_group}, {{false, 0, true}, {true, 0, true}}, 0,
         true},
        {"an #endif on a stack not empty after an #else of the check's", {empty_group},
         {{false, 0, true}, {true, 0, false}}, 0, false},
        {"an #endif that brings back an empty state", {after_empty}, {{true, 0, true}}, 0, true},
        {"an #endif that brings back a state not empty", {after_open}, {{true, 0, true}}, 0, false},
        {"an #endif the run would report", {empty_group}, {{true, 0, true}, {true, 1, true}}, 0, false},
        {"the outer group's #else after the inner one's #endif", {empty_group, open_at_if},
         {{true, 0, false}, {false, 1, true}}, 0, true},
        {"groups of its own deeper than the run records", std::vector<Group>(62, empty_group), {}, 3, false},
        {"deep groups of the run's, none of the segment's", std::vector<Group>(64, empty_group), {}, 0, true},
        // The brace count goes with the branches: a state brought back must hold the
        // balance the run had at the segment's start, and an #endif carry nothing.
        {"an #else of a group whose balance at the #if is the run's", {{0, false, 0, 2, 0, 0}},
         {{false, 0, true}}, 0, true, 2},
        {"an #else of a group whose balance at the #if was another", {{0, false, 0, 1, 0, 0}},
         {{false, 0, true}}, 0, false, 2},
        {"an #else ending a later branch after a first with another balance", {{0, true, 0, 0, 1, 0}},
         {{false, 0, true}}, 0, false},
        {"an #endif that brings back another balance", {{0, true, 0, 0, 1, 0}}, {{true, 0, true}}, 0, false},
        {"an #endif that carries a later branch's balance", {{0, true, 0, 0, 0, 1}}, {{true, 0, true}}, 0, false},
    };
    for (const Row& row : rows) {
        Conditionals run;
        run.open = static_cast<Num>(row.run.size());
        for (const Group& g : row.run) {
            ConditionalGroup group;
            group.at_if.depth = g.at_if_depth;
            group.alternative = g.alternative;
            group.after_first.depth = g.after_first_depth;
            group.at_if.brace_balance = g.at_if_balance;
            group.after_first.brace_balance = g.after_first_balance;
            group.carried = g.carried;
            run.groups.push_back(group);
        }
        Conditionals segment;
        segment.outer = row.met;
        for (const OuterDirective& d : row.met) segment.outer_pops += d.endif;
        segment.deepest = row.deepest;
        EXPECT_EQ(conditionals_agree(run, segment, row.run_balance), row.agree) << row.what;
    }
}

// The first #else of a run's group met in a segment leaves that group with an empty state
// after its first branch, which its #endif brings back.
TEST(SegmentState, AnElseMetInASegmentGivesTheRunsGroupItsAlternative) {
    Conditionals run;
    run.open = 1;
    run.groups.resize(1);
    SegmentEnd end;
    end.conditionals.outer = {OuterDirective{false, 0, true}};
    ASSERT_TRUE(conditionals_agree(run, end.conditionals, 0));
    FileState fs;
    NestStack nest;
    std::uint64_t rereads = 0;
    RuleCounts counts;
    adopt_segment_end(fs, run, nest, rereads, counts, end);
    ASSERT_EQ(run.groups.size(), 1u);
    EXPECT_TRUE(run.groups[0].alternative);
    EXPECT_EQ(run.groups[0].after_first.depth, 0);
}

TEST(SegmentState, TheGateAgreesOnlyWhereTheRunWouldRefuseToo) {
    FileState asked_error, asked_warning, asked_nothing, run;
    asked_error.had_error = true;
    asked_warning.had_warning = true;
    run.error_count = 3;
    run.warning_count = 2;
    EXPECT_TRUE(gate_agrees(run, asked_nothing));
    EXPECT_FALSE(gate_agrees(run, asked_error));
    EXPECT_FALSE(gate_agrees(run, asked_warning));
    run.error_count = -1;
    EXPECT_TRUE(gate_agrees(run, asked_error));
    EXPECT_FALSE(gate_agrees(run, asked_warning));
    run.warning_count = -2;
    EXPECT_TRUE(gate_agrees(run, asked_warning));
}

// The policy: a run of failures pauses launching, each pause that ends in failure again
// is twice as long, and one segment taken over makes the next pause short again.
TEST(SegmentPolicy, PausesAfterFailuresInARowForLongerEachTime) {
    struct Step {
        char what;               // 'f': segment `segment` failed; 't': one was taken over
        std::uint64_t segment;
        std::uint64_t resume_at; // for 'f': where launching resumes, 0 for no pause
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::uint64_t p = SegmentPolicy::FIRST_PAUSE;
    static_assert(SegmentPolicy::FAILURES_TO_PAUSE == 4, "the cases count four failures to a pause");
    const std::vector<Case> cases = {
        {"fewer failures than a pause takes", {{'f', 1, 0}, {'f', 2, 0}, {'f', 3, 0}, {'t', 4, 0}, {'f', 5, 0}}},
        {"a taking over ends the run of failures",
         {{'f', 1, 0}, {'f', 2, 0}, {'f', 3, 0}, {'t', 4, 0}, {'f', 5, 0}, {'f', 6, 0}, {'f', 7, 0}, {'f', 8, 8 + p}}},
        {"the pauses double", {{'f', 1, 0}, {'f', 2, 0}, {'f', 3, 0}, {'f', 4, 4 + p},
                               {'f', 20, 0}, {'f', 21, 0}, {'f', 22, 0}, {'f', 23, 23 + 2 * p},
                               {'f', 50, 0}, {'f', 51, 0}, {'f', 52, 0}, {'f', 53, 53 + 4 * p}}},
        {"a taking over makes the next pause short again",
         {{'f', 1, 0}, {'f', 2, 0}, {'f', 3, 0}, {'f', 4, 4 + p}, {'t', 20, 0},
          {'f', 21, 0}, {'f', 22, 0}, {'f', 23, 0}, {'f', 24, 24 + p}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentPolicy policy;
        policy.start();
        for (const Step& s : c.steps) {
            if (s.what == 't') {
                policy.taken_over();
                continue;
            }
            const bool paused = policy.failed(s.segment);
            EXPECT_EQ(paused, s.resume_at != 0) << "segment " << s.segment;
            if (paused) {
                EXPECT_EQ(policy.resume_at(), s.resume_at) << "segment " << s.segment;
            }
        }
    }
}

// The queue, used from one thread: claim() returns at once whenever a segment may be
// claimed, so that the order of claims and what the run gets can be followed.
TEST(SegmentQueue, SegmentsLeftToTheRunAndThoseNoWorkerTookAreTheRuns) {
    SegmentQueue q;
    q.make_ring();
    q.open(12, 1, 2);  // one worker at a time; every second segment is the run's
    q.run_reached(1);
    std::vector<std::uint64_t> claimed;
    for (int i = 0; i < 3; ++i) {
        SegmentResult* r = q.claim();
        ASSERT_NE(r, nullptr);
        claimed.push_back(r->segment);
        r->usable = true;
        q.publish(*r);
    }
    EXPECT_EQ(claimed, (std::vector<std::uint64_t>{1, 3, 5}));
    const SegmentResult* one = q.await(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->segment, 1u);
    EXPECT_TRUE(one->usable);
    EXPECT_EQ(q.await(2), nullptr);  // left to the run
    EXPECT_NE(q.await(3), nullptr);
    // Segment 7 is not claimed when the run gets there: the run checks it, and the
    // workers go on after it.
    q.run_reached(7);
    EXPECT_EQ(q.await(7), nullptr);
    SegmentResult* next = q.claim();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->segment, 9u);
    q.publish(*next);
    q.close();
}

TEST(SegmentQueue, HeldClaimsResumeWhereTheRunSays) {
    SegmentQueue q;
    q.make_ring();
    q.open(40, 1, 0);
    q.run_reached(1);
    SegmentResult* r = q.claim();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->segment, 1u);
    q.publish(*r);
    q.hold();
    EXPECT_EQ(q.await(2), nullptr);  // held: no worker took it
    q.resume(20);
    q.run_reached(20);
    r = q.claim();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->segment, 20u);  // the segments passed over in the pause are nobody's
    q.publish(*r);
    EXPECT_EQ(q.await(19), nullptr);
    EXPECT_NE(q.await(20), nullptr);
    q.close();
}

}  // namespace
}  // namespace nestcheck
