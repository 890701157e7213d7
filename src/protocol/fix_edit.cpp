/*
 * Turns a checker's fix into a text insertion and a title for it. fix_edit picks the byte offset
 * by the fix's place, using the line and indentation helpers and end_of_code, and insertion_at
 * converts that offset to a protocol position. Everything is computed from the text passed in, so
 * it must be the text the fix was found in.
 */
#include "protocol/fix_edit.h"

#include <cstring>

namespace nestcheck::lsp {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

// The line (from 1) as bytes [begin, end), without its line end.
std::pair<std::size_t, std::size_t> line_span(std::string_view text, std::int64_t line) {
    const std::size_t begin = offset_of_line(text, line);
    const void* lf = std::memchr(text.data() + begin, '\n', text.size() - begin);
    std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    // Without this, the '\r' of a CRLF line end would count as part of the line.
    if (end > begin && text[end - 1] == '\r') --end;
    return {begin, end};
}

// Columns of leading blanks and tabs, a tab to the next multiple of eight.
std::int64_t measured(std::string_view whitespace) {
    std::int64_t column = 0;
    // A tab after two spaces goes from column 2 to 8, and a space after that to 9.
    for (char c : whitespace) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
    return column;
}

// The indentation of so many columns, as the line at begin has it where it measures so.
std::string indentation(std::string_view text, std::size_t begin, std::int64_t columns) {
    std::size_t first = begin;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
    const std::string_view lead = text.substr(begin, first - begin);
    // Reusing the line's own blanks keeps its tabs: for 8 columns a lead of one tab is copied,
    // while for 4 columns the result is four spaces. columns must not be negative, as it is cast
    // to a size.
    if (measured(lead) == columns) return std::string(lead);
    return std::string(static_cast<std::size_t>(columns), ' ');
}

// The line end the text uses, by its first line: a new line keeps the file's style.
std::string_view line_end_of(std::string_view text) {
    const std::size_t lf = text.find('\n');
    return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

FixEdit insertion_at(std::string_view text, std::size_t offset, std::string new_text) {
    const Position at = position_of(text, offset);
    // Start and end are equal, so the edit replaces nothing.
    return FixEdit{Range{at, at}, std::move(new_text)};
}

}  // namespace

std::string fix_title(const Fix& fix) {
    const std::string what = std::string("Insert '") + fix.character + "'";
    const std::string line = std::to_string(fix.line);
    const std::string indented =
        fix.own_indent == 0   ? std::string(", not indented")
        : fix.own_indent == 1 ? std::string(", indented 1 column")
                              : ", indented " + std::to_string(fix.own_indent) + " columns";
    switch (fix.place) {
    case Fix::Place::AT_CODE_END: return what + " at the end of line " + line;
    case Fix::Place::AT_CODE_START: return what + " before the code of line " + line;
    case Fix::Place::AS_LINE: return what + " as a line of its own before line " + line + indented;
    case Fix::Place::AT_END: return what + " as a line of its own at the end of the file" + indented;
    case Fix::Place::NONE: break;
    }
    return what;
}

// Returns the offset just past the last code byte, leaving out trailing blanks and comments; begin
// if there is no code. For "foo(); // x" starting at 0 the result is 6.
std::size_t end_of_code(std::string_view text, std::size_t begin, std::size_t end) {
    std::size_t code_end = begin;
    std::size_t i = begin;
    while (i < end) {
        const char c = text[i];
        if (c == '/' && i + 1 < end && text[i + 1] == '/') break;  // a comment to the line's end
        if (c == '/' && i + 1 < end && text[i + 1] == '*') {
            const std::size_t close = text.substr(0, end).find("*/", i + 2);
            if (close == std::string_view::npos) break;  // it goes on past the line
            i = close + 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < end && text[j] != c) j += text[j] == '\\' ? 2 : 1;
            // Quoted text counts as code, so a "//" inside it starts no comment. An escape may
            // carry j past end, and an unclosed quote runs to end.
            i = j < end ? j + 1 : end;
            code_end = i;
            continue;
        }
        if (!is_blank(c)) code_end = i + 1;
        ++i;
    }
    return code_end;
}

std::optional<FixEdit> fix_edit(std::string_view text, const Fix& fix) {
    const std::string brace(1, fix.character);
    switch (fix.place) {
    case Fix::Place::AT_CODE_END: {
        const auto [begin, end] = line_span(text, fix.line);
        // Goes before a trailing comment: with '}', "foo(); // x" becomes "foo(); } // x".
        return insertion_at(text, end_of_code(text, begin, end), " " + brace);
    }
    case Fix::Place::AT_CODE_START: {
        std::size_t first = line_span(text, fix.line).first;
        while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
        return insertion_at(text, first, brace + " ");
    }
    case Fix::Place::AS_LINE: {
        // Inserting at the line's first byte, with a line end after the brace, moves the existing
        // line down unchanged.
        const std::size_t begin = offset_of_line(text, fix.line);
        return insertion_at(text, begin,
                            indentation(text, begin, fix.own_indent) + brace + std::string(line_end_of(text)));
    }
    case Fix::Place::AT_END: {
        // A last line without a line end gets one first, or the brace would join it: with '}' and
        // an indent of 2, the text "a" gains "\n  }\n".
        const bool ends_line = text.empty() || text.back() == '\n';
        const std::string line_end(line_end_of(text));
        return insertion_at(text, text.size(),
                            (ends_line ? "" : line_end) + std::string(static_cast<std::size_t>(fix.own_indent), ' ') +
                                brace + line_end);
    }
    case Fix::Place::NONE: break;
    }
    return std::nullopt;
}

}  // namespace nestcheck::lsp
