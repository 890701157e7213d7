// Keywords after a blank or a line start, if/while conditions, and the operators that
// matter inside a condition. The rules are in keywords_and_operators.cpp; their fast
// twins, run in place by the fast loop, are at the end of this header.
#pragma once

#include "bytes/window.h"
#include "context/checker.h"
#include "structure/statement_ends.h"

namespace nestcheck {

// After a blank or a line-start mark: looks for if, while, or a word starting with 'e'.
void look_for_keyword(Checker& k);
// After '!', '<' or '>': an immediately following '=' belongs to the operator.
void skip_comparison_equals(Checker& k);
// After '=': an assignment directly inside an if or while condition's parentheses. Under
// --modern it is kept in the condition's entry, to be reported when the condition ends.
void check_assignment_in_condition(Checker& k);
void report_assignment_in_condition(Checker& k, Num line);
// Under --modern, after ',': an '=' before a top-level comma of a condition is not its
// truth value.
void end_assignment_at_comma(Checker& k);
// Under --modern, after '+', '-', '/', '%', '&', '|' or '^': in a condition an '=' right
// after belongs to the operator, a compound assignment ('*' does the same in the next).
void skip_compound_equals(Checker& k);
// After '*': a comment close in code.
void check_comment_close_without_open(Checker& k);

// ---- Fast twins: each gives what its rule gives, for the cases it takes.

// Whether the keyword look-ahead after a blank or a line start acts on byte b: the first
// letters of if, while and else and '/', and under --modern a 'd' (do) while a then or
// an else is on top.
inline bool blank_matters_before(const Checker& k, unsigned char b) {
    return SCAN.blank_matters[b] || (b == 'd' && k.options.modern && then_on_top(k.nest));
}

// Twin of check_assignment_in_condition for an '=' while a then or an else is on top,
// under --modern: the braces after it are an expression's.
inline void hold_for_expression(NestStack& s) { s.entries[s.depth].held |= HELD_BY_EXPRESSION; }

// Twin of look_for_keyword for a word that it would give back unchanged: 'i' not
// followed by 'f' and 'w' not followed by 'h' (what it reads after the letter, a blank
// run, a line start or a comment, goes back as a blank, which the loop meets as such);
// 'e' followed by neither 'l' nor anything the else look-ahead reads on through (it
// leaves a blank before the next byte, which must not matter, and unwinds nothing unless
// an if is on top); '/' opening no comment; under --modern, with a then or an else on
// top, 'd' not followed by 'o'. Returns the byte after the letter, where skipping goes
// on, or null when the rules must run. Under --modern the letter it drops must be
// followed by a byte the main loop gets as code and no closer, so that the line has code
// before any closer as on the plain path; "//" opens a comment; and "/=" may be a
// compound assignment in a condition, which takes its '='. The classifiers take an 'i'
// or a 'w' for a candidate only before the bytes of AFTER_I and AFTER_W (bytes/window.h),
// which must hold every byte after which this hands the letter to the rules.
inline const unsigned char* skip_word_start(const Checker& k, const unsigned char* letter, const unsigned char* end) {
    if (end - letter < 2) return nullptr;
    const unsigned char next = letter[1];
    const bool modern = k.options.modern;
    if (modern && *letter != '/' &&
        (!SCAN.returned_as_is[next] || next == ')' || next == ']' || next == '}' || next == '\r'))
        return nullptr;
    switch (*letter) {
    case 'i': return next != 'f' ? letter + 1 : nullptr;
    case 'w': return next != 'h' ? letter + 1 : nullptr;
    case 'e':
        return SCAN.returned_as_is[next] && next != 'l' && !blank_matters_before(k, next) && top_kind(k.nest) != NEST_IF
                   ? letter + 1
                   : nullptr;
    case '/': return next != '*' && !(modern && (next == '/' || next == '=')) ? letter + 1 : nullptr;
    case 'd': return modern && then_on_top(k.nest) && next != 'o' ? letter + 1 : nullptr;
    default: return nullptr;
    }
}

// skip_word_start, noting for the closers of --modern that the letter or '/' it passes is
// code on its line.
inline const unsigned char* skip_word_start_noting(Checker& k, const unsigned char* letter, const unsigned char* end) {
    const unsigned char* resume = skip_word_start(k, letter, end);
    if (resume) k.fs.code_on_line = true;
    return resume;
}

#ifdef NESTCHECK_SSE2
// Twin of look_for_keyword with after_if and after_w, at window bit `letter`, when it
// finds "if" or "while", then on the same line only blanks and the '(' of the condition:
// the entries are pushed as the rules would push them (for if, the if itself, then the
// condition and the '('). No report can come of it: the stack has room for the three,
// and the '(' is as deep as the condition's entry. Returns the byte after the '(', or
// null when the rules must run.
inline const unsigned char* condition_in_place(Checker& k, const CodeMasks& m, const unsigned char* window,
                                               std::ptrdiff_t letter) {
    const bool is_if = letter <= 61 && window[letter] == 'i' && window[letter + 1] == 'f';
    const bool is_while = !is_if && letter <= 58 && window[letter] == 'w' && window[letter + 1] == 'h' &&
                          window[letter + 2] == 'i' && window[letter + 3] == 'l' && window[letter + 4] == 'e';
    if (!is_if && !is_while) return nullptr;
    // A '(' first after the blanks also ends the word.
    const std::uint64_t after_blanks = ~m.blank & from_bit(letter + (is_if ? 2 : 5));
    if (after_blanks == 0 || k.nest.depth > NEST_CAPACITY - 4) return nullptr;
    const int paren = first_bit(after_blanks);
    if (window[paren] != '(') return nullptr;
    if (is_if) push_entry(k.nest, NEST_IF, k.fs.cur_indent, k.fs.cur_line);
    push_entry(k.nest, is_if ? NEST_IF_COND : NEST_WHILE_COND, k.fs.cur_indent, k.fs.cur_line);
    push_entry(k.nest, NEST_PAREN, k.fs.cur_indent, k.fs.cur_line);
    return window + paren + 1;
}

// The keyword look-ahead at window bit `letter`, in place where one of the twins above
// takes it; null when the rules must run.
inline const unsigned char* keyword_in_place(Checker& k, const CodeMasks& m, const unsigned char* window,
                                             std::ptrdiff_t letter, const unsigned char* end) {
    if (const unsigned char* resume = skip_word_start_noting(k, window + letter, end)) return resume;
    const unsigned char* resume = condition_in_place(k, m, window, letter);
    if (resume) k.fs.code_on_line = true;  // the '(' the main loop would dispatch
    return resume;
}
#endif

}  // namespace nestcheck
