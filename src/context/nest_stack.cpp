// The stack of open structures: pushing (and its overflow), and its printed forms.
#include "context/nest_stack.h"

#include "context/checker.h"

namespace nestcheck {

namespace {

// Out of line, so that the message costs push_nest nothing on its common path.
[[gnu::noinline, gnu::cold]] void report_overflow(Checker& k, NestKind kind) {
    const Num line = k.fs.cur_line;
    if (Record* r = report(k, SEV_FORCED, RULE_STACK_OVERFLOW, line)) {
        // Only an opener's push is about the character just handled; an if's, a
        // condition's, a then's or an else's is about a word, and the spot on its line is
        // then some earlier character.
        if (!delimiter_kind(kind)) r->column = 0;
        emit(k, *r, "***stack overflow, line ", line, ".");
    }
    // The check stops here: what waits for the end of its line, for its verdict or for the
    // file's end is decided now.
    confirm_all_tentative(k);
    settle_reports(k, true);
    throw StackOverflowStop{};
}

}  // namespace

void push_nest(Checker& k, NestKind kind) {
    NestStack& s = k.nest;
    if (kind == NEST_BOTTOM) {
        s.depth = 0;
        s.entries[0] = NestEntry{kind, k.fs.cur_indent, k.fs.cur_line};
        return;
    }
    // Nothing is stored on overflow: the 63 open entries stay as they are.
    if (s.depth == NEST_CAPACITY - 1) report_overflow(k, kind);
    push_entry(s, kind, k.fs.cur_indent, k.fs.cur_line);
}

void push_nest(Checker& k, NestKind kind, Num indent) {
    if (k.nest.depth == NEST_CAPACITY - 1) report_overflow(k, kind);
    push_entry(k.nest, kind, indent, k.fs.cur_line);
}

const char* kind_name(Num kind) {
    static const char* const names[] = {
        "'NULL'", "}", "]", ")", "if", "if-condition", "while-condition", "then", "else",
    };
    return kind >= 0 && kind <= NEST_ELSE ? names[kind] : names[NEST_BOTTOM];
}

void print_kind(Output& out, Num kind) { out.put(kind_name(kind)); }

namespace {

// The listing of dump_nest, to the output or to a text kept for later.
template <typename Out>
void list_entries(const NestStack& s, int prefix, Out& out) {
    for (int d = s.depth; d >= 1; --d) {
        const NestEntry& e = s.entries[d];
        if (prefix != NO_PREFIX) {
            out.put_char(static_cast<char>(prefix));
            out.put_char(' ');
        }
        out.print(d, ": type ");
        out.put(kind_name(e.kind));
        out.print(", indent ", e.indent, ", line ", e.line, ".\n");
    }
}

struct TextOut {
    std::string& text;
    void put_char(char c) { text += c; }
    void put(const char* s) { text += s; }
    template <typename... Pieces>
    void print(const Pieces&... pieces) {
        (piece(pieces), ...);
    }
    void piece(const char* s) { text += s; }
    void piece(int n) { text += std::to_string(n); }
    void piece(Num n) { text += std::to_string(n); }
};

}  // namespace

void dump_nest(Checker& k, int prefix) { list_entries(k.nest, prefix, k.out); }

void dump_nest_into(const NestStack& s, int prefix, std::string& text) {
    TextOut out{text};
    list_entries(s, prefix, out);
}

}  // namespace nestcheck
