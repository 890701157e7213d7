/*
 * Writes text as JSON strings and file names as URIs, to the output or into a string. Text goes
 * through put_json_chars, which at each step escapes one byte, copies one whole UTF-8 sequence or
 * puts a replacement. Names go through one template, put_uri_pieces, so the Output and std::string
 * forms come out the same.
 */
#include "formats/json.h"

#include <algorithm>

#include "bytes/utf8.h"

namespace nestcheck {

namespace {

const char HEX[] = "0123456789ABCDEF";

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

void put_json_string(Output& out, const char* text, std::size_t size) {
    out.put_char('"');
    put_json_chars(out, text, size);
    out.put_char('"');
}

void put_json_chars(Output& out, const char* text, std::size_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out.put_char('\\');
            out.put_char(static_cast<char>(c));
            ++p;
        } else if (c < 0x20 || c == 0x7F) {
            const char escape[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
            out.put(escape, sizeof escape);
            ++p;
        } else if (std::size_t n = utf8_length(p, static_cast<std::size_t>(end - p))) {
            out.put(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            // Only one byte is given up, so a valid sequence right after it is still copied.
            out.put("\\uFFFD");
            ++p;
        }
    }
}

namespace {

// The URI of a name, piece by piece into to (an Output, or a string's adapter).
template <class To>
void put_uri_pieces(To& to, const std::string& name) {
    // Where the copy starts: in "///x" the first other byte is at 3, so from is 2 and "/x" is
    // left. A name of slashes alone has no such byte; its size stands in, which leaves one slash.
    std::size_t from = 0;
    if (!name.empty() && name[0] == '/') {
        // "//x" names the file "/x" here, but "file:////x" would name a host: one slash only.
        from = std::min(name.find_first_not_of('/'), name.size()) - 1;
        to.put("file://", 7);
    }
    for (unsigned char c : std::string_view(name).substr(from)) {
        if (unreserved(c) || c == '/') {
            to.put_char(static_cast<char>(c));
        } else {
            const char escape[] = {'%', HEX[c >> 4], HEX[c & 15]};
            to.put(escape, sizeof escape);
        }
    }
}

// Gives a string the calls that put_uri_pieces makes; the string must outlive it.
struct StringTo {
    std::string& s;
    void put(const char* data, std::size_t size) { s.append(data, size); }
    void put_char(char c) { s += c; }
};

}  // namespace

std::string uri_of(const std::string& name) {
    std::string uri;
    StringTo to{uri};
    put_uri_pieces(to, name);
    return uri;
}

std::string uri_of(const std::string* name) { return name ? uri_of(*name) : std::string(STDIN_URI); }

void put_uri(Output& out, const std::string& name) { put_uri_pieces(out, name); }

}  // namespace nestcheck
