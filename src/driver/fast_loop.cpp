// The fast per-byte path. Every skip here is exact: each byte skipped is one whose
// handler would change nothing, so the output is the plain loop's, byte for byte; the
// fuzzer and the unit tests compare the two.
#include "driver/dispatch.h"
#include "driver/segments.h"
#include "reader/reader.h"
#include "reader/scan.h"
#include "reader/scan_avx2.h"
#include "structure/delimiters.h"

namespace nestcheck {

namespace {

// A line start in code met in the buffer: counts the lines and measures the indentation
// of the bytes in [p, end), as the reader's line-start procedure would. Returns the first
// byte that is no blank, tab or line end (left unread), or end.
const unsigned char* count_line_start(FileState& fs, const unsigned char* p, const unsigned char* end) {
    while (p != end && line_start_step(fs, *p)) ++p;
    return p;
}

// The reader finishes a line start that the fast path met at q (it may cross into the
// next block), and the look-ahead examines the line's first character.
void finish_line_start(Checker& k, const unsigned char* q) {
    k.rd.pos = q;
    line_start_in_code(k, read_raw(k.rd));
    look_for_keyword(k);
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

// One special byte at a time, for the end of a block and where there is no SIMD.
void skip_inert_bytes(Checker& k, const unsigned char* p) {
    const unsigned char* const end = k.rd.end;
    for (;;) {
        p = scan_code(p, end);
        if (end - p < 2) break;  // the tests look at the byte after
        if (handler_changes_nothing(k, p[0], p[1])) {
            ++p;
            continue;
        }
        if (*p == '\n') {
            const unsigned char* q = count_line_start(k.fs, p, end);
            if (q != end && !SCAN.blank_matters[*q]) {
                p = q;  // the keyword look-ahead would give this byte straight back
                continue;
            }
            finish_line_start(k, q);
            return;
        }
        break;
    }
    k.rd.pos = p;
}

// Runs the handler of the character at `at` as the main loop would. True when the fast
// path may go on: nothing is pending and the input has not ended.
inline bool handle_in_place(Checker& k, const unsigned char* at) {
    k.rd.pos = at;
    int c = next_char(k);
    if (c == END_OF_INPUT) return false;
    dispatch(k, c);
    return k.rd.pending_count == 0;
}

// A word after a blank or a line start that the keyword look-ahead would give back
// unchanged: 'i' not followed by 'f' and 'w' not followed by 'h' (what it reads after the
// letter, a blank run, a line start or a comment, goes back as a blank, which the loop
// meets as such); 'e' followed by neither 'l' nor anything the else look-ahead reads on
// through (it leaves a blank before the next byte, which must not matter, and unwinds
// nothing unless an if is on top); '/' opening no comment. Returns the byte after the
// letter, where skipping goes on, or null when the handlers must run.
inline const unsigned char* skip_word_start(const Checker& k, const unsigned char* letter,
                                            const unsigned char* end) {
    if (end - letter < 2) return nullptr;
    const unsigned char next = letter[1];
    switch (*letter) {
    case 'i': return next != 'f' ? letter + 1 : nullptr;
    case 'w': return next != 'h' ? letter + 1 : nullptr;
    case 'e':
        return SCAN.returned_as_is[next] && next != 'l' && !SCAN.blank_matters[next] &&
                       top_kind(k.nest) != NEST_IF
                   ? letter + 1
                   : nullptr;
    case '/': return next != '*' ? letter + 1 : nullptr;
    default: return nullptr;
    }
}

#ifdef NESTCHECK_SSE2
// The bytes of a 64-byte window that need their handler, as handler_changes_nothing in
// bit arithmetic: the part that holds whatever the stack, and the two parts that depend
// on it, chosen afresh after every change to the stack. Line starts are no events: the
// lines and the indentation are counted from the masks when the next event needs them.
struct WindowTodo {
    std::uint64_t always;
    std::uint64_t equals;                 // when a condition's parentheses are open
    std::uint64_t semicolon;              // when a then or an else is on top
    std::uint64_t semicolon_before_word;  // otherwise: only where a keyword may follow
    std::uint64_t line_firsts;            // the first byte after each line start
};

// after is the byte that follows the window. The window never starts inside a line start,
// so each line start is a line end and the blanks, tabs and line ends after it: adding
// the line ends to those bytes carries each line start onto the byte after it.
inline WindowTodo split_todo(const CodeMasks& m, unsigned char after) {
    auto followed_by = [](std::uint64_t mask, bool last) { return (mask >> 1) | (std::uint64_t{last} << 63); };
    const std::uint64_t next_matters = followed_by(m.blank_matters, SCAN.blank_matters[after]);
    const std::uint64_t next_slash = followed_by(m.slash, after == '/');
    const std::uint64_t next_equals = followed_by(m.equals, after == '=');
    const std::uint64_t next_star = followed_by(m.star, after == '*');
    const std::uint64_t spacing = m.line_end | m.blank;
    const std::uint64_t carried = spacing + m.line_end;
    const std::uint64_t in_line_start = spacing & ~carried;
    WindowTodo t;
    t.line_firsts = carried & ~spacing;
    // A line start's first byte gets the keyword look-ahead when a blank before it would
    // matter; a blank inside a line start is no event of its own.
    t.always = (m.slash & next_star) | m.other | (m.blank & ~in_line_start & next_matters) |
               (m.star & next_slash) | (m.comparison & (next_equals | next_slash)) |
               (t.line_firsts & m.blank_matters);
    t.equals = m.equals;
    t.semicolon = m.semicolon;
    t.semicolon_before_word = m.semicolon & next_matters;
    return t;
}

inline bool is_then_or_else(NestKind kind) { return static_cast<unsigned>(kind) - NEST_THEN <= NEST_ELSE - NEST_THEN; }
inline bool is_condition(NestKind kind) { return static_cast<unsigned>(kind) - NEST_IF_COND <= NEST_WHILE_COND - NEST_IF_COND; }
inline bool then_on_top(const NestStack& s) { return is_then_or_else(top_kind(s)); }

// Which of the stack-dependent parts apply: bit 0, a then or an else is on top (every ';'
// ends it); bit 1, a condition's parentheses are open (every '=' is looked at).
inline unsigned stack_selector(const NestStack& s) {
    return unsigned{then_on_top(s)} | unsigned{is_condition(kind_below_top(s))} << 1;
}

inline std::uint64_t todo_for(const WindowTodo& t, unsigned selector) {
    std::uint64_t todo = t.always | ((selector & 1) ? t.semicolon : t.semicolon_before_word);
    return (selector & 2) ? todo | t.equals : todo;
}

// The instruction sets the window loop is compiled for: the base set, with the classifier
// chosen at run time, and AVX2 with the bit instructions that every AVX2 processor has,
// where the classifier and the bit counts are taken inline.
struct BaseIsa {
    static CodeMasks classify(const ScanWindow& w, const unsigned char* p) { return w.classify(p); }
    static Num count_bits(std::uint64_t x) { return nestcheck::count_bits(x); }
};
struct Avx2Isa {
    __attribute__((target("avx2"))) static CodeMasks classify(const ScanWindow&, const unsigned char* p) {
        return classify64_avx2(p);
    }
    __attribute__((target("popcnt"))) static Num count_bits(std::uint64_t x) { return __builtin_popcountll(x); }
};

// Makes the line starts of window bytes [from, to) as line_start_step would: counts
// their lines and measures the last one's indentation. `to` lies after the end of the
// last one. An indentation with a tab after a blank is measured by the byte loop.
template <typename Isa>
inline void count_line_starts(FileState& fs, const CodeMasks& m, const unsigned char* window,
                              std::ptrdiff_t from, std::ptrdiff_t to) {
    const std::uint64_t before_to = to < 64 ? ~from_bit(to) : ~std::uint64_t{0};
    const std::uint64_t ends = m.line_end & from_bit(from) & before_to;
    // Whether an event shares its line with the one before is the text's choice: the
    // measure is made either way and kept only where a line end lies between.
    const bool any = ends != 0;
    fs.cur_line += Isa::count_bits(ends);
    fs.line_suppressed = fs.line_suppressed && !any;
    const int last = 63 - __builtin_clzll(ends | 1);
    const std::uint64_t after_last = from_bit(last);
    const int first = __builtin_ctzll((~(m.line_end | m.blank) & after_last) | (std::uint64_t{1} << 63));
    const std::uint64_t tabs = ((m.tab & after_last & ~from_bit(first)) >> last) >> 1;
    const Num tab_count = __builtin_ctzll(~tabs | (std::uint64_t{1} << 63));
    const Num measured = tab_count * TAB_WIDTH + (first - last - 1 - tab_count);
    fs.cur_indent = any ? measured : fs.cur_indent;
    if (!any || (tabs & (tabs + 1)) == 0) return;
    fs.cur_indent = 0;  // a tab after a blank: measured a byte at a time
    for (const unsigned char* b = window + last + 1; indent_step(fs, *b); ++b) {
    }
}

// An opener whose closer is the next byte to handle, on the same line, leaves the stack
// as it was, save its highest depth: the push is quiet (the caller has asked), the closer
// matches the entry just pushed (same indentation, no line start between), and the entry
// below is no condition, so no byte between became an event and the close ends nothing.
// Returns the closer's bit, or -1.
inline int closed_on_the_spot(const Checker& k, const CodeMasks& m, const unsigned char* window,
                              std::uint64_t todo, int opener_bit, unsigned char closer) {
    const std::uint64_t rest = todo & (todo - 1);  // todo still holds the opener's bit
    if (rest == 0) return -1;
    const int closer_bit = __builtin_ctzll(rest);
    if (window[closer_bit] != closer || (m.line_end & from_bit(opener_bit) & ~from_bit(closer_bit)) != 0)
        return -1;
    return is_condition(top_kind(k.nest)) ? -1 : closer_bit;
}

// '(' or '[' in the fast path when the opener is quiet: a pair closed on the spot changes
// nothing but the highest depth, and any other opener is pushed. Returns the bit after it.
inline int open_in_place(Checker& k, const CodeMasks& m, const unsigned char* window, std::uint64_t todo,
                         int at_bit, NestKind kind, unsigned char closer) {
    const int closer_bit = closed_on_the_spot(k, m, window, todo, at_bit, closer);
    if (closer_bit >= 0) {
        note_depth(k.nest, k.nest.depth + 1);
        return closer_bit + 1;
    }
    push_entry(k.nest, kind, k.fs.cur_indent, k.fs.cur_line);
    return at_bit + 1;
}

// The keyword look-ahead at window bit `letter` when it finds "if" or "while", then on
// the same line only blanks and the '(' of the condition: the entries are pushed as the
// handlers would push them (for if, the if itself, then the condition and the '('). No
// report can come of it: the stack has room for the three, and the '(' is as deep as the
// condition's entry. Returns the byte after the '(', or null when the handlers must run.
inline const unsigned char* condition_in_place(Checker& k, const CodeMasks& m, const unsigned char* window,
                                               std::ptrdiff_t letter) {
    const bool is_if = letter <= 61 && window[letter] == 'i' && window[letter + 1] == 'f';
    const bool is_while = !is_if && letter <= 58 && window[letter] == 'w' && window[letter + 1] == 'h' &&
                          window[letter + 2] == 'i' && window[letter + 3] == 'l' && window[letter + 4] == 'e';
    if (!is_if && !is_while) return nullptr;
    // A '(' first after the blanks also ends the word.
    const std::uint64_t after_blanks = ~m.blank & from_bit(letter + (is_if ? 2 : 5));
    if (after_blanks == 0 || k.nest.depth > NEST_CAPACITY - 4) return nullptr;
    const int paren = __builtin_ctzll(after_blanks);
    if (window[paren] != '(') return nullptr;
    if (is_if) push_entry(k.nest, NEST_IF, k.fs.cur_indent, k.fs.cur_line);
    push_entry(k.nest, is_if ? NEST_IF_COND : NEST_WHILE_COND, k.fs.cur_indent, k.fs.cur_line);
    push_entry(k.nest, NEST_PAREN, k.fs.cur_indent, k.fs.cur_line);
    return window + paren + 1;
}

// A comment opened at `slash`, wherever the fast path meets "/*": after a blank, first on
// a line, or on its own. The reader gives back a blank for a comment, so the byte after
// it gets the keyword look-ahead, which gives back unchanged a byte that can start no
// keyword or comment; skipping goes on from k.rd.pos. False when the loop must stop: the
// input has ended or the look-ahead left characters pending.
inline bool comment_in_place(Checker& k, const unsigned char* slash) {
    Reader& r = k.rd;
    r.pos = slash + 2;
    skip_comment(k);
    if (r.pending_count == 0 && r.pos && r.pos != r.end && !SCAN.blank_matters[*r.pos]) return true;
    look_for_keyword(k);  // as the main loop would for the comment's blank
    return r.pending_count == 0 && r.pos;
}

// Whether the word "else" starts at window bit `e` and ends there (the byte after it, the
// raw byte the look-ahead reads, is no letter or digit).
inline bool else_word_at(const unsigned char* window, int e) {
    return e <= 60 && window[e] == 'e' && window[e + 1] == 'l' && window[e + 2] == 's' && window[e + 3] == 'e' &&
           !is_word_byte(window[e + 4]);
}

// The end of a then or an else statement (a ';' or a '}' with one on top), when the next
// byte after the blanks and line starts lies in this window: pops what the handlers would
// pop, binds an else that the look-ahead would find, and returns where skipping goes on
// (the blanks and line starts are made from the masks as usual). Null when the handlers
// must run: the look-ahead reads on through a comment, so a '/' goes to them, and so does
// an 'e' that starts no else word, which the look-ahead partly consumes. An 'i' or a 'w'
// gets the keyword look-ahead from the handlers' blank; after a blank or a line start it
// is an event of the loop's own, which does the same. So is an else that no then before
// it looks ahead for.
template <typename Isa>
inline const unsigned char* end_then_in_place(Checker& k, const CodeMasks& m, const unsigned char* window,
                                              std::ptrdiff_t after) {
    if (after > 63) return nullptr;
    const std::uint64_t rest = ~(m.blank | m.line_end) & from_bit(after);
    if (rest == 0) return nullptr;
    const int next = __builtin_ctzll(rest);
    const unsigned char c = window[next];
    bool else_word = false;
    if (SCAN.blank_matters[c]) {  // e i w /
        else_word = else_word_at(window, next);
        if (c == '/' || (c == 'e' && !else_word) || next == after) {
            // An else right after the ';' or '}' is an event only if the look-ahead runs.
            int d = k.nest.depth;
            while (k.nest.entries[d].kind == NEST_ELSE) --d;
            if (!(else_word && k.nest.entries[d].kind == NEST_THEN)) return nullptr;
        }
    }
    NestStack& s = k.nest;
    pop_else_entries(s);
    if (top_kind(s) != NEST_THEN) return window + after;
    pop_nest(s);
    if (else_word) {
        count_line_starts<Isa>(k.fs, m, window, after, next);
        bind_else(k);
        return window + next + 4;
    }
    while (unwind_if_without_else(s)) {
    }
    return window + after;
}

// Skips what no handler would act on, straight from the buffer; runs the common cases of
// the delimiters inline and the other handlers in place. Returns when a handler has left
// characters pending, at the end of the input, or near the end of a block, where the
// plain reader takes over. Only called while nothing is pending and the first line start
// of the input has been made.
template <typename Isa>
inline void skip_inert_text(Checker& k) {
    const unsigned char* p = k.rd.pos;
    ScanWindow& w = k.window;
    for (;;) {
        const unsigned char* const end = k.rd.end;
        // The masks of a window stay true while its block is current.
        if (w.block != k.rd.blocks || p < w.start || p - w.start >= 64) {
            if (end - p <= 64) break;  // the last byte of a window looks at the one after
            w.start = p;
            w.block = k.rd.blocks;
            w.masks = Isa::classify(w, p);
        }
        // Copies: a handler may classify windows of its own (a comment does), in this
        // block or in the next, which may lie at the same address.
        const unsigned char* const window = w.start;
        const std::uint64_t block = w.block;
        const CodeMasks m = w.masks;
        const WindowTodo parts = split_todo(m, window[64]);
        // The next byte to handle is found from the mask alone, not from the stack that the
        // last handler changed, so that handlers overlap; a change of selector (rare)
        // chooses the bits afresh.
        unsigned selector = stack_selector(k.nest);
        std::uint64_t todo = todo_for(parts, selector) & from_bit(p - window);
        for (;;) {
            if (todo == 0) {
                // A line start that reaches the end of the window is made in the next,
                // which starts with it, unless it is this one's first byte.
                const std::ptrdiff_t from = p - window;
                const std::uint64_t others = ~(m.line_end | m.blank) & from_bit(from);
                const std::ptrdiff_t tail = others != 0 ? 64 - __builtin_clzll(others) : from;
                const std::uint64_t tail_ends = tail < 64 ? m.line_end & from_bit(tail) : 0;
                if (tail_ends == 0) {
                    count_line_starts<Isa>(k.fs, m, window, from, 64);
                    p = window + 64;
                    break;
                }
                const std::ptrdiff_t run = __builtin_ctzll(tail_ends);
                if (run != from) {
                    count_line_starts<Isa>(k.fs, m, window, from, run);
                    p = window + run;
                    break;
                }
                const unsigned char* q = count_line_start(k.fs, p, end);
                const unsigned char* resume = nullptr;
                if (q != end) resume = SCAN.blank_matters[*q] ? skip_word_start(k, q, end) : q;
                if (!resume) {
                    finish_line_start(k, q);
                    if (k.rd.pending_count != 0 || !k.rd.pos) return;
                    resume = k.rd.pos;
                }
                p = resume;
                break;
            }
            const std::ptrdiff_t at_bit = __builtin_ctzll(todo);
            const unsigned char* const at = window + at_bit;
            count_line_starts<Isa>(k.fs, m, window, p - window, at_bit);
            const unsigned char* resume;  // where skipping goes on; null: run the handler
            // The delimiters' common cases change the stack and nothing else, and read
            // nothing: skipping goes on at `next` in this window.
            int next;
            switch (*at) {
            case '(':
            case '[':
                if (!opener_is_quiet(k)) {
                    handle_opener(k, *at == '(' ? NEST_PAREN : NEST_BRACKET);
                    next = at_bit + 1;
                } else {
                    next = open_in_place(k, m, window, todo, at_bit, *at == '(' ? NEST_PAREN : NEST_BRACKET,
                                         *at == '(' ? ')' : ']');
                }
                goto delimiter_done;
            case '{':
                if (opener_is_quiet(k)) push_entry(k.nest, NEST_BRACE, k.fs.cur_indent, k.fs.cur_line);
                else handle_opener(k, NEST_BRACE);
                next = at_bit + 1;
                goto delimiter_done;
            case ')':
                if (closer_matches_top(k, NEST_PAREN)) {
                    pop_nest(k.nest);
                    if (is_condition(top_kind(k.nest))) end_condition(k);
                } else {
                    handle_close_paren(k);
                }
                next = at_bit + 1;
                goto delimiter_done;
            case ']':
                if (closer_matches_top(k, NEST_BRACKET)) pop_nest(k.nest);
                else handle_close_bracket(k);
                next = at_bit + 1;
                goto delimiter_done;
            case '}': {
                if (!closer_matches_top(k, NEST_BRACE)) {
                    resume = nullptr;
                    break;
                }
                pop_nest(k.nest);
                if (!then_on_top(k.nest)) {
                    resume = at + 1;
                    break;
                }
                resume = end_then_in_place<Isa>(k, m, window, at_bit + 1);
                if (!resume) {
                    k.rd.pos = at + 1;
                    end_then(k);  // may read ahead for an else
                    if (k.rd.pending_count != 0 || !k.rd.pos) return;
                    resume = k.rd.pos;
                }
                break;
            }
            case '=':
            case '!':
            case '<':
            case '>':
                // "==", "!=", "<=", ">=": each handler takes the '=' that follows and does no
                // more. (An '=' is an event only in a condition's parentheses.)
                resume = at[1] == '=' ? at + 2 : nullptr;
                break;
            case ';':
                // Otherwise a keyword may follow, and the handler's blank must look at it.
                resume = then_on_top(k.nest) ? end_then_in_place<Isa>(k, m, window, at_bit + 1) : nullptr;
                break;
            case '"':
                k.rd.pos = at + 1;
                skip_string(k);
                if (!k.rd.pos) return;  // the end of input
                resume = k.rd.pos;
                break;
            case ' ':
            case '\t':
                resume = skip_word_start(k, at + 1, end);
                if (!resume) resume = condition_in_place(k, m, window, at_bit + 1);
                if (!resume && at[1] == '/' && end - at > 2 && at[2] == '*') {
                    if (!comment_in_place(k, at + 1)) return;
                    resume = k.rd.pos;
                }
                break;
            case '/':
                if (at[1] == '*') {
                    if (!comment_in_place(k, at)) return;
                    resume = k.rd.pos;
                    break;
                }
                [[fallthrough]];
            default:
                resume = nullptr;
                // The first byte of a line: the keyword look-ahead, as after the line start.
                if ((parts.line_firsts >> at_bit) & 1) {
                    resume = skip_word_start(k, at, end);
                    if (!resume) resume = condition_in_place(k, m, window, at_bit);
                    if (!resume) {
                        finish_line_start(k, at);
                        if (k.rd.pending_count != 0 || !k.rd.pos) return;
                        resume = k.rd.pos;
                    }
                }
                break;
            }
            if (!resume) {
                if (!handle_in_place(k, at)) return;
                resume = k.rd.pos;
            }
            p = resume;
            // A handler that read on may have loaded the next block or met the end of input.
            if (block != k.rd.blocks || p < window || p - window >= 64) break;
            next = static_cast<int>(p - window);
        delimiter_done:
            p = window + next;
            if (next == 64) break;
            todo &= from_bit(next);
            const unsigned now = stack_selector(k.nest);
            if (now != selector) {
                selector = now;
                todo = todo_for(parts, selector) & from_bit(next);
            }
        }
    }
    skip_inert_bytes(k, p);
}

using SkipInertText = void (*)(Checker&);
void skip_inert_text_base(Checker& k) { skip_inert_text<BaseIsa>(k); }
// Flattened, so that the classifier and everything else it calls is compiled for AVX2.
__attribute__((target("avx2,popcnt,bmi,bmi2,lzcnt"), flatten)) void skip_inert_text_avx2(Checker& k) {
    skip_inert_text<Avx2Isa>(k);
}

SkipInertText choose_skip_inert_text(const Checker& k) {
    return k.window.classify == &classify64_avx2 ? skip_inert_text_avx2 : skip_inert_text_base;
}
#else
using SkipInertText = void (*)(Checker&);
void skip_inert_text(Checker& k) { skip_inert_bytes(k, k.rd.pos); }
SkipInertText choose_skip_inert_text(const Checker&) { return skip_inert_text; }
#endif

}  // namespace

void fast_main_loop(Checker& k) {
    const SkipInertText skip_inert_text = choose_skip_inert_text(k);
    for (;;) {
        if (k.rd.pending_count == 0) {
            if (!k.fs.at_line_start) skip_inert_text(k);
            if (k.rd.pos == k.rd.end && k.rd.pending_count == 0 && (k.segments || k.segment_worker) &&
                !go_on_at_block_end(k))
                return;
        }
        int c = next_char(k);
        if (c == END_OF_INPUT) return;
        dispatch(k, c);
    }
}

}  // namespace nestcheck
