/*
 * Turns an Insertion into a phrase put straight to an Output, or into a string holding the whole
 * line.
 */
#include "formats/fixes.h"

namespace nestcheck {

namespace {

void put_indentation(Output& out, Num indent) {
    if (indent == 0) out.put(", not indented");
    else out.print(", indented ", indent, indent == 1 ? " column" : " columns");
}

}  // namespace

void put_fix_in_words(Output& out, const Insertion& fix, bool capital) {
    // The closing '\0' makes the quoted character a C string.
    const char character[] = {'\'', fix.character, '\'', '\0'};
    out.print(capital ? "Insert " : "insert ", character);
    switch (fix.place) {
    case INSERT_AT_CODE_END: out.print(" at the end of line ", fix.line); break;
    case INSERT_AT_CODE_START: out.print(" before the code of line ", fix.line); break;
    case INSERT_AS_LINE:
        out.print(" as a line of its own before line ", fix.line);
        put_indentation(out, fix.own_indent);
        break;
    case INSERT_AT_END:
        out.put(" as a line of its own at the end of the file");
        put_indentation(out, fix.own_indent);
        break;
    // The words would end after the character here, so GnuRenderer::record tests for INSERT_NONE
    // before it calls.
    case INSERT_NONE: break;
    }
}

std::string fix_as_own_line(const Insertion& fix) {
    // own_indent must not be negative: the cast would make it a huge length.
    std::string line(static_cast<std::size_t>(fix.own_indent), ' ');
    line += fix.character;
    line += '\n';
    return line;
}

}  // namespace nestcheck
