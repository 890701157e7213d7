// Statement ends, and the binding of else to the if whose then-statement just ended.
// The rules are in statement_ends.cpp; their fast twins, run in place by the fast loop on
// a classified window, are at the end of this header.
#pragma once

#include "context/checker.h"
#include "reader/reader.h"
#include "structure/missing_braces.h"

namespace nestcheck {

// What keeps a then or an else from ending, under --modern (its entry's `held`): an '='
// at the statement's top makes the braces after it an expression's (a compound literal,
// x = (T){ ... }), and each do at its top waits for its while (...). A ';' ends a
// statement that no do holds, a '}' one that nothing holds.
constexpr Num HELD_BY_EXPRESSION = 1;
constexpr Num HELD_BY_DO = 2;  // added for each do
enum StatementEnd : Num { END_BY_BRACE = HELD_BY_EXPRESSION, END_BY_SEMICOLON = HELD_BY_DO };
inline bool ends_statement(const NestEntry& e, StatementEnd end) { return e.held < end; }
// The depth that a statement end leaves: below the else-statements on top that it ends.
inline int below_ended_else_entries(const NestStack& s, StatementEnd end) {
    int d = s.depth;
    while (s.entries[d].kind == NEST_ELSE && ends_statement(s.entries[d], end)) --d;
    return d;
}
// Whether the entry at depth d is a then-statement that the statement end ends.
inline bool then_ends_at(const NestStack& s, int d, StatementEnd end) {
    return s.entries[d].kind == NEST_THEN && ends_statement(s.entries[d], end);
}

// After ';'.
void handle_statement_end(Checker& k);
// After ';' or a matched '}': pops finished else-statements; looks for else after a then.
void end_then(Checker& k, StatementEnd end);
// Reads ahead for the word else and binds it, or unwinds the finished if statements.
void check_else(Checker& k);
// Binds an else just read (the look-ahead found it) to the if on top, judged by indentation.
void bind_else(Checker& k);
// Pops the else-statements on top of the stack that the statement end ends.
inline void pop_else_entries(NestStack& s, StatementEnd end) { s.depth = below_ended_else_entries(s, end); }
// After a look-ahead that found no else: pops the if on top and the else-statements under
// it (an if statement ends them as a ';' would). True when a then-statement under those
// ended too (and was popped): the look-ahead goes on for the if that it belongs to.
bool unwind_if_without_else(NestStack& s);

// ---- Fast twins: each gives what its rule gives, for the cases it takes.

#ifdef NESTCHECK_SSE2
// Twin of read_else_word: whether the word "else" starts at window bit `e` and ends there
// (the byte after it, the raw byte the look-ahead reads, is no letter or digit).
inline bool else_word_at(const unsigned char* window, int e) {
    return e <= 60 && window[e] == 'e' && window[e + 1] == 'l' && window[e + 2] == 's' && window[e + 3] == 'e' &&
           !is_word_byte(window[e + 4]);
}

// Twin of end_then (and of check_else) at the end of a then or an else statement (a ';'
// or a '}' with one on top), when the next byte after the blanks and line starts lies in
// this window: pops what the rules would pop, binds an else that the look-ahead would
// find, and returns where skipping goes on (the blanks and line starts are made from the
// masks as usual). Null when the rules must run: the look-ahead reads on through a
// comment, so a '/' goes to them, and so does an 'e' that starts no else word, which the
// look-ahead partly consumes. An 'i' or a 'w' gets the keyword look-ahead from the rules'
// blank; after a blank or a line start it is an event of the loop's own, which does the
// same. So is an else that no then before it looks ahead for.
template <typename Isa>
inline const unsigned char* end_then_in_place(Checker& k, const CodeMasks& m, const unsigned char* window,
                                              std::ptrdiff_t after, StatementEnd end) {
    if (after > 63) return nullptr;
    const std::uint64_t rest = ~(m.blank | m.line_end) & from_bit(after);
    if (rest == 0) return nullptr;
    const int next = first_bit(rest);
    const unsigned char c = window[next];
    if (c == '#' && k.options.modern) return nullptr;  // a directive, which the look-ahead reads past
    bool else_word = false;
    if (SCAN.blank_matters[c] || (c == 'd' && k.options.modern)) {  // e i w /, and do
        else_word = else_word_at(window, next);
        if (c == '/' || (c == 'e' && !else_word) || next == after) {
            // An else right after the ';' or '}' is an event only if the look-ahead runs.
            if (!(else_word && then_ends_at(k.nest, below_ended_else_entries(k.nest, end), end))) return nullptr;
        }
    }
    NestStack& s = k.nest;
    pop_else_entries(s, end);
    if (!then_ends_at(s, s.depth, end)) return window + after;
    pop_nest(s);
    if (else_word) {
        // Under --modern an else first on its line starts a code line, judged after it binds.
        const bool new_line = k.options.modern && (m.line_end & bits_between(after, next)) != 0;
        line_starts_in_window<Isa>(k, m, window, after, next);
        const bool code_line = new_line && !line_continues_expression(s);
        if (code_line) note_code_line(k.fs.lines, k.fs.cur_line, k.fs.cur_indent, 'e');
        else if (new_line) note_continuation(k.fs.lines, k.fs.cur_line);
        k.fs.code_on_line = true;  // the else, for the closers of --modern
        // The rule runs with the reader after the word, where its reports see their line.
        skip_to(k.rd, window + next + 4);
        bind_else(k);
        if (code_line) judge_line_after_else(k);  // where the main loop would judge it
        return window + next + 4;
    }
    while (unwind_if_without_else(s)) {
    }
    return window + after;
}
#endif

}  // namespace nestcheck
