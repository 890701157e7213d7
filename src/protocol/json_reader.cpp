/*
 * Parses a message body in one forward pass, building the value tree as it goes and decoding
 * strings over their own bytes. A Reader serves one body: its main loop asks for a slot in the
 * innermost open container, fills it according to the value's first character, then takes the
 * commas and closers that follow. The methods share the cursor pos_, the stack open_ and the last
 * key key_, so a member's key has to be read before its slot is asked for. Long strings are noted
 * by offset and filled last, because that step takes the body apart.
 */
#include "protocol/json_reader.h"

#include "bytes/utf8.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace nestcheck::lsp {

namespace {

using nlohmann::json;

// Strings at least this long get their bytes when the whole message has been read (the
// longest takes over the body's buffer); shorter ones are copied out at once.
constexpr std::size_t LONG_STRING = 1 << 16;

// Returns how many bytes it wrote, one to four; 0x20AC gives E2 82 AC. read_string lets it write
// over the escape just read, which has room: six bytes for at most three, or a pair's twelve for
// four.
std::size_t put_utf8(std::uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Reader {
public:
    explicit Reader(std::string& body) : s_(body), n_(body.size()) {}
    bool read(ReadMessage& out);

private:
    // node stays valid while its entry is on the stack: new elements go to the innermost
    // container, so an array holding an open container does not grow and move it.
    struct Open {
        json* node;
        bool object;
    };
    // target is the string object that nlohmann::json keeps on the heap, so its address survives
    // an array growing and moving its elements. offset and length locate the decoded bytes.
    struct LongString {
        std::string* target;
        std::size_t offset, length;
    };

    void skip_blanks() {
        while (pos_ < n_ && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }
    int hex4(std::size_t at) const;
    bool read_string(std::size_t& offset, std::size_t& length);
    bool read_key();
    bool read_number(json& into);
    bool read_literal(json& into);
    json* next_slot();
    void give_long_strings_their_bytes();

    std::string& s_;
    const std::size_t n_;
    std::size_t pos_ = 0;
    std::vector<Open> open_;  // the containers being filled, outermost first
    std::vector<LongString> long_;
    // Values of a key given twice in one object: kept until the end, so that no long
    // string's target is freed while it waits for its bytes.
    std::vector<json> replaced_;
    std::string key_;
    json root_;
};

// Gives -1 when the body ends before four characters or one of them is not a hex digit; "00e9"
// gives 233.
int Reader::hex4(std::size_t at) const {
    if (at + 4 > n_) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = s_[i];
        int d = is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Decodes the string whose opening quote is at pos_ into the bytes from that quote on
// (a decoded string is never longer than its JSON form, so the writing stays behind the
// reading).
bool Reader::read_string(std::size_t& offset, std::size_t& length) {
    char* d = &s_[0];
    const unsigned char* u = reinterpret_cast<const unsigned char*>(d);
    // Writing starts on the opening quote itself. With that quote at 10, the JSON text "a\n" puts
    // a at 10 and a line feed at 11, giving offset 10, length 2 and pos_ 15.
    std::size_t w = pos_, r = pos_ + 1;
    for (;;) {
        while (r < n_ && u[r] >= 0x20 && u[r] < 0x80 && u[r] != '"' && u[r] != '\\') d[w++] = d[r++];
        if (r >= n_) return false;
        const unsigned char c = u[r];
        if (c == '"') break;
        if (c < 0x20) return false;
        if (c >= 0x80) {
            std::size_t k = utf8_length(u + r, n_ - r);
            if (k == 0) return false;
            std::memmove(d + w, d + r, k);
            w += k, r += k;
            continue;
        }
        if (r + 1 >= n_) return false;
        const char e = d[r + 1];
        const char* simple = std::strchr("\"\\/bfnrt", e);
        // strchr also finds the terminating zero, so a NUL byte after the backslash has to be
        // ruled out separately.
        if (e != '\0' && simple) {
            static const char decoded[] = "\"\\/\b\f\n\r\t";
            d[w++] = decoded[simple - "\"\\/bfnrt"];
            r += 2;
            continue;
        }
        if (e != 'u') return false;
        int cp = hex4(r + 2);
        if (cp < 0) return false;
        r += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The second escape is only peeked at. Unless it is a low surrogate, r stays before it
            // and the next round decodes it as its own character, or refuses it for bad digits.
            const int low = r + 1 < n_ && d[r] == '\\' && d[r + 1] == 'u' ? hex4(r + 2) : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                r += 6;
            } else {
                cp = 0xFFFD;  // a lone high surrogate
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone low surrogate
        }
        w += put_utf8(static_cast<std::uint32_t>(cp), d + w);
    }
    offset = pos_;
    length = w - pos_;
    pos_ = r + 1;
    return true;
}

bool Reader::read_key() {
    skip_blanks();
    std::size_t offset, length;
    if (pos_ >= n_ || s_[pos_] != '"' || !read_string(offset, length)) return false;
    key_.assign(s_, offset, length);
    skip_blanks();
    if (pos_ >= n_ || s_[pos_] != ':') return false;
    ++pos_;
    return true;
}

// The caller has seen '-' or a digit at pos_. What follows the number is left to read: in 012 the
// 0 is the number, and the 1 is then refused as neither comma nor closer.
bool Reader::read_number(json& into) {
    const std::size_t begin = pos_;
    bool integer = true;
    if (s_[pos_] == '-') ++pos_;
    if (pos_ >= n_ || !is_digit(s_[pos_])) return false;
    if (s_[pos_] == '0') ++pos_;
    else while (pos_ < n_ && is_digit(s_[pos_])) ++pos_;
    if (pos_ < n_ && s_[pos_] == '.') {
        integer = false;
        if (++pos_ >= n_ || !is_digit(s_[pos_])) return false;
        while (pos_ < n_ && is_digit(s_[pos_])) ++pos_;
    }
    if (pos_ < n_ && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        integer = false;
        if (++pos_ < n_ && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
        if (pos_ >= n_ || !is_digit(s_[pos_])) return false;
        while (pos_ < n_ && is_digit(s_[pos_])) ++pos_;
    }
    const char* first = s_.data() + begin;
    const char* last = s_.data() + pos_;
    // Integers stay exact, negative ones as int64 and the others as uint64. Out of range,
    // from_chars reports an error and the value falls through to a double: 18446744073709551616
    // becomes about 1.8e19.
    if (integer && *first == '-') {
        std::int64_t v;
        auto [end, error] = std::from_chars(first, last, v);
        if (error == std::errc() && end == last) return into = v, true;
    } else if (integer) {
        std::uint64_t v;
        auto [end, error] = std::from_chars(first, last, v);
        if (error == std::errc() && end == last) return into = v, true;
    }
    // The grammar is checked above; strtod reads it in the "C" locale the program runs in.
    into = std::strtod(std::string(first, last).c_str(), nullptr);
    return true;
}

// Matches a prefix only: truex passes here as true and fails in read at the x.
bool Reader::read_literal(json& into) {
    static const struct {
        const char* word;
        json value;
    } literals[] = {{"true", true}, {"false", false}, {"null", nullptr}};
    for (const auto& l : literals) {
        const std::size_t n = std::strlen(l.word);
        if (n_ - pos_ >= n && s_.compare(pos_, n, l.word) == 0) {
            into = l.value;
            pos_ += n;
            return true;
        }
    }
    return false;
}

// Where the next value goes: the root, the end of the open array, or the open object's
// member of the last key read.
json* Reader::next_slot() {
    if (open_.empty()) return &root_;
    Open& top = open_.back();
    if (!top.object) {
        top.node->push_back(json());
        return &top.node->back();
    }
    // A new key gets a null member. For a repeated key the earlier value is moved aside, and the
    // later one wins.
    json& slot = (*top.node)[key_];
    if (!slot.is_null()) replaced_.push_back(std::move(slot));
    return &slot;
}

void Reader::give_long_strings_their_bytes() {
    if (long_.empty()) return;
    std::size_t longest = 0;
    for (std::size_t i = 1; i < long_.size(); ++i)
        if (long_[i].length > long_[longest].length) longest = i;
    // The other strings are copied while the body is still whole. Then the tail is cut before the
    // front, as erasing the front shifts the bytes that the offset refers to.
    for (std::size_t i = 0; i < long_.size(); ++i)
        if (i != longest) long_[i].target->assign(s_, long_[i].offset, long_[i].length);
    const LongString& l = long_[longest];
    s_.resize(l.offset + l.length);
    s_.erase(0, l.offset);
    *l.target = std::move(s_);
}

// Iterative, so that nesting a million deep costs memory, not the stack.
bool Reader::read(ReadMessage& out) {
    if (n_ >= 3 && s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // a byte order mark
    for (;;) {
        skip_blanks();
        if (pos_ >= n_) return false;
        // Settled before the value is read, since a container would change open_ and key_. An "id"
        // in a nested object does not count.
        const bool is_id = open_.size() == 1 && open_[0].object && key_ == "id";
        // A repeated id drops the earlier text: {"id":1,"id":"a"} leaves it empty.
        if (is_id) out.id_text.clear();
        json* slot = next_slot();
        const char c = s_[pos_];
        if (c == '{' || c == '[') {
            *slot = c == '{' ? json::object() : json::array();
            ++pos_;
            skip_blanks();
            // An empty container is already complete and is not pushed. Otherwise the next round
            // must find a value, so [,] fails there.
            if (pos_ < n_ && s_[pos_] == (c == '{' ? '}' : ']')) {
                ++pos_;
            } else {
                open_.push_back({slot, c == '{'});
                if (c == '{' && !read_key()) return false;
                continue;
            }
        } else if (c == '"') {
            std::size_t offset, length;
            if (!read_string(offset, length)) return false;
            if (length >= LONG_STRING) {
                *slot = std::string();
                long_.push_back({slot->get_ptr<std::string*>(), offset, length});
            } else {
                *slot = std::string(s_, offset, length);
            }
        } else if (c == '-' || is_digit(c)) {
            const std::size_t begin = pos_;
            if (!read_number(*slot)) return false;
            if (is_id) out.id_text.assign(s_, begin, pos_ - begin);
        } else if (!read_literal(*slot)) {
            return false;
        }
        // After a value: close what ends here, up to a comma or the end of the text.
        for (;;) {
            skip_blanks();
            if (open_.empty()) {
                if (pos_ != n_) return false;
                give_long_strings_their_bytes();
                out.value = std::move(root_);
                return true;
            }
            if (pos_ >= n_) return false;
            const bool object = open_.back().object;
            const char d = s_[pos_++];
            if (d == ',') {
                if (object && !read_key()) return false;
                break;
            }
            if (d != (object ? '}' : ']')) return false;
            // The closed container is itself a value just finished in its parent, so the loop goes
            // on: both brackets ending [[1]] are taken here.
            open_.pop_back();
        }
    }
}

}  // namespace

// A failure also drops an id that was read before the fault, so id_text is filled only alongside a
// usable value.
bool read_message(std::string& body, ReadMessage& out) {
    out = ReadMessage();
    Reader reader(body);
    if (reader.read(out)) return true;
    out.value = json(json::value_t::discarded);
    out.id_text.clear();
    return false;
}

}  // namespace nestcheck::lsp
