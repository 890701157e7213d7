// A SARIF log read back: a small JSON reader, and the results' files and fingerprints.
#include "setup/baseline.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <vector>

#include "formats/json.h"

namespace nestcheck {

namespace {

// A JSON value, as much of it as the log's reading needs.
struct Json {
    enum Kind { NONE, OTHER, STRING, ARRAY, OBJECT } kind = NONE;
    std::string text;                    // STRING
    std::vector<Json> items;             // ARRAY
    std::map<std::string, Json> members; // OBJECT

    // A missing member, or a value that is no object, gives the shared empty value of kind NONE,
    // so a chain of lookups runs through a log that lacks a step and needs only one check of kind
    // at its end.
    const Json& operator[](const char* key) const {
        static const Json none;
        auto it = members.find(key);
        return kind == OBJECT && it != members.end() ? it->second : none;
    }
    // Past the end, or on a value that is no array, this too gives the empty value, so the first
    // item of an empty list can be asked for.
    const Json& operator[](std::size_t i) const {
        static const Json none;
        return kind == ARRAY && i < items.size() ? items[i] : none;
    }
};

class JsonReader {
public:
    // The reader keeps only pointers into the text, so the string must outlive it and stay
    // unchanged while it reads.
    explicit JsonReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}
    bool read(Json& value) {
        // The outermost value has depth 0. After it only blanks may follow: "{} x" fails, because
        // p_ stops at the x.
        if (!value_of(value, 0)) return false;
        blanks();
        return p_ == end_;
    }

private:
    // value_of calls itself once for each level of nesting, so this bounds the stack a deeply
    // nested log can use. A value at depth 256 is still read, one at 257 fails the whole log.
    static constexpr int DEEPEST = 256;
    void blanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    // Blanks before c are skipped even when c is not there; the position is otherwise unchanged,
    // so a caller may go on to try another character.
    bool take(char c) {
        blanks();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    // Appends one code as one, two or three bytes. 0xE9 takes the middle branch: 0xC0 | 3 gives
    // 0xC3, and 0x80 | 0x29 gives 0xA9.
    static void put_utf8(std::string& s, unsigned code) {
        if (code < 0x80) {
            s += static_cast<char>(code);
        } else if (code < 0x800) {
            s += static_cast<char>(0xC0 | (code >> 6));
            s += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (code >> 12));
            s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool string_of(std::string& s) {
        if (!take('"')) return false;
        while (p_ != end_ && *p_ != '"') {
            if (*p_ != '\\') {
                s += *p_++;
                continue;
            }
            // A backslash that ends the text has nothing to escape, and reading on would pass
            // end_.
            if (++p_ == end_) return false;
            const char e = *p_++;
            switch (e) {
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case 'r': s += '\r'; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            case 'u': {
                if (end_ - p_ < 4) return false;
                unsigned code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = *p_++;
                    code = code * 16 + static_cast<unsigned>(h >= 'a' ? h - 'a' + 10 : h >= 'A' ? h - 'A' + 10 : h - '0');
                }
                put_utf8(s, code);
                break;
            }
            default: s += e; break;  // '"', '\\', '/'
            }
        }
        // The loop stops at a quote or at the end of the text, so a string that is never closed
        // fails here.
        return take('"');
    }
    bool value_of(Json& v, int depth) {
        if (depth > DEEPEST) return false;
        blanks();
        if (p_ == end_) return false;
        if (*p_ == '"') {
            v.kind = Json::STRING;
            return string_of(v.text);
        }
        if (*p_ == '[') {
            ++p_;
            v.kind = Json::ARRAY;
            if (take(']')) return true;
            do {
                // The item is added first and filled in place, which saves a copy. The reference
                // stays valid during the call, since deeper levels grow only their own lists.
                v.items.emplace_back();
                if (!value_of(v.items.back(), depth + 1)) return false;
            } while (take(','));
            // A comma must be followed by another value: in "[1,]" the loop comes round to "]",
            // which value_of refuses.
            return take(']');
        }
        if (*p_ == '{') {
            ++p_;
            v.kind = Json::OBJECT;
            if (take('}')) return true;
            do {
                std::string key;
                if (!string_of(key) || !take(':') || !value_of(v.members[key], depth + 1)) return false;
            } while (take(','));
            return take('}');
        }
        // A number, true, false or null: nothing the reading needs.
        const char* from = p_;
        while (p_ != end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '-' || *p_ == '+' || *p_ == '.')) ++p_;
        // The characters are passed over and not kept. An empty run means that no value starts
        // here, as at a stray "}" or ",", and is a failure.
        v.kind = Json::OTHER;
        return p_ != from;
    }

    const char* p_;
    const char* end_;
};

// A relative URI as one path: "./lib/a.c", "lib//a.c" and "lib/a.c" name one file, so that
// a log made from a list of names matches a walk of "." and the other way round.
std::string same_path(const std::string& uri) {
    std::string path;
    std::size_t i = uri.compare(0, 7, "file://") == 0 ? 7 : 0;
    path = uri.substr(0, i);
    if (i < uri.size() && uri[i] == '/') path += '/';  // an absolute name keeps its root
    while (i < uri.size()) {
        const std::size_t end = std::min(uri.find('/', i), uri.size());
        const std::string part = uri.substr(i, end - i);
        if (!part.empty() && part != ".") {
            if (!path.empty() && path.back() != '/') path += '/';
            path += part;
        }
        // After the last part this is one past the size, which ends the loop. A ".." part is kept,
        // not resolved.
        i = end + 1;
    }
    return path;
}

// Both read and holds build their keys here; a change made for one side alone would leave nothing
// to match.
std::string key_of(const std::string& uri, const std::string& fingerprint) {
    return same_path(uri) + "\n" + fingerprint;
}

}  // namespace

bool SarifBaseline::read(Environment& env, const std::string& path, std::string& problem) {
    std::unique_ptr<Source> source = env.open_file(path);
    if (!source) {
        problem = "the baseline " + path + " cannot be read";
        return false;
    }
    std::string text;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    int status;
    while ((status = source->next_block(data, size)) > 0) text.append(reinterpret_cast<const char*>(data), size);
    if (status < 0) {
        problem = "the baseline " + path + " cannot be read";
        return false;
    }
    Json log;
    // Only the list of runs is required. An empty one is accepted and adds no keys.
    if (!JsonReader(text).read(log) || log["runs"].kind != Json::ARRAY) {
        problem = "the baseline " + path + " is no SARIF log";
        return false;
    }
    for (const Json& run : log["runs"].items) {
        for (const Json& result : run["results"].items) {
            const Json& fingerprint = result["partialFingerprints"][FINGERPRINT_KEY];
            // The index is spelled as std::size_t because a plain 0 would also convert to a null
            // const char*, and the call would be ambiguous between the two operators.
            const Json& uri = result["locations"][std::size_t{0}]["physicalLocation"]["artifactLocation"]["uri"];
            // A result without a fingerprint or a file is passed over and is no error. Equal
            // results fall together in the set, and a second read would add to the keys of the
            // first.
            if (fingerprint.kind == Json::STRING && uri.kind == Json::STRING) keys_.insert(key_of(uri.text, fingerprint.text));
        }
    }
    return true;
}

bool SarifBaseline::holds(const std::string* file_name, std::uint64_t fingerprint) const {
    return keys_.count(key_of(uri_of(file_name), fingerprint_text(fingerprint))) != 0;
}

}  // namespace nestcheck
