/*
 * Decides whether a file name can be printed byte for byte and, if not, builds its escaped form.
 * The string and Output paths share one scan, so both print the same text.
 */
#include "records/names.h"

namespace nestcheck {

namespace {

// Bytes from 0x80 up do not count, so UTF-8 names stay unescaped.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True at the colon of "a:12", false for "a:b" and for a final colon, where the size test stops
// the read past the end.
bool colon_before_digit(std::string_view name, std::size_t i) {
    return name[i] == ':' && i + 1 < name.size() && is_digit(name[i + 1]);
}

void put_hex_escape(std::string& out, unsigned char c) {
    static const char HEX[] = "0123456789abcdef";
    out += {'\\', 'x', HEX[c >> 4], HEX[c & 15]};
}

}  // namespace

bool name_needs_escapes(std::string_view name, NameReaders readers) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (is_control(static_cast<unsigned char>(name[i]))) return true;
        if (readers == NameReaders::LOCATIONS && colon_before_digit(name, i)) return true;
    }
    return false;
}

std::string printed_name(std::string_view name, NameReaders readers) {
    // A backslash alone triggers nothing: a\b stays as it is, but is doubled once another byte
    // forces escaping.
    if (!name_needs_escapes(name, readers)) return std::string(name);
    std::string out;
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (is_control(c) || (readers == NameReaders::LOCATIONS && c == ':')) put_hex_escape(out, c);
        else out += ch;
    }
    return out;
}

void put_name(Output& out, std::string_view name, NameReaders readers) {
    if (!name_needs_escapes(name, readers)) {
        out.put(name.data(), name.size());
        return;
    }
    const std::string printed = printed_name(name, readers);
    out.put(printed.data(), printed.size());
}

}  // namespace nestcheck
