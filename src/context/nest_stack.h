// The stack of open structures: braces, brackets, parentheses and the if/while/else
// shapes, each stamped with the line and indentation where it opened.
#pragma once

#include <string>

#include "records/types.h"

namespace nestcheck {

struct Checker;
class Output;

enum NestKind : int {
    NEST_BOTTOM = 0,      // nothing is open
    NEST_BRACE = 1,
    NEST_BRACKET = 2,
    NEST_PAREN = 3,
    NEST_IF = 4,          // an if whose statement is not finished
    NEST_IF_COND = 5,     // an if condition up to its ')'
    NEST_WHILE_COND = 6,  // a while condition up to its ')'
    NEST_THEN = 7,        // the statement an if controls
    NEST_ELSE = 8,        // the statement an else controls
};

struct NestEntry {
    NestKind kind;
    Num indent;
    Num line;
    // Under --modern only, else 0. For a condition, the line of the '=' that is its truth
    // value so far, reported when the condition ends; for a then or an else, what keeps
    // a statement end from ending it (structure/statement_ends.h).
    Num held = 0;
    // Under --modern only, for a brace: the indentation from which the block's lines stand
    // by custom at or left of its brace line's (its cases', or its first line's), so that
    // they end no block (structure/missing_braces.h); -1 for none.
    Num keeps = -1;
};

constexpr int NEST_CAPACITY = 64;

struct NestStack {
    NestEntry entries[NEST_CAPACITY];
    int depth = 0;      // index of the top entry; 0: only the bottom entry
    int max_depth = 0;  // highest depth reached in this run
};

// Thrown by push_nest when the stack is full: the run stops at once.
struct StackOverflowStop {};

// NEST_BOTTOM resets the stack; any other kind pushes. Both stamp cur_indent and cur_line.
void push_nest(Checker& k, NestKind kind);
// Pushes an entry stamped with the given indentation instead of cur_indent.
void push_nest(Checker& k, NestKind kind, Num indent);

// Pushes an entry where the caller knows there is room.
inline void note_depth(NestStack& s, int depth) {
    if (depth > s.max_depth) s.max_depth = depth;
}
inline void push_entry(NestStack& s, NestKind kind, Num indent, Num line) {
    note_depth(s, ++s.depth);
    s.entries[s.depth] = NestEntry{kind, indent, line};
}
inline void pop_nest(NestStack& s) { --s.depth; }
inline const NestEntry& top_entry(const NestStack& s) { return s.entries[s.depth]; }
inline NestKind top_kind(const NestStack& s) { return s.entries[s.depth].kind; }
inline NestKind kind_below_top(const NestStack& s) {
    return s.depth >= 1 ? s.entries[s.depth - 1].kind : NEST_BOTTOM;
}
inline bool is_then_or_else(NestKind kind) { return static_cast<unsigned>(kind) - NEST_THEN <= NEST_ELSE - NEST_THEN; }
inline bool delimiter_kind(NestKind kind) { return static_cast<unsigned>(kind) - NEST_BRACE <= NEST_PAREN - NEST_BRACE; }
inline bool is_condition(NestKind kind) { return static_cast<unsigned>(kind) - NEST_IF_COND <= NEST_WHILE_COND - NEST_IF_COND; }
// Whether a line that starts now continues an expression: the innermost entry but the
// statements of if and else is a parenthesis, a bracket or a condition. The statements are
// passed over, so that a look-ahead that has yet to unwind them finds what one after finds.
inline bool line_continues_expression(const NestStack& s) {
    if (top_kind(s) == NEST_BRACE) return false;  // the common case
    int d = s.depth;
    while (d > 0 && (s.entries[d].kind == NEST_IF || is_then_or_else(s.entries[d].kind))) --d;
    const NestKind kind = s.entries[d].kind;
    return kind == NEST_PAREN || kind == NEST_BRACKET || is_condition(kind);
}
inline bool then_on_top(const NestStack& s) { return is_then_or_else(top_kind(s)); }

// The printed name of a kind; any value outside the nine kinds prints as 'NULL'.
const char* kind_name(Num kind);
void print_kind(Output& out, Num kind);

constexpr int NO_PREFIX = -1;
// Lists the entries from the top down to index 1, each line led by prefix when given.
void dump_nest(Checker& k, int prefix);
// The same listing appended to text, for output that waits.
void dump_nest_into(const NestStack& s, int prefix, std::string& text);

}  // namespace nestcheck
