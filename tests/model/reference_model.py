#!/usr/bin/env python3
"""A second, independent model of the checker, written straight from the rules with no
regard for speed, used only as a test oracle: tests/model/differential.py compares the
real program with it on generated inputs.

check(args, files, stdin) -> (stdout_bytes, status)
  args  : list of bytes, args[0] is argument zero
  files : dict name->bytes (a value of None means "a directory"), or None for
          the real filesystem
  stdin : bytes
"""
import re
import sys

NEST_BOTTOM, NEST_BRACE, NEST_BRACKET, NEST_PAREN, NEST_IF, NEST_IF_COND, \
    NEST_WHILE_COND, NEST_THEN, NEST_ELSE = range(9)
KIND_NAMES = {
    0: b"'NULL'", 1: b"}", 2: b"]", 3: b")", 4: b"if", 5: b"if-condition",
    6: b"while-condition", 7: b"then", 8: b"else",
}
SEV_WARNING, SEV_ERROR, SEV_FORCED = 0, 1, 2
MESSAGE_LIMIT = 9
TAB_WIDTH = 8
NEST_CAPACITY = 64

CODE, LINE_COMMENT, BLOCK_COMMENT, LITERAL = range(4)  # --modern: where a line is read
IF_NAMES = [b"if", b"ifdef", b"ifndef"]
ELSE_NAMES = [b"elif", b"elifdef", b"elifndef", b"else"]
RECORDED_GROUPS = 64

SP = 32
NL = 10
TAB = 9


def is_letter(c):
    return (65 <= c <= 90) or (97 <= c <= 122) or c == 95


def is_digit(c):
    return 48 <= c <= 57


def is_space_class(c):
    return c in (32, 9, 10, 11, 12, 13)


class Overflow(Exception):
    pass


class Checker:
    def __init__(self, verbose, quiet, argv0, modern=False):
        self.verbose = verbose
        self.quiet = quiet
        self.modern = modern
        self.argv0 = argv0
        self.final = bytearray()  # what is printed
        self.out = self.final  # where the text being made goes: there, or a waiting report
        # --modern: the reports that wait, in order, from the first that waits for the brace
        # count (a tentative one); each [severity, its -v listing, its text, the -v -v trace
        # after it, tentative, withdrawn]
        self.waiting_reports = []
        self.warning_count = -2 if quiet else 0
        self.error_count = 0
        self.comment_line = 0
        self.entries = [[0, 0, 1, 0, False, 0, -1] for _ in range(NEST_CAPACITY)]
        self.depth = 0

    # ---- output helpers
    def w(self, b):
        self.out += b

    def d(self, n):
        self.out += str(n).encode()

    # ---- nesting stack
    def push_nest(self, kind):
        if kind == NEST_BOTTOM:
            self.depth = 0
        else:
            if self.depth == NEST_CAPACITY - 1:
                if self.report(SEV_FORCED):
                    self.w(b"***stack overflow, line ")
                    self.d(self.cur_line)
                    self.w(b".\n")
                raise Overflow()
            self.depth += 1
        # --modern: a condition's eq_line is the line of the '=' that is its truth value
        # so far (0: none); a then's or an else's expression flag says an '=' came at its
        # top, and dos counts the do's at its top still waiting for their while (...); a
        # brace's keeps is the indentation from which its lines may stand at or left of its
        # line's by custom (-1: none)
        self.entries[self.depth] = [kind, self.cur_indent, self.cur_line, 0, False, 0, -1]

    def pop_nest(self):
        assert self.depth >= 1
        self.depth -= 1

    def top(self):
        return self.entries[self.depth]

    def below_kind(self):
        if self.depth >= 1:
            return self.entries[self.depth - 1][0]
        return NEST_BOTTOM

    def print_kind(self, k):
        self.w(KIND_NAMES.get(k, b"'NULL'"))

    def dump_nest(self, prefix=None):
        for dd in range(self.depth, 0, -1):
            e = self.entries[dd]
            if prefix is not None:
                self.out.append(prefix)
                self.w(b" ")
            self.d(dd)
            self.w(b": type ")
            self.print_kind(e[0])
            self.w(b", indent ")
            self.d(e[1])
            self.w(b", line ")
            self.d(e[2])
            self.w(b".\n")

    # ---- gate
    def report(self, sev, tentative=False):
        if self.line_suppressed:
            return 0
        if tentative or self.waiting_reports:
            # it waits, its text made now: the -v listing, then the report's own text
            listing = bytearray()
            if self.verbose != 0:
                self.out = listing
                self.dump_nest(None)
            item = [sev, listing, bytearray(), bytearray(), tentative, False]
            self.waiting_reports.append(item)
            self.out = item[2]
            return 1
        return self.admit(sev)

    def trace_sink(self):
        """Where the text made between reports goes: after the last waiting report."""
        self.out = self.waiting_reports[-1][3] if self.waiting_reports else self.final
        return self.out

    def decide_waiting(self, stands):
        """The verdict on every tentative report; then those decided are printed in order."""
        for item in self.waiting_reports:
            if item[4]:
                item[4] = False
                item[5] = not stands
        self.flush_waiting()

    def flush_waiting(self):
        while self.waiting_reports and not self.waiting_reports[0][4]:
            sev, listing, text, after, _, withdrawn = self.waiting_reports.pop(0)
            self.out = self.final
            if not withdrawn:
                self.final += listing
                if self.admit(sev, listed=True):
                    self.final += text
            self.final += after
        self.trace_sink()

    def admit(self, sev, listed=False):
        if self.verbose != 0 and not listed:
            self.dump_nest(None)
        if sev == SEV_FORCED:
            self.error_count = 0
            self.had_error = 1
        elif sev == SEV_ERROR:
            self.had_error = 1
            if self.error_count < 0:
                return 0
            if self.error_count >= MESSAGE_LIMIT:
                self.error_count = -1
                self.w(b"Other error messages being suppressed.\n")
                return 0
        else:
            self.had_warning = 1
            if self.warning_count < 0:
                return 0
            if self.error_count + self.warning_count >= MESSAGE_LIMIT:
                self.warning_count = -1
                self.w(b"Further warning messages being suppressed.\n")
                return 0
        if self.file_name is not None:
            self.w(self.file_name)
            self.w(b": ")
        if sev != SEV_WARNING:
            self.w(b"*")
        if sev == SEV_WARNING:
            self.warning_count += 1
        else:
            self.error_count += 1
        return 1

    # ---- reader
    def read_raw(self):
        if self.pending:
            return self.pending.pop()
        if self.pos < len(self.data):
            c = self.data[self.pos]
            self.pos += 1
            return c
        self.pos = len(self.data)
        return -1

    def push_back(self, c):
        if c == -1:
            return
        self.pending.append(c)
        # --modern: a CR that turns out to be no line end is read again with the byte after it
        assert len(self.pending) <= (4 if self.modern else 3), "too many pending"

    def cr_before_lf(self, c):
        """--modern: a CR right before a LF reads as a blank, so that CR LF is one line end."""
        if c != 13 or not self.modern:
            return False
        d = self.read_raw()
        self.push_back(d)
        return d == NL

    def push_back_nc(self, c):
        # a result of next_char: a line-start mark goes back as a blank
        if c == NL:
            self.push_back(SP)
        else:
            self.push_back(c)

    def tab(self):
        self.cur_indent = (self.cur_indent + TAB_WIDTH) // TAB_WIDTH * TAB_WIDTH

    def line_start_code(self, c):
        # --modern: a new line has no code yet, and no ')' of it has closed a '('
        self.dispatched_code = False
        self.paren_indent = None
        while True:
            if c == SP:
                self.cur_indent += 1
            elif c == TAB:
                self.tab()
            elif c == NL:
                self.cur_line += 1
                self.cur_indent = 0
                self.line_suppressed = 0
            elif c == 35 and self.modern:  # '#': a directive, read as an empty line
                c = self.directive()
                continue
            elif self.cr_before_lf(c):
                self.cur_indent += 1  # a blank, which the line end after it clears
            else:
                if self.modern:
                    self.note_line_start(c)
                self.push_back(c)
                return
            c = self.read_raw()

    def comment_line_start(self, c):
        self.dispatched_code = False
        while True:
            if c == SP:
                self.cur_indent += 1
            elif c == TAB:
                self.tab()
            elif c == NL:
                self.cur_line += 1
                self.cur_indent = 0
            # \v \f \r: nothing
            c = self.read_raw()
            if is_space_class(c):
                continue
            self.push_back(c)
            return

    def column_at(self, p):
        """The column of input byte p on its line: a tab to the next multiple of 8, any other
        byte one column."""
        col = 0
        for b in self.data[self.data.rfind(b"\n", 0, p) + 1:p]:
            col = (col // TAB_WIDTH + 1) * TAB_WIDTH if b == TAB else col + 1
        return col

    def comment(self, star_pos=None):
        """star_pos: where in the input the opener's '*' stands, when it was read from there."""
        self.comment_line = self.cur_line
        self.comment_indent = self.cur_indent
        # --modern: the column of the '/' of the opener, and whether only stars were read on
        # this line of the comment since its line start (on the first line the opener is there)
        opener_column = self.column_at(star_pos) - 1 if star_pos is not None else None
        only_stars = False
        while True:
            c = self.read_raw()
            if c == -1:
                if self.report(SEV_FORCED):
                    self.w(b"Comment opened line ")
                    self.d(self.comment_line)
                    self.w(b" unclosed by end of file.\n")
                return
            elif c == 47:  # '/'
                d = self.read_raw()
                only_stars = False
                if d == 42:
                    if self.report(SEV_WARNING):
                        self.w(b"Nested comment: line " + str(self.cur_line).encode() +
                               b", indent " + str(self.cur_indent).encode() +
                               b".  First open: line " + str(self.comment_line).encode() +
                               b", indent " + str(self.comment_indent).encode() + b"\n")
                else:
                    self.push_back(d)
            elif c == 42:  # '*'
                d = self.read_raw()
                if d == 47:
                    fits = [self.comment_indent, self.comment_indent + 1]
                    if self.modern and opener_column is not None:
                        fits += [opener_column, opener_column + 1]
                    if (only_stars or not self.modern) and self.cur_indent not in fits:
                        if self.report(SEV_WARNING):
                            self.w(b"Indent of comment close doesn't match open: lines " +
                                   str(self.comment_line).encode() + b", " +
                                   str(self.cur_line).encode() + b", indents " +
                                   str(self.comment_indent).encode() + b", " +
                                   str(self.cur_indent).encode() + b"\n")
                    return
                else:
                    self.push_back(d)
            elif c == NL:
                self.comment_line_start(c)
                only_stars = True
            else:
                only_stars = False

    def next_char(self):
        c = self.read_raw()
        if c == 47:
            d = self.read_raw()
            if d == 42:
                # --modern: the '*' stands right before the input's position when nothing
                # is left pending (no rule gives back a '*' with the '/' before it)
                self.comment(self.pos - 1 if not self.pending and self.modern else None)
                return SP
            if d == 47 and self.modern:
                self.push_back(self.modern_line(LINE_COMMENT, False, None, False))
                return SP
            self.push_back(d)
            return 47
        if self.cr_before_lf(c):
            c = SP
        if c == NL or self.at_line_start:
            self.at_line_start = 0
            self.line_start_code(c)
            return NL
        if c == SP or c == TAB:
            while True:
                c = self.read_raw()
                if c != SP and c != TAB and not self.cr_before_lf(c):
                    break
            if c == NL:
                self.line_start_code(c)
                return NL
            self.push_back(c)
            return SP
        return c


    # ---- --modern: line comments and directive lines
    def count_hidden_line_end(self):
        self.cur_line += 1
        self.dispatched_code = False

    def modern_line(self, state, logical, text, report_comment):
        """Reads on from `state` to the end of a line and returns the byte that ends it
        (a line end, read but not counted) or -1.  A directive (logical) goes on past a
        line end after a backslash or a backslash and CR; so do a line comment and a
        literal anywhere; a block comment goes on past every line end.  `text`, when a
        bytearray, collects the directive's code: comments as one blank, continuations
        taken out."""
        seen = []  # raw bytes of this line so far, for the continuation test
        while True:
            c = self.read_raw()
            if c == -1:
                if state == BLOCK_COMMENT and report_comment:
                    if self.report(SEV_FORCED):
                        self.w(b"Comment opened line " + str(self.comment_line).encode() +
                               b" unclosed by end of file.\n")
                return -1
            if c == NL:
                continued = seen[-1:] == [92] or seen[-2:] == [92, 13]
                if state == BLOCK_COMMENT or (continued and (logical or state != CODE)):
                    self.count_hidden_line_end()
                    if text is not None and state == CODE and continued:
                        del text[-(1 if seen[-1] == 92 else 2):]
                    seen.append(c)
                    continue
                return c
            seen.append(c)
            if state == CODE:
                if c == 47:
                    d = self.read_raw()
                    if d in (42, 47):
                        seen.append(d)
                        if text is not None:
                            text.append(SP)
                        if d == 42:
                            state = BLOCK_COMMENT
                            self.comment_line = self.cur_line
                            self.comment_indent = self.cur_indent
                        else:
                            state = LINE_COMMENT
                        continue
                    self.push_back(d)
                elif c in (34, 39):
                    quote = c
                    state = LITERAL
                if text is not None:
                    text.append(c)
            elif state == LITERAL:
                if text is not None:
                    text.append(c)
                if c == quote:
                    state = CODE
                elif c == 92:
                    e = self.read_raw()
                    if e == -1:
                        continue
                    seen.append(e)
                    if text is not None and e != NL:
                        text.append(e)
                    if e == NL:
                        self.count_hidden_line_end()
            elif state == BLOCK_COMMENT:
                if c == 42:
                    d = self.read_raw()
                    if d == 47:
                        seen.append(d)
                        state = CODE
                    else:
                        self.push_back(d)
            # LINE_COMMENT: nothing in it counts

    def directive_line(self, in_skipped):
        """A directive whose '#' was read: returns (name, condition, end byte)."""
        text = bytearray()
        end = self.modern_line(CODE, True, text, not in_skipped)
        m = re.match(rb"[ \t\v\f\r]*([A-Za-z0-9_]*)(.*)\Z", bytes(text), re.S)
        return m.group(1), m.group(2).strip(b" \t\v\f\r"), end

    def skip_lines(self, up_to_endif):
        """Left-out text after a directive line. Returns (end byte, how it ended): "endif",
        "reopened" when an #else or an #elif whose condition is not 0 ended it, so that
        checked text goes on in the group, or "eof"."""
        nested = 0
        while True:
            self.count_hidden_line_end()
            c = self.read_raw()
            while c in (SP, TAB):
                c = self.read_raw()
            if c == NL:
                continue
            if c == -1:
                return -1, "eof"
            if c != 35:
                self.push_back(c)
                if self.modern_line(CODE, False, None, False) == -1:
                    return -1, "eof"
                continue
            name, cond, end = self.directive_line(True)
            if nested == 0 and name == b"endif":
                return end, "endif"
            if nested == 0 and not up_to_endif and (name in ELSE_NAMES and (name != b"elif" or cond != b"0")):
                return end, "reopened"
            if name in IF_NAMES:
                nested += 1
            elif name == b"endif":
                nested -= 1
            if end == -1:
                return -1, "eof"

    # --modern: the branches of a conditional group are alternatives. Each starts from the
    # nesting state held at the group's #if; at its #endif the state after the first
    # branch that was checked goes on. A state is the stack, the line's facts and the
    # brace balance (the brace count goes with the branch).
    def nesting_state(self):
        return ([list(e) for e in self.entries[1:self.depth + 1]],
                self.dispatched_code, self.first_on_line, self.paren_indent, self.brace_balance)

    def restore_nesting(self, state):
        entries, self.dispatched_code, self.first_on_line, self.paren_indent, self.brace_balance = state
        self.depth = len(entries)
        for i, e in enumerate(entries):
            self.entries[i + 1] = list(e)

    # A later branch whose count of braces ends otherwise than the first one's keeps its
    # part of the balance, added at the #endif; one that ends as the first did keeps none.
    def end_later_branch(self, g):
        first = g["after"]
        first_count = first[4] + sum(1 for e in first[0] if e[0] == NEST_BRACE)
        if self.braces_counted() != first_count:
            g["carried"] += self.brace_balance - g["at_if"][4]

    def open_group(self, name, line, if_one):
        # Only the outermost RECORDED_GROUPS groups keep a state, a line and a name.
        recorded = len(self.groups) < RECORDED_GROUPS
        self.groups.append(dict(name=name, line=line, if_one=if_one, recorded=recorded,
                                at_if=self.nesting_state() if recorded else None, after=None, carried=0))

    def directive(self):
        line = self.cur_line
        name, cond, end = self.directive_line(False)
        g = self.groups[-1] if self.groups else None
        if name in IF_NAMES:
            self.open_group(name, line, name == b"if" and cond == b"1")
            if name == b"if" and cond == b"0" and end != -1:
                end, how = self.skip_lines(False)
                if how == "endif":
                    self.groups.pop()
        elif name in ELSE_NAMES + [b"endif"] and g is None:
            if self.report(SEV_ERROR):
                self.w(b"#" + name + b" with no #if line " + str(line).encode() + b".\n")
        elif name in ELSE_NAMES and g["if_one"]:
            # the branches after those of an "#if 1" are left out, up to its #endif
            if end != -1:
                end, how = self.skip_lines(True)
                if how == "endif":
                    self.groups.pop()
        elif name in ELSE_NAMES:
            if g["recorded"]:
                if g["after"] is None:
                    g["after"] = self.nesting_state()
                else:
                    self.end_later_branch(g)
                # reports waiting from an earlier branch: this one's count withdraws them
                # only after the #endif
                pending = self.missing_opener is not None or self.missing_closer is not None
                if (self.awaiting_count or pending) and not self.held_to_group:
                    self.held_to_group = len(self.groups)
                self.restore_nesting(g["at_if"])
        elif name == b"endif":
            if g["recorded"] and g["after"] is not None:
                self.end_later_branch(g)
                self.restore_nesting(g["after"])
                self.brace_balance += g["carried"]
            if self.held_to_group == len(self.groups):
                self.held_to_group = 0
            self.groups.pop()
        return end

    def report_open_groups(self):
        for g in reversed(self.groups):
            if g["recorded"]:
                self.report(SEV_FORCED)
                self.w(b"Unclosed conditional at EOF: #" + g["name"] + b" opened on line " +
                       str(g["line"]).encode() + b".\n")

    # ---- literals
    def check_char_constant(self):
        c = self.read_raw()
        first = c
        e = None
        if c == 92 and self.modern:
            e = self.read_raw()
            c, whole = self.modern_escape(e)
            if not whole:
                if self.report(SEV_ERROR):
                    self.w(b"Bad character constant with \\" + (b"0" if 48 <= e <= 55 else b"") +
                           b" line " + str(self.cur_line).encode() + b"\n")
        elif c == 92:
            e = self.read_raw()
            if is_digit(e):
                c = self.read_raw()
                if is_digit(c):
                    c = self.read_raw()
                    if is_digit(c):
                        c = self.read_raw()
                if c != 39:
                    if self.report(SEV_ERROR):
                        self.w(b"Bad character constant with \\0 line " +
                               str(self.cur_line).encode() + b"\n")
            else:
                c = self.read_raw()
                if c != 39:
                    if self.report(SEV_ERROR):
                        self.w(b"Bad character constant with \\ line " +
                               str(self.cur_line).encode() + b"\n")
        elif c == 39:
            if self.report(SEV_ERROR):
                self.w(b"Bad character constant line " + str(self.cur_line).encode() + b"\n")
            self.line_suppressed = 1
        else:
            c = self.read_raw()
            if c != 39:
                if self.report(SEV_ERROR):
                    self.w(b"Bad character constant line " + str(self.cur_line).encode() + b"\n")
                self.line_suppressed = 1
        if c != 39:
            self.push_back(c)
            self.odd_quote ^= 1
            self.line_suppressed = 1
        if first == NL or e == NL:
            self.cur_line += 1

    def modern_escape(self, e):
        """--modern: reads the rest of the escape whose escaped byte e was read: one to
        three octal digits (e the first), x and every hexadecimal digit after it, u and
        four of them, U and eight. Returns (the byte after the escape, whether the escape
        is whole and a single quote follows)."""
        octal = set(b"01234567")
        hexdigits = set(b"0123456789abcdefABCDEF")
        if e in octal:
            digits, count, most, wanted = octal, 1, 3, 1
        elif e == 120:  # x
            digits, count, most, wanted = hexdigits, 0, None, 0
        elif e in (117, 85):  # u, U
            digits, count = hexdigits, 0
            most = wanted = 4 if e == 117 else 8
        else:
            c = self.read_raw()
            return c, c == 39
        c = self.read_raw()
        while c in digits and (most is None or count < most):
            count += 1
            c = self.read_raw()
        return c, c == 39 and count >= wanted

    def skip_string(self):
        while True:
            c = self.read_raw()
            if c == -1:
                if self.report(SEV_FORCED):
                    self.w(b"Error: '\"' quoted string not ended by end of file.\n")
                break
            if c == NL:
                if not self.string_warned:
                    if self.report(SEV_WARNING):
                        self.w(b"Warning: '\"' quoted string not ended by end of line " +
                               str(self.cur_line).encode() + b".\n")
                self.string_warned = 1
                self.cur_line += 1
            if c == 92:
                d = self.read_raw()
                if d == NL:
                    self.cur_line += 1
                elif self.cr_before_lf(d):  # --modern: a backslash before CR LF continues it too
                    self.read_raw()
                    self.cur_line += 1
                continue
            if c == 34:
                break
        self.string_warned = 0

    # ---- delimiters
    def check_opener_indent(self):
        if self.depth == 0:
            return
        if self.cur_indent < self.top()[1]:
            if self.report(SEV_WARNING):
                self.w(b"Indent jumps backwards line " + str(self.cur_line).encode() + b".\n")

    def add_balance(self, kind, delta):
        if kind == NEST_BRACE:
            self.brace_balance += delta
        elif kind == NEST_BRACKET:
            self.bracket_balance += delta
        elif kind == NEST_PAREN:
            self.paren_balance += delta

    def another_closer_follows(self):
        """Peeks past the blanks after a closer for another closer on its line; what was
        read goes back as the reader reads it again, the blanks as one blank."""
        blanks = []
        c = self.read_raw()
        while c in (SP, TAB):
            blanks.append(c)
            c = self.read_raw()
        self.push_back(c)
        if blanks:
            self.push_back(SP)
        return c in (41, 93, 125)

    def close_nest(self, kind):
        """Returns the entry the closer closed, or None."""
        t = self.top()
        # --modern: a closer after other text on its line, or of a structure opened on its
        # own line, is not judged by its line's indentation; nor is one followed on its line
        # by another closer: of the closers that begin a line, the last is judged
        if t[0] == kind and (t[1] == self.cur_indent or
                             (self.modern and (t[2] == self.cur_line or not self.first_on_line))):
            if t[1] != self.cur_indent and kind == NEST_BRACE and not self.first_on_line and t[2] < self.cur_line:
                self.tail = (self.cur_line, t[2])  # --modern
            self.pop_nest()
            return list(t)
        if t[0] == kind and self.modern and self.another_closer_follows():
            self.dispatched_code = False
            self.pop_nest()
            return list(t)
        found = None
        k = 1
        while k < self.depth:
            e = self.entries[self.depth - k]
            if e[1] < self.cur_indent:
                break
            if e[0] == kind and e[1] == self.cur_indent:
                found = k
                break
            k += 1
        if found is not None:
            k = found
            waits = self.modern and kind == NEST_BRACE and \
                all(self.entries[self.depth - i][0] in (NEST_BRACE, NEST_IF, NEST_THEN, NEST_ELSE) for i in range(k))
            if self.closer_fault(waits):
                self.w(b"Missing closer" + (b"s" if k > 1 else b"") + b" detected line " +
                       str(self.cur_line).encode() + b":\n")
            for _ in range(k):
                t = self.top()
                if self.closer_fault(waits):
                    self.w(b"\tMissing closing ")
                    self.print_kind(t[0])
                    self.w(b" opened line " + str(t[2]).encode() + b".\n")
                self.add_balance(t[0], 1)
                self.pop_nest()
            closed = list(self.top())
            self.pop_nest()
            return closed
        if kind == NEST_BRACE and self.modern and self.first_on_line and self.missing_opener_closes():
            return None
        t = self.top()
        if t[0] == kind:
            if self.report(SEV_WARNING):
                self.w(b"Mismatched indent on closing ")
                self.print_kind(kind)
                self.w(b" lines " + str(t[2]).encode() + b", " + str(self.cur_line).encode() +
                       b"; indents " + str(t[1]).encode() + b", " +
                       str(self.cur_indent).encode() + b".\n")
            closed = list(t)
            self.pop_nest()
            return closed
        self.add_balance(kind, -1)
        if self.closer_fault(self.modern and kind == NEST_BRACE):
            self.w(b"Muddle detected at unmatched closing ")
            self.print_kind(kind)
            self.w(b" line " + str(self.cur_line).encode() + b".\n")
        return None

    def closer_fault(self, waits):
        """--modern: what a '}' finds wrong with the braces alone (the blocks and statements
        it abandons, or no brace to close) waits for the brace count."""
        if waits:
            return self.report_until_counted()
        return self.report(SEV_ERROR)

    def close_paren(self):
        closed = self.close_nest(NEST_PAREN)
        if self.modern:
            if closed is not None and closed[2] < self.cur_line:
                self.paren_indent = closed[1]
            else:
                self.paren_indent = None
        k = self.top()[0]
        if k in (NEST_IF_COND, NEST_WHILE_COND) and self.modern and self.top()[3]:
            # the '=' that was the truth value, now that no comma can come after it
            self.report_assignment(self.top()[3])
        if k == NEST_WHILE_COND and self.modern and self.depth >= 2 and \
                self.entries[self.depth - 1][0] in (NEST_THEN, NEST_ELSE) and \
                self.entries[self.depth - 1][5] > 0:
            self.entries[self.depth - 1][5] -= 1  # the while (...) of a do
        if k == NEST_IF_COND:
            began = self.top()[1]
            self.pop_nest()
            self.push_nest(NEST_THEN)
            if self.modern:
                # the statement after a continued condition is judged against the line
                # where the condition began
                self.top()[1] = began
        elif k == NEST_WHILE_COND:
            self.pop_nest()

    # ---- keywords and operators
    def skip_blank_results(self):
        while True:
            c = self.next_char()
            if c != SP and c != NL:
                return c

    def look_for_keyword(self):
        if self.modern and self.top()[0] == NEST_IF:
            # an #else or #endif brought back a state whose if waits for its else
            self.check_else()
            return
        c = self.next_char()
        if self.modern and is_letter(c):
            self.dispatched_code = True  # a letter read ahead is code on its line
        if c == 101:  # e
            self.push_back(c)
            self.check_else()
            return
        if c == 105:  # i
            c = self.next_char()
            if c != 102:
                self.push_back_nc(c)
                return
            b = self.read_raw()
            if is_letter(b) or is_digit(b):
                self.push_back(b)
                return
            self.push_back(b)
            self.push_nest(NEST_IF)
            c = self.skip_blank_results()
            if c == 40:
                self.push_nest(NEST_IF_COND)
            else:
                if self.report(SEV_ERROR):
                    self.w(b"Bad if (no condition) line " + str(self.cur_line).encode() + b".\n")
                # under --modern an #else between the if and its '(' may have taken it away
                if not self.modern or self.top()[0] == NEST_IF:
                    self.pop_nest()
            self.push_back_nc(c)
            return
        if c == 119:  # w
            for ch in b"hile":
                c = self.next_char()
                if c != ch:
                    self.push_back_nc(c)
                    return
            b = self.read_raw()
            if is_letter(b) or is_digit(b):
                self.push_back(b)
                return
            self.push_back(b)
            c = self.skip_blank_results()
            if c == 40:
                self.push_nest(NEST_WHILE_COND)
            else:
                if self.report(SEV_ERROR):
                    self.w(b"Bad while (no condition) line " + str(self.cur_line).encode() + b".\n")
            self.push_back_nc(c)
            return
        if c == 100 and self.modern and self.top()[0] in (NEST_THEN, NEST_ELSE):  # d
            c = self.next_char()
            if c != 111:
                self.push_back_nc(c)
                return
            b = self.read_raw()
            self.push_back(b)
            if not (is_letter(b) or is_digit(b)):
                self.top()[5] += 1
            return
        self.push_back_nc(c)

    def comparison(self):
        c = self.next_char()
        if c != 61:
            self.push_back_nc(c)

    def report_assignment(self, line):
        if self.report(SEV_ERROR):
            self.w(b"Assignment instead of equals in conditional, line " +
                   str(line).encode() + b".\n")

    def in_condition(self):
        return self.depth >= 1 and self.below_kind() in (NEST_IF_COND, NEST_WHILE_COND)

    def assignment(self):
        if self.in_condition():
            c = self.next_char()
            if c == 61:
                return
            self.push_back_nc(c)
            if not self.modern:
                self.report_assignment(self.cur_line)
            elif self.entries[self.depth - 1][3] == 0:
                # only the first '=' since the last top-level comma is the truth value
                self.entries[self.depth - 1][3] = self.cur_line
        elif self.modern and self.top()[0] in (NEST_THEN, NEST_ELSE):
            self.top()[4] = True  # braces from here on are an expression's

    def comma(self):
        if self.in_condition():
            self.entries[self.depth - 1][3] = 0

    def compound_operator(self):
        # in a condition, an '=' right after + - / % & | ^ is part of the operator
        if self.in_condition():
            c = self.next_char()
            if c != 61:
                self.push_back_nc(c)

    def star(self):
        c = self.next_char()
        if c == 61 and self.modern and self.in_condition():
            return  # "*=", a compound assignment
        if c == 47:
            if self.report(SEV_ERROR):
                self.w(b"Line " + str(self.cur_line).encode() +
                       b": Comment close without open, indent " +
                       str(self.cur_indent).encode() + b"\n")
        else:
            self.push_back_nc(c)

    # ---- statement ends
    def ends(self, e, by_brace):
        """--modern: whether a ';' (or a '}', by_brace) ends the then or else e: no do at
        its top waits for its while, and for a '}' no '=' came at its top."""
        return e[5] == 0 and not (by_brace and e[4])

    def semicolon(self):
        self.push_back(SP)
        self.end_then(False)

    def end_then(self, by_brace):
        while self.top()[0] == NEST_ELSE and self.ends(self.top(), by_brace):
            self.pop_nest()
        if self.top()[0] == NEST_THEN and self.ends(self.top(), by_brace):
            self.pop_nest()
            self.check_else()

    def check_else(self):
        while True:
            # step 1
            c = self.skip_blank_results()
            if self.modern and c == 101:
                self.dispatched_code = True  # a letter read ahead is code on its line
            # step 2
            ok = False
            raw = False
            if c == 101:
                c = self.next_char()
                if c == 108:
                    c = self.next_char()
                    if c == 115:
                        c = self.next_char()
                        if c == 101:
                            c = self.read_raw()
                            raw = True
                            if not (is_letter(c) or is_digit(c)):
                                ok = True
            if ok:
                self.push_back(c)
                if self.top()[0] == NEST_THEN:
                    self.pop_nest()
                after_closer = self.modern and self.close_block_before_else()
                t = self.top()
                if after_closer:
                    pass
                elif t[0] != NEST_IF:
                    # --modern: after a '}' whose '{' is missing, the else binds to that block's if
                    if not (self.modern and self.else_after_missing_opener()) and self.report(SEV_ERROR):
                        self.w(b"Else with no if line " + str(self.cur_line).encode() + b".\n")
                elif self.cur_indent + 2 < t[1]:
                    if self.report(SEV_ERROR):
                        self.w(b"Dangling else -- bound to wrong if?  \"if\" line " +
                               str(t[2]).encode() + b", \"else\" line " +
                               str(self.cur_line).encode() + b".\n")
                elif self.cur_indent != t[1]:
                    if self.report(SEV_WARNING):
                        self.w(b"Wrong indent for else")
                        if self.cur_indent - 2 > t[1]:
                            self.w(b" (missing if?)")
                        self.w(b".  \"if\" line " + str(t[2]).encode() + b", \"else\" line " +
                               str(self.cur_line).encode() + b".\n")
                if self.top()[0] == NEST_IF:
                    self.pop_nest()
                    t = self.top()
                    if self.modern and t[0] == NEST_ELSE and not t[4] and t[5] == 0:
                        # an else-if chain keeps one else entry, stamped with its latest else
                        # (not an else whose do or expression holds it: that one ends apart)
                        self.entries[self.depth] = [NEST_ELSE, self.cur_indent, self.cur_line, 0, False, 0, -1]
                        return
                self.push_nest(NEST_ELSE)
                return
            # step 9
            if raw:
                self.push_back(c)
            else:
                self.push_back_nc(c)
            self.push_back(SP)
            # step 10
            if self.top()[0] == NEST_IF:
                self.pop_nest()
                while self.top()[0] == NEST_ELSE and self.ends(self.top(), False):
                    self.pop_nest()
                if self.top()[0] == NEST_THEN and self.ends(self.top(), False):
                    self.pop_nest()
                    continue
            return


    # ---- --modern: where a missing brace belongs, by the indentation of the code lines.
    # A code line is a line whose line start is made in code, outside parentheses and
    # brackets, and whose first byte is printable and no '/'. Two findings wait for the
    # next code line: a line at or left of the innermost brace line's indentation, after a
    # deeper line, that ends that block (a '}' is missing before it); and a '}' that fits no
    # open brace, whose block began at the last line at its own indentation (its '{' is
    # missing at that line's end).
    def starts_code_line(self, c):
        return c > 32 and c != 47 and c != 127

    def continues_expression(self):
        d = self.depth
        while d > 0 and self.entries[d][0] in (NEST_IF, NEST_THEN, NEST_ELSE):
            d -= 1
        return self.entries[d][0] in (NEST_PAREN, NEST_BRACKET, NEST_IF_COND, NEST_WHILE_COND)

    def note_line_start(self, c):
        if not self.starts_code_line(c):
            return
        if self.continues_expression():
            if self.code_line is not None:
                self.code_line[2] = self.cur_line  # the statement goes on
            return
        if self.code_line is not None:
            indent, line, end = self.code_line
            if indent < 127:
                # the last code line at this indentation, the line after it, its statement's end
                self.at_indent[indent] = (line, None, end)
            if self.code_before is not None and self.code_before[0] < 127:
                b = self.at_indent.get(self.code_before[0])
                if b is not None and b[0] == self.code_before[1]:
                    self.at_indent[self.code_before[0]] = (b[0], line, b[2])
            self.code_before = self.code_line
        self.code_line = [self.cur_indent, self.cur_line, self.cur_line]
        self.code_first = c
        self.unjudged = True

    def same_entry(self, a, b):
        return a[0] == b[0] and a[1] == b[1] and a[2] == b[2]

    def brace_below_top(self):
        for d in range(self.depth - 1, 0, -1):
            if self.entries[d][0] == NEST_BRACE:
                return self.entries[d]
        return None

    def first_word_kind(self, c):
        """'case' (a case or a default), 'label' (a word and a ':', no '::') or None, from
        the line's first word as the main loop would read it on: c, then what is pending,
        then the input; the word, the blanks after it and two bytes more, or to the line
        end, at most 64 bytes."""
        rest = (bytes([c]) if c not in (SP, NL) else b"") + bytes(reversed(self.pending)) + self.data[self.pos:]
        m = re.match(rb"[ \t]*([A-Za-z0-9_]*)[ \t]*", rest)
        end = min(len(rest), 64, m.end() + 2)
        nl = rest.find(b"\n", 0, end)
        head = rest[:nl + 1 if nl >= 0 else end]
        m = re.match(rb"[ \t]*([A-Za-z0-9_]*)[ \t]*", head)
        word = m.group(1)
        if word in (b"case", b"default"):
            return "case"
        after = head[m.end():]
        if word and not is_digit(word[0]) and after[:1] == b":" and after[1:2] != b":":
            return "label"
        return None

    def keeps(self, block, indent):
        return block[6] != -1 and indent >= block[6]

    def keep_at(self, indent):
        t = self.top()
        if t[6] == -1 or indent < t[6]:
            t[6] = indent

    def judge_code_line(self, c):
        self.unjudged = False
        if self.missing_opener is not None:
            self.settle_opener()
        if self.missing_closer is not None:
            self.settle_closer()
        if self.awaiting_count:
            self.judge_count()
        else:
            self.margin_closer = 0
        if not self.awaiting_count:
            self.held_to_group = 0  # a finding settled without a report
        t = self.top()
        indent, line, _ = self.code_line
        before = self.code_before or (-1, 0, 0)
        if t[0] != NEST_BRACE or indent > t[1] or line <= t[2]:
            return
        if before[1] <= t[2]:
            self.keep_at(indent)  # the block's first line stands there: so may the others
            return
        first = self.code_first
        if not (is_letter(first) or first in b"*(+-" or first >= 128) or self.keeps(t, indent):
            return
        outer = self.brace_below_top()
        if outer is not None and indent <= outer[1]:
            return  # it would end the block around too: a line indented wrongly
        if before[0] <= t[1]:
            return
        kind = self.first_word_kind(c)
        if kind == "case":
            self.keep_at(indent)
        elif kind is None:
            self.missing_closer = (list(t), line, before[2])

    def report_missing_closer(self, block, end_line, last_line):
        if end_line == 0:
            self.report(SEV_FORCED)
            self.w(b"Missing closer detected at end of file: ")
        elif self.report_until_counted():
            self.w(b"Missing closer detected line " + str(end_line).encode() + b": ")
        else:
            return
        self.w(b"the } of the block opened line " + str(block[2]).encode() + b" belongs after line " +
               str(last_line).encode() + b".\n")

    def confirm_closer(self, end_line):
        block, line, last = self.missing_closer
        self.missing_closer = None
        for d in range(self.depth, 0, -1):
            if self.same_entry(self.entries[d], block):
                self.report_missing_closer(block, end_line if end_line is not None else line, last)
                self.brace_balance += 1
                # the statement the block was goes with it: the else, or the then and its if
                lo = d
                while lo > 1:
                    if self.entries[lo - 1][0] == NEST_ELSE:
                        lo -= 1
                    elif self.entries[lo - 1][0] == NEST_THEN and lo > 2 and self.entries[lo - 2][0] == NEST_IF:
                        lo -= 2
                    else:
                        break
                del self.entries[lo:d + 1]
                self.entries.extend([0, 0, 1, 0, False, 0, -1] for _ in range(d + 1 - lo))
                self.depth -= d + 1 - lo
                return

    def settle_closer(self):
        block = self.missing_closer[0]
        outer = self.brace_below_top()
        around = outer[1] if outer is not None else -1
        indent = self.code_line[0]
        if self.same_entry(self.top(), block) and (indent > block[1] or (self.code_first == 125 and indent > around)):
            self.missing_closer = None  # back inside the block: the line was indented wrongly
        else:
            self.confirm_closer(None)

    def confirm_opener(self):
        closer_line, _, opener_line, at_start, _ = self.missing_opener
        self.missing_opener = None
        self.recovered = closer_line
        if self.report_until_counted():
            self.w(b"Missing opener { for the } of line " + str(closer_line).encode() + b": it belongs at " +
                   (b"the start of line " if at_start else b"the end of line ") + str(opener_line).encode() + b".\n")

    def settle_opener(self):
        closer_line, closer_indent, _, _, inside = self.missing_opener
        if inside is not None and self.same_entry(self.top(), inside) and self.code_line[0] < closer_indent \
                and self.code_first != 125:
            # the '}' was the block's own, indented wrongly
            self.missing_opener = None
            if self.report(SEV_WARNING):
                self.w(b"Mismatched indent on closing } lines " + str(inside[2]).encode() + b", " +
                       str(closer_line).encode() + b"; indents " + str(inside[1]).encode() + b", " +
                       str(closer_indent).encode() + b".\n")
            self.pop_nest()
            self.brace_balance += 1
        else:
            self.confirm_opener()

    def missing_opener_closes(self):
        """A '}' first on its line that fits no brace: whether a missing '{' takes it."""
        if self.code_line is None or self.code_line[1] != self.cur_line or self.code_first != 125:
            return False
        indent = self.cur_indent
        if self.code_before is None or self.code_before[0] <= indent:
            return False
        t = self.top()
        if t[0] == NEST_BRACE:
            if t[1] + 2 > indent:
                return False
        elif self.depth != 0:
            return False
        inside = t[2] if t[0] == NEST_BRACE else 0
        if indent >= 127:
            return False
        # the last code line at or left of the '}', before its own line
        lines = [(v[0], i, v) for i, v in self.at_indent.items() if i <= indent]
        if not lines:
            return False
        line, at, entry = max(lines)
        if at != indent or line <= inside:
            return False
        if self.missing_opener is not None:
            self.confirm_opener()
        tail = self.tail is not None and self.tail[1] == line and self.tail[0] > line
        self.missing_opener = (self.cur_line, indent, self.tail[0] if tail else entry[2], tail,
                               list(t) if t[0] == NEST_BRACE else None)
        self.margin_closer = self.cur_line if indent == 0 else 0  # the count may be taken after it
        self.brace_balance -= 1
        return True

    def close_block_before_else(self):
        """An else at its if's indentation, or a column right, while the if's block is open:
        the block's '}' is missing before the else."""
        if self.depth < 3:
            return False
        b, then, iff = self.entries[self.depth], self.entries[self.depth - 1], self.entries[self.depth - 2]
        if b[0] != NEST_BRACE or then[0] != NEST_THEN or iff[0] != NEST_IF or b[2] >= self.cur_line or \
                not iff[1] <= self.cur_indent <= iff[1] + 1:
            return False
        if self.report_until_counted():
            self.w(b"Missing closer detected line " + str(self.cur_line).encode() +
                   b": the } of the block opened line " + str(b[2]).encode() + b" belongs before the else.\n")
        self.brace_balance += 1
        self.cur_indent = iff[1]  # the line stood there with its '}'
        self.depth -= 2
        return True

    def else_after_missing_opener(self):
        before = (self.cur_line, self.code_before[1] if self.code_before else None)
        if self.missing_opener is not None and self.missing_opener[0] in before:
            self.confirm_opener()
            return True
        return self.recovered in before

    def settle_at_end(self):
        if self.missing_opener is not None:
            self.confirm_opener()
        if self.missing_closer is not None:
            self.confirm_closer(None)
        if self.awaiting_count:
            self.decide_by_count(self.braces_counted() != self.count_base)  # the whole file's count
        t = self.top()
        if t[0] == NEST_BRACE and self.code_line is not None and self.code_line[0] > t[1] and \
                self.code_line[1] > t[2]:
            self.missing_closer = (list(t), 0, self.code_line[2])
            self.confirm_closer(0)

    # The reports of missing braces (and what a '}' finds wrong with the braces alone)
    # wait for the brace count: the braces on the stack and those the balance holds, from
    # what reports standing account for. A '}' too many stands them; after a '}' at
    # indentation 0 nothing open withdraws them (valid code, indented wrongly), and the
    # stack is emptied of the blocks and statements the rules left on it; braces open
    # there and then a '{' beginning a line at indentation 0, or 16 such '}'s, stand them;
    # so does the end of the file with the count off.
    def report_until_counted(self):
        if not self.report(SEV_ERROR, tentative=True):
            return 0
        if not self.awaiting_count:
            self.awaiting_count = True
            self.margins_off = 0
        return 1

    def braces_counted(self):
        return self.brace_balance + sum(1 for d in range(1, self.depth + 1) if self.entries[d][0] == NEST_BRACE)

    def decide_by_count(self, stands):
        self.awaiting_count = False
        self.held_to_group = 0
        self.margins_off = 0
        self.open_margin = 0
        self.margin_opener = 0
        if stands:
            self.count_base = self.braces_counted()  # what the reports account for
        self.decide_waiting(stands)
        if not stands and self.depth > 0 and \
                all(self.entries[d][0] in (NEST_BRACE, NEST_IF, NEST_THEN, NEST_ELSE) for d in range(1, self.depth + 1)):
            while self.depth > 0:
                if self.top()[0] == NEST_BRACE:
                    self.brace_balance += 1
                self.pop_nest()

    def judge_count(self):
        count = self.braces_counted() - self.count_base
        margin = self.margin_closer
        if count < 0:
            self.decide_by_count(True)
        elif margin and count == 0:
            if not self.held_to_group:
                self.decide_by_count(False)
        elif margin:
            self.open_margin = margin
            self.margins_off += 1
            if self.margins_off >= 16:
                self.decide_by_count(True)
        elif self.open_margin and self.margin_opener > self.open_margin and \
                any(self.entries[d][0] == NEST_BRACE and self.entries[d][1] == 0 and
                    self.entries[d][2] == self.margin_opener for d in range(1, self.depth + 1)):
            self.decide_by_count(True)  # a function's body, its '{' on a line of its own, began with braces open
        self.margin_closer = self.code_line[1] if (self.awaiting_count and self.code_first == 125 and
                                                   self.code_line[0] == 0) else 0
        if self.awaiting_count and self.code_first == 123 and self.code_line[0] == 0:
            self.margin_opener = self.code_line[1]

    # ---- file
    def reset(self):
        self.at_line_start = 1
        self.string_warned = 0
        self.had_warning = 0
        self.had_error = 0
        self.cur_line = 1
        self.cur_indent = 0
        self.comment_indent = 0
        self.brace_balance = self.bracket_balance = self.paren_balance = 0
        self.odd_quote = 0
        self.line_suppressed = 0
        self.error_count = 0
        if self.warning_count > -2:
            self.warning_count = 0
        self.push_nest(NEST_BOTTOM)
        self.pending = []
        self.file_name = None
        self.dispatched_code = False
        self.first_on_line = False
        self.paren_indent = None
        self.groups = []  # --modern: one entry per open conditional group
        # --modern: the code lines being read and before it, the first byte of the one being
        # read, and by indentation the last code line there (line, the line after it, its
        # statement's last line)
        self.code_line = self.code_before = None  # [indentation, line, its statement's last line]
        self.code_first = 0
        self.at_indent = {}
        self.unjudged = False
        self.missing_closer = None  # (the block, the line that ends it, the last deeper line)
        self.missing_opener = None  # (the '}' line, its indentation, where the '{' belongs, at its start, the block it stands in)
        self.recovered = 0  # the '}' of the last missing '{' reported
        self.awaiting_count = False  # reports wait for the brace count
        self.held_to_group = 0  # the group in whose later branch they wait (not withdrawn there)
        self.margin_closer = 0  # the last code line, when a '}' at indentation 0
        self.margins_off = 0  # such '}'s since, that left braces open
        self.open_margin = 0  # the last of them
        self.margin_opener = 0  # the last code line that was a '{' at indentation 0, while they wait
        self.count_base = 0  # the count that the reports standing account for
        self.tail = None  # the last '}' after text that closed a brace of an earlier line: (its line, the brace's line)

    def run_file(self, name, data):
        """name None for standard input; data None when the open fails.
        Returns the status of this file."""
        self.reset()
        if data is None:
            self.w(self.argv0 + b": Can't access " + name + b"\n")
            return 2
        self.data = data
        self.pos = 0
        self.file_name = name
        try:
            while True:
                c = self.next_char()
                if c == -1:
                    break
                if self.modern:
                    self.trace_sink()
                if self.verbose == 2:
                    self.dump_nest(c)
                if self.modern:
                    if self.unjudged:
                        self.judge_code_line(c)
                    self.first_on_line = not self.dispatched_code
                    if c not in (SP, NL):
                        self.dispatched_code = True
                self.dispatch(c)
        except Overflow:
            if not self.modern:
                raise
            # --modern: the file's check stops, what waits stands, its report ends, and the
            # next file is checked
            self.decide_waiting(True)
            self.depth = 0
            self.print_summary(rest_not_checked=True)
            return 3
        self.print_summary()
        if self.had_error:
            return 2
        if self.had_warning:
            return 1
        return 0

    def dispatch(self, c):
        if c == NL or c == SP:
            self.look_for_keyword()
        elif c in (33, 60, 62):
            self.comparison()
        elif c == 61:
            self.assignment()
        elif c == 42:
            self.star()
        elif c == 34:
            self.skip_string()
        elif c == 39:
            self.check_char_constant()
        elif c == 123:
            self.check_opener_indent()
            self.push_nest(NEST_BRACE)
            if self.modern and self.paren_indent is not None:
                self.top()[1] = self.paren_indent
        elif c == 91:
            self.check_opener_indent()
            self.push_nest(NEST_BRACKET)
        elif c == 40:
            self.check_opener_indent()
            self.push_nest(NEST_PAREN)
        elif c == 41:
            self.close_paren()
        elif c == 93:
            self.close_nest(NEST_BRACKET)
        elif c == 125:
            self.close_nest(NEST_BRACE)
            self.end_then(True)
        elif c == 59:
            self.semicolon()
        elif c == 44 and self.modern:
            self.comma()
        elif c in b"+-/%&|^" and self.modern:
            self.compound_operator()

    def print_summary(self, rest_not_checked=False):
        if self.modern and not rest_not_checked:
            self.settle_at_end()
            self.report_open_groups()
        while self.depth > 0:
            t = self.top()
            self.report(SEV_FORCED)
            self.w(b"Unclosed brak at EOF: ")
            self.print_kind(t[0])
            self.w(b" opened on line " + str(t[2]).encode() + b".\n")
            self.add_balance(t[0], 1)
            self.pop_nest()
        imbalance = self.odd_quote or self.brace_balance or self.bracket_balance \
            or self.paren_balance
        if imbalance or self.had_error or rest_not_checked:
            self.report(SEV_FORCED)
            self.w(b"Summary:\n")
        else:
            if self.file_name is not None:
                self.w(self.file_name + b": ")
            self.w(b" OK\n")
        if self.odd_quote:
            self.w(b"\tOdd number of single quotes.\n")
        for bal, word in ((self.brace_balance, b"braces"),
                          (self.bracket_balance, b"square brackets"),
                          (self.paren_balance, b"parentheses")):
            if bal:
                self.w(b"\t" + str(abs(bal)).encode() + b" too few " +
                       (b"closing" if bal > 0 else b"opening") + b" " + word + b".\n")
        if rest_not_checked:
            self.w(b"\tRest of the file not checked.\n")
        elif self.had_error and not imbalance:
            self.w(b"\tPossible error(s), but no net delimiter imbalance.\n")
        self.w(b"\n")


def _read_real(name):
    try:
        with open(name, "rb") as f:
            return f.read()
    except OSError:
        return None


def check(args, files=None, stdin=b""):
    argv0 = args[0] if args else b""
    rest = list(args[1:])
    verbose = 0
    quiet = False
    modern = False
    i = 0
    while i < len(rest) and rest[i][:1] == b"-":
        a = rest[i]
        if a == b"-v":
            verbose += 1
        elif a == b"-q" or a == b"-s":
            quiet = True
        elif a == b"--modern":
            modern = True
        i += 1
    names = rest[i:]
    ck = Checker(verbose, quiet, argv0, modern)
    worst = 0
    try:
        if not names:
            worst = max(worst, ck.run_file(None, stdin))
        else:
            for n in names:
                if files is None:
                    data = _read_real(n)
                else:
                    data = files.get(n)
                worst = max(worst, ck.run_file(n, data))
    except Overflow:
        return bytes(ck.final), 3
    return bytes(ck.final), worst


def main():
    args = [b"nestcheck"]
    argv = [a.encode("utf-8", "surrogateescape") for a in sys.argv[1:]]
    # first item may be "--argv0=NAME" to choose argument zero
    if argv and argv[0].startswith(b"--argv0="):
        args = [argv[0][len(b"--argv0="):]]
        argv = argv[1:]
    stdin = b""
    names_given = any(True for _ in argv)
    data_in = None
    # Standard input is read only when no file name is left after the options.
    j = 0
    while j < len(argv) and argv[j][:1] == b"-":
        j += 1
    if j >= len(argv):
        data_in = sys.stdin.buffer.read()
    out, st = check(args + argv, None, data_in if data_in is not None else b"")
    sys.stdout.buffer.write(out)
    sys.stdout.buffer.flush()
    sys.exit(st)


if __name__ == "__main__":
    main()
