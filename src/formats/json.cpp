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

std::string uri_of(const std::string& name) {
    std::string uri;
    std::size_t from = 0;
    if (!name.empty() && name[0] == '/') {
        // "//x" names the file "/x" here, but "file:////x" would name a host: one slash only.
        from = std::min(name.find_first_not_of('/'), name.size()) - 1;
        uri = "file://";
    }
    for (unsigned char c : std::string_view(name).substr(from)) {
        if (unreserved(c) || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 15];
        }
    }
    return uri;
}

std::string uri_of(const std::string* name) { return name ? uri_of(*name) : std::string(STDIN_URI); }

void put_uri(Output& out, const std::string& name) {
    const std::string uri = uri_of(name);
    out.put(uri.data(), uri.size());
}

}  // namespace nestcheck
