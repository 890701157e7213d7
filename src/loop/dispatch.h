// The dispatch table of the main loop, and its fast twin: which bytes are events, the
// bytes whose handler would act, byte by byte and for a whole window at a time.
#pragma once

#include "bytes/window.h"
#include "context/checker.h"
#include "reader/literals.h"
#include "structure/delimiters.h"
#include "structure/keywords_and_operators.h"
#include "structure/statement_ends.h"

namespace nestcheck {

// Under --modern: whether c is the first significant character of its line, for a
// closer's warning; taken before c is dispatched, since its handler may read on past the
// line end. Fast twin: note_skipped (fast_loop.cpp), for the bytes the fast path skips.
inline void note_first_on_line(FileState& fs, int c) {
    fs.first_on_line = !fs.code_on_line;
    if (c != ' ' && c != '\n') fs.code_on_line = true;
}

// The dispatch table: each significant character runs its handler once. Fast twins:
// handler_changes_nothing and window_events below, and the loop in fast_loop.cpp.
inline void dispatch(Checker& k, int c) {
    switch (c) {
    case '\n':  // line-start mark
    case ' ':   // blanks or a comment
        look_for_keyword(k);
        break;
    case '!':
    case '<':
    case '>':
        skip_comparison_equals(k);
        break;
    case '=':
        check_assignment_in_condition(k);
        break;
    case '*':
        check_comment_close_without_open(k);
        break;
    case '"':
        skip_string(k);
        break;
    case '\'':
        check_char_constant(k);
        break;
    case '{':
        handle_opener(k, NEST_BRACE);
        break;
    case '[':
        handle_opener(k, NEST_BRACKET);
        break;
    case '(':
        handle_opener(k, NEST_PAREN);
        break;
    case ')':
        handle_close_paren(k);
        break;
    case ']':
        handle_close_bracket(k);
        break;
    case '}':
        handle_close_brace(k);
        break;
    case ';':
        handle_statement_end(k);
        break;
    case ',':
        if (k.options.modern) end_assignment_at_comma(k);
        break;
    case '+':
    case '-':
    case '/':
    case '%':
    case '&':
    case '|':
    case '^':
        if (k.options.modern) skip_compound_equals(k);
        break;
    default:
        break;
    }
}

// Whether the handler of byte b, followed by next, would change nothing: a blank (or a
// run) only matters before a keyword or a '/'; the handlers of '*', '!', '<', '>' and ';'
// give back what they read ahead, as a blank run or as the byte itself; a '/' opens no
// comment unless '*' follows; an '=' is looked at only inside a condition's parentheses.
inline bool handler_changes_nothing(const Checker& k, unsigned char b, unsigned char next) {
    switch (b) {
    case ' ':
    case '\t': return !SCAN.blank_matters[next];
    case '/': return next != '*';
    case '*': return next != '/';
    case '!':
    case '<':
    case '>': return next != '=' && next != '/';
    case '=': {
        const NestKind below = kind_below_top(k.nest);
        return below != NEST_IF_COND && below != NEST_WHILE_COND;
    }
    case ';': {
        const NestKind top = top_kind(k.nest);
        return top != NEST_THEN && top != NEST_ELSE && !SCAN.blank_matters[next];
    }
    default: return false;
    }
}

#ifdef NESTCHECK_SSE2
// The events of a 64-byte window, as handler_changes_nothing in bit arithmetic: the part
// that holds whatever the stack, and the parts that depend on it, chosen afresh after
// every change to the stack. Line starts are no events: the lines and the indentation are
// made from the masks when the next event needs them.
struct WindowEvents {
    std::uint64_t always;
    std::uint64_t equals;                 // when a condition's parentheses are open
    std::uint64_t semicolon;              // when a then or an else is on top (--modern: more)
    std::uint64_t semicolon_before_word;  // otherwise: only where a keyword may follow
    std::uint64_t line_firsts;            // the first byte after each line start
    std::uint64_t lone_blanks;            // the blanks and tabs outside line starts
    unsigned modern_parts = 0;            // --modern: the selector bits whose own events are still to add
};

// after is the byte that follows the window; line_starts, the window's (carried over
// from the window before, in a chunk).
inline WindowEvents window_events(const CodeMasks& m, const LineStartBits& line_starts, unsigned char after) {
    const std::uint64_t next_matters = followed_by(m.blank_matters, SCAN.blank_matters[after]);
    const std::uint64_t next_slash = followed_by(m.slash, after == '/');
    const std::uint64_t next_equals = followed_by(m.equals, after == '=');
    const std::uint64_t next_star = followed_by(m.star, after == '*');
    WindowEvents e;
    e.line_firsts = line_starts.firsts;
    e.lone_blanks = m.blank & ~line_starts.inside;
    // A line start's first byte gets the keyword look-ahead when a blank before it would
    // matter; a blank inside a line start is no event of its own.
    e.always = (m.slash & next_star) | m.other | (e.lone_blanks & next_matters) |
               (m.star & next_slash) | (m.comparison & (next_equals | next_slash)) |
               (line_starts.firsts & m.blank_matters);
    e.equals = m.equals;
    e.semicolon = m.semicolon;
    e.semicolon_before_word = m.semicolon & next_matters;
    return e;
}

// The operator bytes of the compound assignments that the comparison look-ahead leaves to
// the '=' handler.
inline bool is_compound_operator(unsigned char b) {
    switch (b) {
    case '+': case '-': case '*': case '/': case '%': case '&': case '|': case '^': return true;
    default: return false;
    }
}

// Under --modern "//" opens a comment, and a line whose first byte is '#' is a directive.
// The events of the stack-dependent parts are added when a part is first chosen.
template <typename Isa>
inline void add_modern_events(WindowEvents& e, const CodeMasks& m, const unsigned char* window) {
    e.always |= (m.slash & followed_by(m.slash, window[64] == '/')) | (e.line_firsts & Isa::bytes_equal64(window, '#'));
    e.modern_parts = 3;
}

// Under --modern, with a then or an else on top: an '=' makes the braces after it an
// expression's, and a blank or a line start before a 'd' may come before the word do.
template <typename Isa>
inline void add_modern_then_events(WindowEvents& e, const CodeMasks& m, const unsigned char* window) {
    const std::uint64_t d = Isa::bytes_equal64(window, 'd');
    e.semicolon |= m.equals | (e.lone_blanks & followed_by(d, window[64] == 'd')) | (e.line_firsts & d);
}

// Under --modern, with a condition's parentheses open: a ',' ends what an '=' before it
// was, and the operator of a compound assignment takes its '='.
template <typename Isa>
inline void add_modern_condition_events(WindowEvents& e, const CodeMasks& m, const unsigned char* window) {
    std::uint64_t compound = 0;
    for (std::uint64_t before = followed_by(m.equals, window[64] == '='); before != 0; before &= before - 1) {
        const int at = first_bit(before);
        if (is_compound_operator(window[at])) compound |= std::uint64_t{1} << at;
    }
    e.equals |= Isa::bytes_equal64(window, ',') | compound;
}

// Which of the stack-dependent parts apply: bit 0, a then or an else is on top (every ';'
// ends it); bit 1, a condition's parentheses are open (every '=' is looked at).
inline unsigned stack_selector(const NestStack& s) {
    return unsigned{then_on_top(s)} | unsigned{is_condition(kind_below_top(s))} << 1;
}

// Under --modern: adds the events of the parts the selector chooses for the first time.
template <typename Isa>
inline void add_chosen_modern_events(WindowEvents& e, const CodeMasks& m, const unsigned char* window,
                                     unsigned selector) {
    if (const unsigned missing = selector & e.modern_parts) {
        if (missing & 1) add_modern_then_events<Isa>(e, m, window);
        if (missing & 2) add_modern_condition_events<Isa>(e, m, window);
        e.modern_parts &= ~missing;
    }
}

inline std::uint64_t events_for(const WindowEvents& e, unsigned selector) {
    const std::uint64_t events = e.always | ((selector & 1) ? e.semicolon : e.semicolon_before_word);
    return (selector & 2) ? events | e.equals : events;
}
#endif

// The main loop with the fast path: output identical to the plain loop's. No trace.
void fast_main_loop(Checker& k);

}  // namespace nestcheck
