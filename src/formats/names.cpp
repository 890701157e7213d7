/*
 * Writes file names so that control characters in them do not reach the output raw. put_name asks
 * name_needs_escapes about the whole name first, then copies it unchanged or rewrites it byte by
 * byte.
 */
#include "formats/names.h"

namespace nestcheck {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True in "a:1", but not in "a:b" or for a colon at the end, where the size test stops the read
// past it.
bool colon_before_digit(std::string_view name, std::size_t i) {
    return name[i] == ':' && i + 1 < name.size() && is_digit(name[i + 1]);
}

void put_hex_escape(Output& out, unsigned char c) {
    static const char HEX[] = "0123456789abcdef";
    const char escape[] = {'\\', 'x', HEX[c >> 4], HEX[c & 15]};
    out.put(escape, sizeof escape);
}

}  // namespace

bool name_needs_escapes(std::string_view name, NameReaders readers) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (is_control(static_cast<unsigned char>(name[i]))) return true;
        if (readers == NameReaders::LOCATIONS && colon_before_digit(name, i)) return true;
    }
    return false;
}

void put_name(Output& out, std::string_view name, NameReaders readers) {
    // A backslash alone does not ask for escapes, so "a\b" stays as it is.
    if (!name_needs_escapes(name, readers)) {
        out.put(name.data(), name.size());
        return;
    }
    // Here backslashes are doubled and, for LOCATIONS, each colon is escaped, before a digit or
    // not: "a:b:1" becomes "a\x3ab\x3a1".
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\\') out.put("\\\\");
        else if (c == '\n') out.put("\\n");
        else if (c == '\r') out.put("\\r");
        else if (c == '\t') out.put("\\t");
        else if (is_control(c)) put_hex_escape(out, c);
        else if (readers == NameReaders::LOCATIONS && c == ':') put_hex_escape(out, c);
        else out.put_char(static_cast<char>(c));
    }
}

}  // namespace nestcheck
