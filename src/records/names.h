// File names in the line formats, and on standard error. A name is printed as given, unless it could break its
// line or be read as something else: a name that holds a line end or another control
// byte, or, where the format's readers look for "FILE:LINE:", a colon before a digit.
// Such a name has its control bytes and backslashes escaped C-style (\n, \r, \t, \\ and
// \xHH), and where locations are read every colon too (\x3a), so that the first ": " of
// the line is the one after the name. So every diagnostic stays one line, and no name
// reads as another location.
#pragma once

#include <string>
#include <string_view>

#include "records/output.h"

namespace nestcheck {

enum class NameReaders {
    PEOPLE,     // the default output, read as text
    LOCATIONS,  // the gnu format, read by editors and CI for FILE:LINE
};

bool name_needs_escapes(std::string_view name, NameReaders readers);
void put_name(Output& out, std::string_view name, NameReaders readers);
// The same as a string, for a line on standard error.
std::string printed_name(std::string_view name, NameReaders readers);

}  // namespace nestcheck
