// The golden cases' file format (tests/golden/README.md): reading a .cases file into
// cases. Shared by the runner and the unit tests that run every case in-process.
#pragma once

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace golden {

// ---------------------------------------------------------------------------
// Case model

struct FileEntry {
    // Checked with is_safe_path before an entry is made, so joining it to the case's directory
    // cannot lead out of that directory.
    std::string name;
    std::string content;
};

// The optional members tell an absent section from an empty one while a case is being read. In a
// case that parse_cases returns, args, expected_stdout and expected_status are set, and the runner
// dereferences them without a test.
struct Case {
    std::string name;
    long line = 0;                               // line of the "=== case:" header
    std::vector<FileEntry> files;                // in the order of their sections
    std::vector<std::string> dirs;
    std::string stdin_data;
    // An empty `args` section gives an empty list, so the program gets no arguments. Without the
    // section, parse_cases fills in the names of the case's files.
    std::optional<std::vector<std::string>> args;
    std::optional<std::string> expected_stdout;
    std::optional<int> expected_status;
};

// Thrown by value from the parsing functions. The line counts from 1 in the .cases file, so the
// runner can print it after the file name.
struct ParseError {
    long line;
    std::string message;
};

// ---------------------------------------------------------------------------
// Showing bytes readably

// Backslash escapes for control characters, backslash and bytes above 127.
inline std::string visible(const std::string& s) {
    std::string out;
    // The unsigned type keeps bytes above 127 in the range 128 to 255. A negative char would be
    // widened to int and printed by %02x as ffffffc3 instead of c3.
    for (unsigned char c : s) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        case '\\': out += "\\\\"; break;
        default:
            // DEL (0x7f) is escaped too. A NUL byte comes out as \x00, since it has no short form
            // here.
            if (c < 0x20 || c >= 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Parsing

inline bool starts_with(const std::string& s, const char* prefix) {
    // A string shorter than the prefix compares unequal, so callers need no length check first.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

inline bool is_blank(const std::string& s) {
    // True for the empty string as well.
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Runs of white space separate words, so blanks at either end and a trailing CR vanish. A blank
// string gives an empty list.
inline std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Splits text into lines, each keeping its "\n"; a last line without one is kept as is.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // The end lies one past the newline, so "a\nb" gives "a\n" and "b", while "a\n" gives one
        // line and no empty one after it. Joining the pieces restores the text.
        std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Returns -1 for anything but a hexadecimal digit, which decode_escapes takes as an error.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escapes of an `escaped` section. first_line is the file line of the
// text's first byte, so that an error names the line holding the bad escape.
inline std::string decode_escapes(const std::string& raw, long first_line) {
    std::string out;
    long line = first_line;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // Only newlines present in the raw text advance the count; a newline made by an escape
        // does not, as it takes no line in the file.
        if (c == '\n') ++line;
        if (c != '\\') {
            out += c;
            continue;
        }
        // This comes before the next byte is read, so that byte exists. args_of passes pieces
        // without their newline, so there the end of the piece stands for the end of the line.
        if (i + 1 >= raw.size() || raw[i + 1] == '\n')
            throw ParseError{line, "backslash at the end of a line in an escaped section"};
        char e = raw[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        // Takes a single digit: \01 gives a NUL byte followed by the character 1.
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            // Each digit has its own bounds check, so \x4 at the end of the text gives hi = 4 and
            // lo = -1 and is reported rather than read past the end.
            int hi = i + 1 < raw.size() ? hex_value(raw[i + 1]) : -1;
            int lo = i + 2 < raw.size() ? hex_value(raw[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                throw ParseError{line, "\\x needs two hexadecimal digits"};
            // For \x41 this is 4 * 16 + 1 = 65, the letter A.
            out += static_cast<char>(hi * 16 + lo);
            // i stands on the x. Two steps bring it to the second digit, and the loop's own
            // increment moves past that.
            i += 2;
            break;
        }
        default:
            throw ParseError{line, "unknown escape \\" + visible(std::string(1, e))};
        }
    }
    return out;
}

// A section as read: its header and its raw content lines.
struct Section {
    // Content starts on the line after this one, hence the line + 1 wherever content is decoded.
    long line = 0;                     // line of the "--- " header
    std::string kind;
    std::string name;                  // for file and dir
    bool noeol = false;
    bool escaped = false;
    std::vector<std::string> lines;    // content lines, each with its "\n"
};

inline Section parse_header(const std::string& text, long line) {
    // Drops the four characters of "--- ", which the caller has already matched.
    std::vector<std::string> words = split_words(text.substr(4));
    if (words.empty()) throw ParseError{line, "section header without a kind"};
    Section s;
    s.line = line;
    s.kind = words[0];
    std::size_t next = 1;
    bool named = s.kind == "file" || s.kind == "dir";
    // `dir` and `status` take no flags; a `dir` takes a name but nothing after it.
    bool flaggable = s.kind == "file" || s.kind == "stdin" || s.kind == "args" || s.kind == "stdout";
    if (!named && !flaggable && s.kind != "status")
        throw ParseError{line, "unknown section kind '" + s.kind + "'"};
    if (named) {
        if (words.size() < 2) throw ParseError{line, "'" + s.kind + "' section needs a name"};
        s.name = words[next++];
    }
    for (; next < words.size(); ++next) {
        const std::string& flag = words[next];
        // Pointing at the member lets one path check and set either flag; a null pointer marks an
        // unknown word. A file name cannot hold blanks, since "--- file a b.c" is read as the file
        // a with the unknown flag b.c.
        bool* target = flag == "noeol" ? &s.noeol : flag == "escaped" ? &s.escaped : nullptr;
        if (!target || !flaggable)
            throw ParseError{line, "unknown flag '" + flag + "' on a '" + s.kind + "' section"};
        if (*target) throw ParseError{line, "flag '" + flag + "' given twice"};
        *target = true;
    }
    return s;
}

// The section's bytes after `noeol` and before `escaped` is applied.
inline std::string raw_content(const Section& s) {
    std::string text;
    for (const std::string& l : s.lines) text += l;
    if (s.noeol) {
        // An empty section has no newline to remove, and neither has a last section whose file
        // ends without one.
        if (text.empty() || text.back() != '\n')
            throw ParseError{s.line, "'noeol' on a section with no final newline"};
        // Removes exactly one newline, so content ending in a blank line still ends in a newline.
        text.pop_back();
    }
    return text;
}

inline std::string content_of(const Section& s) {
    // `noeol` is applied to the raw bytes first, so it takes off the line end in the file and not
    // a newline written as an escape at the end.
    std::string raw = raw_content(s);
    return s.escaped ? decode_escapes(raw, s.line + 1) : raw;
}

// One argument per line; escapes are decoded per argument, so "\n" can sit inside one.
inline std::vector<std::string> args_of(const Section& s) {
    std::vector<std::string> args;
    std::string raw = raw_content(s);
    long line = s.line + 1;
    // Splitting comes before decoding, which keeps a decoded newline from starting a new argument.
    // An empty line gives an empty argument.
    for (std::string piece : split_lines(raw)) {
        // With `noeol` the last piece has no newline left to take off.
        if (!piece.empty() && piece.back() == '\n') piece.pop_back();
        std::string arg = s.escaped ? decode_escapes(piece, line) : piece;
        // Arguments reach the program as C strings, which would end at the NUL.
        if (arg.find('\0') != std::string::npos)
            throw ParseError{line, "an argument cannot hold a NUL byte"};
        args.push_back(arg);
        ++line;
    }
    return args;
}

// A relative path of plain components: no "", ".", ".." and no leading "/".
inline bool is_safe_path(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Whole components are compared, so "..x" passes. "a//b" fails on its empty middle part
        // and "a/" on the empty part after the slash.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Blank, or a comment that starts with '#'.
inline bool is_blank_or_comment(const std::string& s) {
    std::size_t first = s.find_first_not_of(" \t\r\n");
    return first == std::string::npos || s[first] == '#';
}

// The status is the first word; after it only blanks and '#' comments may follow.
inline int parse_status(const Section& s) {
    std::size_t i = 0;
    while (i < s.lines.size() && is_blank(s.lines[i])) ++i;
    if (i == s.lines.size()) throw ParseError{s.line, "'status' section is empty"};
    const std::string& first = s.lines[i];
    std::size_t begin = first.find_first_not_of(" \t");
    std::size_t end = first.find_first_of(" \t\r\n", begin);
    // If nothing follows the word, end is npos and the count becomes very large; substr clips it
    // to the rest of the line.
    std::string w = first.substr(begin, end - begin);
    bool rest_ok = end == std::string::npos || is_blank_or_comment(first.substr(end));
    // The status runs to the next case header, so comments between two cases land here. "0"
    // followed by "# note" passes; "0" followed by "1" does not.
    for (std::size_t k = i + 1; k < s.lines.size(); ++k)
        if (!is_blank_or_comment(s.lines[k])) {
            rest_ok = false;
            break;
        }
    if (!rest_ok)
        throw ParseError{s.line, "text after the status that is not a '#' comment (is a '=== case:' line missing?)"};
    // The length test comes before stoi, so a long run of digits is reported here instead of
    // overflowing. 256 passes the first two tests and fails the last.
    if (w.size() > 3 || w.find_first_not_of("0123456789") != std::string::npos || std::stoi(w) > 255)
        throw ParseError{s.line, "status '" + w + "' is not a number from 0 to 255"};
    return std::stoi(w);
}

// The flag is needed because the values alone cannot show a repeat: stdin_data is empty both
// without the section and after an empty one.
inline void set_once(bool& seen, const Section& s) {
    if (seen) throw ParseError{s.line, "second '" + s.kind + "' section in one case"};
    seen = true;
}

// Folds one complete section into its case.
inline void apply_section(Case& c, const Section& s, std::map<std::string, long>& paths,
                   bool seen[4]) {
    if (s.kind == "file" || s.kind == "dir") {
        if (!is_safe_path(s.name))
            throw ParseError{s.line, "'" + s.name + "' is not a plain relative path"};
        // Files and folders share this map, so a file and a folder of the same name clash. The
        // stored line goes into the message.
        auto [it, added] = paths.emplace(s.name, s.line);
        if (!added)
            throw ParseError{s.line, "'" + s.name + "' already made on line " + std::to_string(it->second)};
        if (s.kind == "dir") {
            // Blank lines are let through, so a `dir` section may be set off from the next header.
            for (const std::string& l : s.lines)
                if (!is_blank(l)) throw ParseError{s.line, "a 'dir' section has no content"};
            c.dirs.push_back(s.name);
        } else {
            c.files.push_back({s.name, content_of(s)});
        }
    } else if (s.kind == "stdin") {
        // The slots of seen are stdin 0, args 1, stdout 2 and status 3.
        set_once(seen[0], s);
        c.stdin_data = content_of(s);
    } else if (s.kind == "args") {
        set_once(seen[1], s);
        c.args = args_of(s);
    } else if (s.kind == "stdout") {
        set_once(seen[2], s);
        c.expected_stdout = content_of(s);
    } else {
        // Only `status` is left here, since parse_header has refused unknown kinds.
        set_once(seen[3], s);
        c.expected_status = parse_status(s);
    }
}

// Reads the cases of one file. Throws ParseError at the first fault.
inline std::vector<Case> parse_cases(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    std::vector<Case> cases;
    std::map<std::string, long> names;
    std::size_t i = 0;
    while (i < lines.size() && !starts_with(lines[i], "=== ")) ++i;   // leading comments
    while (i < lines.size()) {
        long line = static_cast<long>(i) + 1;
        std::string header = lines[i];
        if (!header.empty() && header.back() == '\n') header.pop_back();
        // Sections end at any line that starts with "=== ", so a mistyped case header arrives here
        // and is refused instead of being taken as content.
        if (!starts_with(header, "=== case:"))
            throw ParseError{line, "expected '=== case: NAME'"};
        Case c;
        c.line = line;
        std::vector<std::string> words = split_words(header.substr(9));
        // Words are joined by single blanks, so names that differ only in spacing count as
        // duplicates.
        for (const std::string& w : words) c.name += (c.name.empty() ? "" : " ") + w;
        if (c.name.empty()) throw ParseError{line, "case without a name"};
        auto [it, added] = names.emplace(c.name, line);
        if (!added)
            throw ParseError{line, "case name '" + c.name + "' already used on line " + std::to_string(it->second)};
        ++i;
        for (; i < lines.size() && !starts_with(lines[i], "--- ") && !starts_with(lines[i], "=== "); ++i)
            if (!is_blank(lines[i]))
                throw ParseError{static_cast<long>(i) + 1, "text between the case header and its first section"};

        // Both are new for each case, so different cases may use the same paths and sections.
        std::map<std::string, long> paths;
        bool seen[4] = {false, false, false, false};
        while (i < lines.size() && starts_with(lines[i], "--- ")) {
            // Tested before the next section is read, so whatever follows a `status` section is
            // refused, whatever its kind.
            if (c.expected_status)
                throw ParseError{static_cast<long>(i) + 1, "'status' must be the last section of a case"};
            std::string h = lines[i];
            if (h.back() == '\n') h.pop_back();
            Section s = parse_header(h, static_cast<long>(i) + 1);
            // Leaves i on the next header or at the end. Content that must start with "--- " or
            // "=== " needs an `escaped` section with its first character written as an escape,
            // such as \x2d for the hyphen.
            for (++i; i < lines.size() && !starts_with(lines[i], "--- ") && !starts_with(lines[i], "=== "); ++i)
                s.lines.push_back(lines[i]);
            apply_section(c, s, paths, seen);
        }
        if (!c.expected_stdout) throw ParseError{c.line, "case '" + c.name + "' has no 'stdout' section"};
        if (!c.expected_status) throw ParseError{c.line, "case '" + c.name + "' has no 'status' section"};
        // The default arguments are the file names in section order; folders are not passed.
        if (!c.args) {
            c.args.emplace();
            for (const FileEntry& f : c.files) c.args->push_back(f.name);
        }
        cases.push_back(std::move(c));
    }
    // Reached without a case when the text is empty or has no line starting with "=== ".
    if (cases.empty()) throw ParseError{1, "no case in the file"};
    return cases;
}

}  // namespace golden
