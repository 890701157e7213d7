#include "formats/json.h"

#include <algorithm>

namespace nestcheck {

namespace {

const char HEX[] = "0123456789ABCDEF";

// The length of the valid UTF-8 sequence at p, or 0 where there is none.
std::size_t utf8_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = *p;
    std::size_t n;
    unsigned char min2 = 0x80, max2 = 0xBF;  // the allowed range of the second byte
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) min2 = 0xA0;       // no overlong forms
        else if (c == 0xED) max2 = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) min2 = 0x90;
        else if (c == 0xF4) max2 = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < n) return 0;
    if (p[1] < min2 || p[1] > max2) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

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
        } else if (std::size_t n = utf8_length(p, end)) {
            out.put(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            out.put("\\uFFFD");
            ++p;
        }
    }
}

namespace {

// The URI of a name, piece by piece into to (an Output, or a string's adapter).
template <class To>
void put_uri_pieces(To& to, const std::string& name) {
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
