// Under --modern: the preprocessor's directive lines, which read as empty lines, and the
// text that "#if 0", and the other branches of "#if 1", leave out.
#pragma once

#include "context/checker.h"

namespace nestcheck {

// Reads a directive whose '#' (the first byte of its line after the blanks) has just been
// consumed, and the text it leaves out. Returns the line end that ends the last line
// read, consumed but not counted, or END_OF_INPUT.
int read_directive(Checker& k);

// At the end of the input: each conditional group still open, innermost first.
void report_open_conditionals(Checker& k);

// Reads a line comment whose "//" has just been consumed, up to the line end that ends
// it, which is left unread.
void skip_line_comment(Checker& k);

}  // namespace nestcheck
