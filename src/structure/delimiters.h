// Openers and closers: indentation is the evidence of which opener a closer belongs to.
// The rules are in delimiters.cpp; their fast twins, run in place by the fast loop on a
// classified window, are at the end of this header.
#pragma once

#include "bytes/window.h"
#include "context/checker.h"
#include "structure/statement_ends.h"

namespace nestcheck {

// An opener on a line indented less than the innermost open structure is suspect.
void check_opener_indent(Checker& k);
// Matches a closer of a delimiter kind against the stack. Returns the entry it closed, or
// one of kind NEST_BOTTOM when it closed none.
NestEntry close_nest(Checker& k, NestKind kind);

// The common cases, inline for the fast path: an opener that warns of nothing and fits
// on the stack, and a closer that matches the top entry, kind and indentation.
inline bool opener_is_quiet(const Checker& k) {
    const NestStack& s = k.nest;
    return s.depth != NEST_CAPACITY - 1 && (s.depth == 0 || k.fs.cur_indent >= top_entry(s).indent);
}
inline bool closer_matches_top(const Checker& k, NestKind kind) {
    const NestEntry& top = top_entry(k.nest);
    return top.kind == kind && top.indent == k.fs.cur_indent;
}

// The dispatch rows of the six delimiters.
void handle_opener(Checker& k, NestKind kind);
void handle_close_paren(Checker& k);
void handle_close_bracket(Checker& k);
void handle_close_brace(Checker& k);
// After a ')' has been matched: it may have ended an if or a while condition.
void end_condition(Checker& k);

// ---- Fast twins: each gives what its rule gives, for the cases it takes.

// Twin of handle_opener for '{': a quiet opener with no continued condition before it
// is pushed as push_nest would push it.
inline void open_brace_in_place(Checker& k, const unsigned char* at) {
    if (opener_is_quiet(k) && k.fs.continued_indent == NO_INDENT) {
        push_entry(k.nest, NEST_BRACE, k.fs.cur_indent, k.fs.cur_line);
    } else {
        skip_to(k.rd, at + 1);  // the rule runs with the reader after its opener
        note_spot(k, at);
        handle_opener(k, NEST_BRACE);
    }
    k.fs.code_on_line = true;
}

// Twins of handle_close_paren and handle_close_bracket, for the closer at `at`: a closer
// that matches the top pops it (and a ')' may end a condition, and under --modern sets
// what a '{' after it takes), as close_nest would; the rest go to the rules, with the
// reader after the closer (under --modern they may read on), told whether the closer is
// the first of its line. Return where skipping goes on, or null.
inline const unsigned char* close_paren_in_place(Checker& k, const unsigned char* at) {
    FileState& fs = k.fs;
    if (!closer_matches_top(k, NEST_PAREN)) {
        fs.first_on_line = !fs.code_on_line;
        fs.code_on_line = true;
        skip_to(k.rd, at + 1);
        note_spot(k, at);
        handle_close_paren(k);
        return resume_point(k.rd);
    }
    const NestEntry closed = top_entry(k.nest);
    pop_nest(k.nest);
    if (k.options.modern) fs.continued_indent = closed.line < fs.cur_line ? closed.indent : NO_INDENT;
    fs.code_on_line = true;
    if (is_condition(top_kind(k.nest))) end_condition(k);
    return at + 1;
}
inline const unsigned char* close_bracket_in_place(Checker& k, const unsigned char* at) {
    FileState& fs = k.fs;
    fs.first_on_line = !fs.code_on_line;
    fs.code_on_line = true;
    if (closer_matches_top(k, NEST_BRACKET)) {
        pop_nest(k.nest);
        return at + 1;
    }
    skip_to(k.rd, at + 1);
    note_spot(k, at);
    handle_close_bracket(k);
    return resume_point(k.rd);
}

#ifdef NESTCHECK_SSE2
// Twin of close_nest for a pair: an opener whose closer is the next byte to handle, on
// the same line, leaves the stack as it was, save its highest depth: the push is quiet
// (the caller has asked), the closer matches the entry just pushed (same indentation, no
// line start between), and the entry below is no condition, so no byte between became an
// event and the close ends nothing. `todo` holds the window's events from the opener on.
// Returns the closer's bit, or -1.
inline int closed_on_the_spot(const Checker& k, const CodeMasks& m, const unsigned char* window,
                              std::uint64_t todo, int opener_bit, unsigned char closer) {
    const std::uint64_t rest = todo & (todo - 1);  // todo still holds the opener's bit
    if (rest == 0) return -1;
    const int closer_bit = first_bit(rest);
    if (window[closer_bit] != closer || (m.line_end & bits_between(opener_bit, closer_bit)) != 0) return -1;
    return is_condition(top_kind(k.nest)) ? -1 : closer_bit;
}

// Twin of handle_opener for '(' and '[': a quiet pair closed on the spot changes nothing
// but the highest depth; any other quiet opener is pushed; the rest go to the rule.
// Returns the byte after what it took.
inline const unsigned char* open_in_place(Checker& k, const CodeMasks& m, const unsigned char* window,
                                          std::uint64_t todo, int at_bit, NestKind kind, unsigned char closer) {
    if (!opener_is_quiet(k)) {
        skip_to(k.rd, window + at_bit + 1);  // the rule runs with the reader after its opener
        note_spot(k, window + at_bit);
        handle_opener(k, kind);
        k.fs.code_on_line = true;
        return window + at_bit + 1;
    }
    k.fs.code_on_line = true;
    const int closer_bit = closed_on_the_spot(k, m, window, todo, at_bit, closer);
    if (closer_bit >= 0) {
        note_depth(k.nest, k.nest.depth + 1);
        if (kind == NEST_PAREN) k.fs.continued_indent = NO_INDENT;  // a ')' of its own line's '('
        return window + closer_bit + 1;
    }
    push_entry(k.nest, kind, k.fs.cur_indent, k.fs.cur_line);
    return window + at_bit + 1;
}

// Twin of handle_close_brace for the '}' at window bit `at_bit`: a brace that matches the
// top pops it, and the then-statement it ends is ended in place where the window shows
// what follows; otherwise the rules run with the reader after the brace. Returns where
// skipping goes on, or null when the fast path must stop.
template <typename Isa>
inline const unsigned char* close_brace_in_place(Checker& k, const CodeMasks& m, const unsigned char* window,
                                                 int at_bit) {
    FileState& fs = k.fs;
    fs.first_on_line = !fs.code_on_line;
    fs.code_on_line = true;  // before the look-ahead for an else, which may start a line
    if (closer_matches_top(k, NEST_BRACE)) {
        pop_nest(k.nest);
        if (!then_on_top(k.nest)) return window + at_bit + 1;
        if (const unsigned char* resume = end_then_in_place<Isa>(k, m, window, at_bit + 1, END_BY_BRACE)) return resume;
        skip_to(k.rd, window + at_bit + 1);
        end_then(k, END_BY_BRACE);  // may read ahead for an else
    } else {
        skip_to(k.rd, window + at_bit + 1);
        note_spot(k, window + at_bit);
        handle_close_brace(k);
    }
    return resume_point(k.rd);
}
#endif

}  // namespace nestcheck
