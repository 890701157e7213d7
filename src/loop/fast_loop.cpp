// The main loop with the fast path, a dispatch over the events of the input: the bytes
// whose handler would act. Everything between them is skipped straight from the buffer
// in two stages: the window layer classifies a chunk of 64-byte windows ahead, in one
// loop without a branch on the text, and the walk here goes through the chunk's windows
// one after another, from event to event (a byte at a time near a block's end, or
// without SIMD). Each event runs a fast twin of its rule in place where one takes it (the
// twins sit beside their rules, in structure/), else the rule itself. Every skip is
// exact: the output is the plain loop's, byte for byte; the fuzzer and the unit tests
// compare them.
#include <type_traits>

#include "bytes/window.h"
#include "bytes/window_avx2.h"
#include "loop/dispatch.h"
#include "reader/reader.h"
#include "structure/missing_braces.h"

namespace nestcheck {

namespace {

// The line start at q made by the reader (it may run into the next block), and the
// keyword look-ahead after it, as the main loop runs them. Null when the fast path must
// stop; else where it goes on.
const unsigned char* line_start_in_place(Checker& k, const unsigned char* q) {
    line_start_at(k, q);
    if (k.options.modern) judge_if_new_line(k, '\n');
    look_for_keyword(k);
    return resume_point(k.rd);
}

// The plain handler of the event at `at`, run in place. Null when the fast path must stop.
inline const unsigned char* plain_handler_at(Checker& k, const unsigned char* at) {
    const int c = next_char_at(k, at);
    if (c == END_OF_INPUT) return nullptr;
    if (k.options.modern) {
        judge_if_new_line(k, c);
        note_first_on_line(k.fs, c);
    }
    dispatch(k, c);
    return resume_point(k.rd);
}

// The blank a comment reads as: the byte after it gets the keyword look-ahead, which
// gives back unchanged a byte that can start no keyword or comment. Null when the fast
// path must stop; else where it goes on.
inline const unsigned char* after_comment_blank(Checker& k) {
    const Reader& r = k.rd;
    if (r.pending_count == 0 && r.pos && r.pos != r.end && !blank_matters_before(k, *r.pos)) return r.pos;
    look_for_keyword(k);  // as the main loop would for the comment's blank
    return resume_point(r);
}

// A comment opened at `slash`, wherever the fast path meets "/*": after a blank, first on
// a line, or on its own.
inline const unsigned char* comment_in_place(Checker& k, const unsigned char* slash) {
    comment_at(k, slash);
    return after_comment_blank(k);
}

// A line comment opened at `slash` (--modern): the reader reads it, and it reads as a
// blank, like a block comment.
inline const unsigned char* line_comment_in_place(Checker& k, const unsigned char* slash) {
    line_comment_at(k, slash);
    return after_comment_blank(k);
}

// One special byte at a time, for the end of a block and where there is no SIMD. Not
// under --modern, whose rules these tests do not know: the plain loop reads those bytes.
void skip_inert_bytes(Checker& k, const unsigned char* p) {
    const unsigned char* const end = k.rd.end;
    for (; !k.options.modern;) {
        p = scan_code(p, end);
        if (end - p < 2) break;  // the tests look at the byte after
        if (handler_changes_nothing(k, p[0], p[1])) {
            ++p;
            continue;
        }
        if (*p == '\n') {
            const unsigned char* q = line_start_in_buffer<false>(k, p, end);
            if (q != end && !SCAN.blank_matters[*q]) {
                p = q;  // the keyword look-ahead would give this byte straight back
                continue;
            }
            line_start_in_place(k, q);
            return;
        }
        break;
    }
    skip_to(k.rd, p);
}

#ifdef NESTCHECK_SSE2
// Under --modern, twin of line_starts_in_window: the line starts of window bits
// [from, to) made one at a time, and each code line noted and judged where the main loop
// judges it, right after its line start, since nothing between them changes the stack.
// The first byte after each of them lies before `to`. Returns the first byte of a line
// whose judging the rule must finish, with the line starts made up to that line's; null
// when all are made.
template <typename Isa>
inline const unsigned char* code_lines_in(Checker& k, const CodeMasks& m, const unsigned char* window,
                                          std::uint64_t ends) {
    FileState& fs = k.fs;
    fs.line_suppressed = false;
    fs.code_on_line = false;
    fs.continued_indent = NO_INDENT;
    const std::uint64_t others = ~(m.line_end | m.blank);
    // The stack stands still meanwhile: a line right of the innermost brace's line, with
    // nothing waiting, is judged as soon as it is noted. Both facts are taken when the
    // first code line needs them, and again after a line judged otherwise. The code lines
    // are kept in locals meanwhile, which note_code_line would keep in lines.
    CodeLines& lines = fs.lines;
    CodeLine current = lines.current;
    CodeLine last = lines.last;
    unsigned char current_first = lines.first;
    Num line = fs.cur_line;
    Num indent = fs.cur_indent;
    Num judged_right_of = 0;
    int known = 0;  // 0: not yet; 1: judged_right_of holds; 2: the lines continue an expression
    do {
        const int end = first_bit(ends);
        const int first = first_bit(others & from_bit(end));
        const std::uint64_t run = ends & ~from_bit(first);  // the line ends of this line start
        ends ^= run;
        line += Isa::count_bits(run);
        indent = line_indent(m, window, (run & (run - 1)) == 0 ? end : last_bit(run), first);
        const unsigned char b = window[first];
        if (!starts_code_line_in_buffer(b)) continue;
        if (known == 0) {
            known = line_continues_expression(k.nest) ? 2 : 1;
            judged_right_of = lines_judged_right_of(k);
        }
        if (known == 2) {
            current.end = line;  // as note_continuation
            continue;
        }
        if (current.indent > last.indent) {  // as note_code_line
            const Num slot = indent_slot(last.indent);
            lines.last_at[slot] = last.line;
            lines.after_last_at[slot] = current.line;
            lines.end_at[slot] = last.end;
        } else if (current.indent < last.indent) {
            lines.last_at[indent_slot(current.indent)] = current.line;
        }
        last = current;
        current = CodeLine{line, indent, line};
        current_first = b;
        if (indent > judged_right_of) continue;
        lines.current = current;
        lines.last = last;
        lines.first = current_first;
        fs.cur_line = line;
        fs.cur_indent = indent;
        if (const unsigned char* stop = judge_line_in_place(k, window + first, k.rd.end)) {
            lines.unjudged = true;
            return stop;
        }
        known = 0;  // the judging may have closed a block
    } while (ends != 0);
    lines.current = current;
    lines.last = last;
    lines.first = current_first;
    lines.unjudged = false;
    fs.cur_line = line;
    fs.cur_indent = indent;
    return nullptr;
}

// Out of the window loop, which has registers enough to keep without these.
[[gnu::noinline]] const unsigned char* code_lines_base(Checker& k, const CodeMasks& m, const unsigned char* window,
                                                       std::uint64_t ends) {
    return code_lines_in<BaseIsa>(k, m, window, ends);
}
[[gnu::noinline]] NESTCHECK_FOR_AVX2 const unsigned char* code_lines_avx2(Checker& k, const CodeMasks& m,
                                                                          const unsigned char* window,
                                                                          std::uint64_t ends) {
    return code_lines_in<Avx2Isa>(k, m, window, ends);
}

// Most ranges hold one line start, whose line is the event's: made as line_starts_in_window
// makes it, and its line, if a code line, noted and judged inline.
template <typename Isa>
inline const unsigned char* code_line_starts(Checker& k, const CodeMasks& m, const unsigned char* window,
                                             std::ptrdiff_t from, std::ptrdiff_t to) {
    const std::uint64_t ends = m.line_end & bits_between(from, to);
    if (ends == 0) return nullptr;
    const int last = last_bit(ends);
    // More than one: code between two of the line ends (a lone line end, the common case,
    // has none).
    if ((ends & (ends - 1)) != 0 && (~(m.line_end | m.blank) & bits_between(first_bit(ends), last)) != 0) {
        if constexpr (std::is_same_v<Isa, Avx2Isa>) return code_lines_avx2(k, m, window, ends);
        else return code_lines_base(k, m, window, ends);
    }
    FileState& fs = k.fs;  // line_starts_in_window's work, with the line's first byte kept
    fs.cur_line += Isa::count_bits(ends);
    fs.line_suppressed = false;
    fs.code_on_line = false;
    fs.continued_indent = NO_INDENT;
    const int first = first_of_line(m, last);
    const Num indent = line_indent(m, window, last, first);
    fs.cur_indent = indent;
    const unsigned char b = window[first];
    if (!starts_code_line_in_buffer(b)) return nullptr;
    if (line_continues_expression(k.nest)) {
        note_continuation(fs.lines, fs.cur_line);
        return nullptr;
    }
    add_code_line(fs.lines, fs.cur_line, indent, b);
    if (indent > lines_judged_right_of(k)) return nullptr;
    fs.lines.unjudged = true;
    return judge_line_in_place(k, window + first, k.rd.end);
}

// A line whose judging the rule must finish: the reader stands at its first byte with the
// line start made, and the blank given back stands for the line-start mark, which the
// main loop judges, then dispatches to the keyword look-ahead.
inline void stop_at_unjudged_line(Checker& k, const unsigned char* first) {
    skip_to(k.rd, first);
    push_back(k.rd, ' ');
}

// The line starts of window bits [from, to), made as the profile makes them. False when
// the fast path must stop.
template <typename Isa, bool Modern>
inline bool make_line_starts(Checker& k, const CodeMasks& m, const unsigned char* window, std::ptrdiff_t from,
                             std::ptrdiff_t to) {
    if constexpr (Modern) {
        if (const unsigned char* stop = code_line_starts<Isa>(k, m, window, from, to)) {
            stop_at_unjudged_line(k, stop);
            return false;
        }
    } else {
        line_starts_in_window<Isa>(k, m, window, from, to);
    }
    return true;
}

// Under --modern: the bytes skipped in window bits [from, to) are code the main loop
// would have dispatched, for a closer's first-on-its-line test; a line end among them
// starts a line with none.
inline void note_skipped(FileState& fs, const CodeMasks& m, std::ptrdiff_t from, std::ptrdiff_t to) {
    std::uint64_t skipped = bits_between(from, to);
    const std::uint64_t ends = m.line_end & skipped;
    if (ends != 0) skipped &= from_bit(last_bit(ends));
    if ((~(m.line_end | m.blank) & skipped) != 0) fs.code_on_line = true;
}

// Under --modern, the first byte q of a line whose line start was made across a window's
// end: a code line is noted and judged as the main loop judges it. False when the rule
// must finish the judging (the fast path stops).
inline bool note_line_first(Checker& k, const unsigned char* q) {
    if (!starts_code_line_in_buffer(*q)) return true;
    if (line_continues_expression(k.nest)) {
        note_continuation(k.fs.lines, k.fs.cur_line);
        return true;
    }
    note_code_line(k.fs.lines, k.fs.cur_line, k.fs.cur_indent, *q);
    if (const unsigned char* stop = judge_line_in_place(k, q, k.rd.end)) {
        stop_at_unjudged_line(k, stop);
        return false;
    }
    return true;
}

// The line start that has reached the window's end, made a byte at a time from p on
// where no next window follows: its line, if a code line, noted and judged (under
// --modern), and the keyword look-ahead after it where it needs the rules. Null: stop.
template <bool Modern>
inline const unsigned char* line_start_past(Checker& k, const unsigned char* p) {
    const unsigned char* const end = k.rd.end;
    const unsigned char* q = line_start_in_buffer<Modern>(k, p, end);
    if (Modern && q != end && !note_line_first(k, q)) return nullptr;
    const unsigned char* resume = nullptr;
    if (q != end && !(Modern && *q == '#'))  // a directive goes to the reader
        resume = blank_matters_before(k, *q) ? skip_word_start_noting(k, q, end) : q;
    return resume ? resume : line_start_in_place(k, q);
}

// The window's bytes from p on hold no event: makes their line starts and returns where
// the next window starts. A line start that reaches the window's end (`runs_on`) is
// counted here and its indentation begun; the next window goes on with it. Null: stop.
template <typename Isa, bool Modern>
inline const unsigned char* past_window(Checker& k, const CodeMasks& m, const unsigned char* window,
                                        const unsigned char* p, bool runs_on) {
    const std::ptrdiff_t from = p - window;
    const std::ptrdiff_t run = runs_on ? line_start_at_window_end(m, from) : 64;
    if (!make_line_starts<Isa, Modern>(k, m, window, from, run)) return nullptr;
    if (Modern) note_skipped(k.fs, m, from, run);
    if (runs_on) line_starts_to_window_end<Isa>(k, m, run);
    return window + 64;
}

// What the line start that runs on into a window makes of it.
enum class LineStartGoesOn { ENDED, RUNS_ON, STOP };

// A window that the line start of the window before runs on into: its blanks and tabs up
// to its first line end or other byte add to the indentation, and a first byte reached so
// ends the line start (under --modern, its line noted and judged).
template <bool Modern>
inline LineStartGoesOn line_start_goes_on(Checker& k, const CodeMasks& m, const unsigned char* window) {
    const std::uint64_t others = ~(m.line_end | m.blank);
    const int first = others != 0 ? first_bit(others) : 64;
    const std::uint64_t ends = m.line_end & bits_between(0, first);
    const int to = ends != 0 ? first_bit(ends) : first;
    k.fs.cur_indent = indent_over(m, 0, to, k.fs.cur_indent);
    if (ends != 0) return LineStartGoesOn::ENDED;  // the window's own line ends make the rest
    if (first == 64) return LineStartGoesOn::RUNS_ON;
    if (Modern && !note_line_first(k, window + first)) return LineStartGoesOn::STOP;
    return LineStartGoesOn::ENDED;
}

// The operator at `at`: "==", "!=", "<=" and ">=" take their '=' and do no more; under
// --modern an '=' with a then or an else on top makes the braces after it an expression's,
// and in a condition's parentheses a ',' ends what an '=' before it was and a compound
// assignment takes its '='. Null: the plain handler runs ('*' may close a comment).
inline const unsigned char* operator_in_place(Checker& k, const unsigned char* at) {
    switch (*at) {
    case '=':
        if (k.options.modern && then_on_top(k.nest)) {
            hold_for_expression(k.nest);
            k.fs.code_on_line = true;
            return at + 1;
        }
        break;
    case ',':
        end_assignment_at_comma(k);
        k.fs.code_on_line = true;
        return at + 1;
    case '+':
    case '-':
    case '%':
    case '&':
    case '|':
    case '^':  // events only under --modern, in a condition's parentheses, before an '='
        k.fs.code_on_line = true;
        return at + 2;
    default:  // '!', '<', '>' and '*'
        break;
    }
    if (at[1] != '=') return nullptr;
    k.fs.code_on_line = true;
    return at + 2;
}

// The event at window bit `at_bit`, in the manner of a lexer's dispatch: the fast twin
// of its rule where one takes it, else the rule itself through the plain handler. `todo`
// holds the window's events from this one on. Returns where skipping goes on, or null
// when the fast path must stop (characters pending, or the end of the input).
template <typename Isa>
inline const unsigned char* event_in_place(Checker& k, const CodeMasks& m, const WindowEvents& events,
                                           const unsigned char* window, std::uint64_t todo, int at_bit) {
    const unsigned char* const at = window + at_bit;
    const unsigned char* resume = nullptr;  // null after a case: the plain handler runs
    switch (*at) {
    case '(':  // an opener: closed on the spot, pushed, or its rule
        return open_in_place(k, m, window, todo, at_bit, NEST_PAREN, ')');
    case '[':  // the same
        return open_in_place(k, m, window, todo, at_bit, NEST_BRACKET, ']');
    case '{':  // pushed, or its rule
        open_brace_in_place(k, at);
        return at + 1;
    case ')':  // popped when it matches (ending a condition), or its rule
        return close_paren_in_place(k, at);
    case ']':  // the same
        return close_bracket_in_place(k, at);
    case '}':  // popped, ending the statement it closes, or its rules
        return close_brace_in_place<Isa>(k, m, window, at_bit);
    case '=':
    case '!':
    case '<':
    case '>':
    case ',':
    case '+':
    case '-':
    case '%':
    case '&':
    case '|':
    case '^':
    case '*':  // an operator that may take the '=' after it
        resume = operator_in_place(k, at);
        break;
    case ';':  // ends a then or an else; otherwise a keyword may follow
        k.fs.code_on_line = true;  // before the look-ahead, which may start a line
        if (then_on_top(k.nest)) resume = end_then_in_place<Isa>(k, m, window, at_bit + 1, END_BY_SEMICOLON);
        break;
    case '"':  // a string literal, read by the reader
        k.fs.code_on_line = true;
        string_at(k, at);
        return resume_point(k.rd);
    case ' ':
    case '\t':  // a blank before a word that is no keyword, a condition, or a comment
        resume = keyword_in_place(k, m, window, at_bit + 1, k.rd.end);
        if (!resume && at[1] == '/' && k.rd.end - at > 2 && at[2] == '*') return comment_in_place(k, at + 1);
        if (!resume && at[1] == '/' && k.rd.end - at > 2 && at[2] == '/' && k.options.modern)
            return line_comment_in_place(k, at + 1);
        break;
    case '/':  // a comment, a compound assignment in a condition, or the first byte of a line
        if (at[1] == '*') return comment_in_place(k, at);
        if (at[1] == '/' && k.options.modern) return line_comment_in_place(k, at);
        if (at[1] == '=' && k.options.modern && is_condition(kind_below_top(k.nest))) {
            k.fs.code_on_line = true;
            return at + 2;
        }
        [[fallthrough]];
    default:  // the first byte of a line: the keyword look-ahead of its line start
        if ((events.line_firsts >> at_bit) & 1) {
            resume = keyword_in_place(k, m, window, at_bit, k.rd.end);
            if (!resume) return line_start_in_place(k, at);
        }
        break;
    }
    return resume ? resume : plain_handler_at(k, at);
}

// The events of the parts the selector chooses; under --modern the parts of its own are
// added when first chosen.
template <typename Isa, bool Modern>
inline std::uint64_t chosen_events(WindowEvents& e, const CodeMasks& m, const unsigned char* window,
                                   unsigned selector) {
    if constexpr (Modern) add_chosen_modern_events<Isa>(e, m, window, selector);
    return events_for(e, selector);
}

// Where the walk of a window left off: p, where skipping goes on (null: the fast path
// stops), and whether a step took p out of the window or its block is gone.
struct WalkEnd {
    const unsigned char* p;
    bool elsewhere;
};

// The second stage, over one window of the chunk from p: each event the stack's selector
// chooses is run in place, the line starts before it made from the masks.
template <typename Isa, bool Modern>
inline WalkEnd walk_window(Checker& k, const CodeMasks& m, WindowEvents& events, const unsigned char* window,
                           std::uint64_t block, const unsigned char* p) {
    // The next event is found from the mask alone, not from the stack that the last step
    // changed, so that steps overlap; a change of selector (rare) chooses afresh.
    unsigned selector = stack_selector(k.nest);
    std::uint64_t todo = chosen_events<Isa, Modern>(events, m, window, selector) & from_bit(p - window);
    while (todo != 0) {
        const int at_bit = first_bit(todo);
        if (!make_line_starts<Isa, Modern>(k, m, window, p - window, at_bit)) return {nullptr, true};
        if (Modern) note_skipped(k.fs, m, p - window, at_bit);
        if (!(p = event_in_place<Isa>(k, m, events, window, todo, at_bit))) return {nullptr, true};
        // A step that read on may have loaded the next block or met the end of input.
        if (block != k.rd.blocks || p < window || p - window >= 64) return {p, true};
        todo &= from_bit(p - window);
        const unsigned now = stack_selector(k.nest);
        if (now != selector) {
            selector = now;
            todo = chosen_events<Isa, Modern>(events, m, window, selector) & from_bit(p - window);
        }
    }
    return {p, false};
}

// chunk_window, where under --modern a chunk that cannot reach the block's first CR (most,
// in text without CRs) is classified as without --modern: the test of each of its windows
// would keep their masks out of registers.
template <typename Isa, bool Modern>
inline int chunk_window_at(ScanWindow& w, const Reader& r, const unsigned char* p, bool goes_on) {
    if (Modern && r.first_cr - p >= 64 * CHUNK_WINDOWS) return chunk_window<Isa, false>(w, r, p, goes_on);
    return chunk_window<Isa, Modern>(w, r, p, goes_on);
}

// Skips what no handler would act on and runs the events in place (see the top of this
// file): the first stage classifies a chunk of windows ahead (chunk_window, in the window
// layer), the second walks them one after another. A line start that reaches a window's
// end goes on in the next (`goes_on`). Returns when a step has left characters pending,
// at the end of the input, or near the end of a block, where the byte loop and then the
// plain reader take over. Only called while nothing is pending and the first line start
// of the input has been made.
template <typename Isa, bool Modern>
inline void skip_inert_text(Checker& k) {
    const unsigned char* p = k.rd.pos;
    bool goes_on = false;
    const WindowChunk& c = k.window.chunk;
    for (int i = chunk_window_at<Isa, Modern>(k.window, k.rd, p, goes_on); i >= 0;) {
        // Copies: the steps run rules on the context that holds the chunk, and a comment
        // that runs past the chunk classifies one of its own.
        const unsigned char* const window = c.start + 64 * i;
        const std::uint64_t block = c.block;
        const CodeMasks m = c.masks[i];
        const bool runs_on = c.runs_on >> i & 1;
        WindowEvents events = window_events(m, c.line_starts[i], window[64]);
        if (Modern) add_modern_events<Isa>(events, m, window);
        if (goes_on) {
            const LineStartGoesOn left = line_start_goes_on<Modern>(k, m, window);
            if (left == LineStartGoesOn::STOP) return;
            goes_on = left == LineStartGoesOn::RUNS_ON;
        }
        const WalkEnd walked = walk_window<Isa, Modern>(k, m, events, window, block, p);
        if (!(p = walked.p)) return;
        if (walked.elsewhere) {
            goes_on = false;  // a step leaves off where no line start runs on
            i = chunk_window_at<Isa, Modern>(k.window, k.rd, p, false);
            continue;
        }
        if (!(p = goes_on ? window + 64 : past_window<Isa, Modern>(k, m, window, p, runs_on))) return;
        goes_on = runs_on;
        i = i + 1 < c.windows ? i + 1 : chunk_window_at<Isa, Modern>(k.window, k.rd, p, goes_on);
    }
    if (goes_on && !(p = line_start_past<Modern>(k, p))) return;
    skip_inert_bytes(k, p);
}

using SkipInertText = void (*)(Checker&);
void skip_inert_text_base(Checker& k) { skip_inert_text<BaseIsa, false>(k); }
void skip_inert_text_base_modern(Checker& k) { skip_inert_text<BaseIsa, true>(k); }
NESTCHECK_FOR_AVX2 void skip_inert_text_avx2(Checker& k) { skip_inert_text<Avx2Isa, false>(k); }
NESTCHECK_FOR_AVX2 void skip_inert_text_avx2_modern(Checker& k) { skip_inert_text<Avx2Isa, true>(k); }

SkipInertText choose_skip_inert_text(const Checker& k) {
    if (k.options.modern) return uses_avx2(k.window) ? skip_inert_text_avx2_modern : skip_inert_text_base_modern;
    return uses_avx2(k.window) ? skip_inert_text_avx2 : skip_inert_text_base;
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
            // A whole block checked, nothing pending: whoever listens may move the check on.
            if (k.rd.pos == k.rd.end && k.rd.pending_count == 0 && k.block_end && !k.block_end->go_on(k)) return;
        }
        const int pending = k.rd.pending_count;
        int c = next_char(k);
        if (c == END_OF_INPUT) return;
        note_read_spot(k, pending, c);
        if (k.options.modern) {
            judge_if_new_line(k, c);
            note_first_on_line(k.fs, c);
        }
        dispatch(k, c);
    }
}

}  // namespace nestcheck
