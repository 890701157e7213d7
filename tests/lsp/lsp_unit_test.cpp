// The server's parts without a process around them: the framing reader on streams cut
// every way, line ranges in UTF-16, and the server's dropping of stale checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/server.h"
#include "protocol/fix_edit.h"
#include "protocol/json_reader.h"
#include "protocol/message_reader.h"
#include "protocol/positions.h"

namespace nestcheck::lsp {
namespace {

// ---------------------------------------------------------------- framing

std::string framed(const std::string& body) {
    // Content-Length counts the bytes of the body, which is what size() gives, so a UTF-8 body
    // needs no special care. Cases with a wrong header spell it out by hand instead.
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Frames as text: "M:body" for a message, "B:problem" for a bad header. As the server's
// loop does, a body that is not JSON has the reader look for the next message.
std::vector<std::string> frames_of(const std::string& stream, std::size_t chunk, std::size_t max_body,
                                   bool* unfinished = nullptr) {
    // The pieces are fed one after another, and after each one next() is called until it returns
    // false, because one piece can complete several messages. chunk must be above 0, or the loop
    // would not advance.
    MessageReader reader(max_body);
    std::vector<std::string> out;
    Frame frame;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        // The last piece is cut to what is left of the stream, so chunk may be larger than the
        // whole stream.
        reader.feed(stream.data() + i, std::min(chunk, stream.size() - i));
        while (reader.next(frame)) {
            // The frame is copied into out before read_message sees it: that function takes the
            // body by a reference it may write through, and can take over its buffer.
            out.push_back(frame.kind == Frame::MESSAGE ? "M:" + frame.body : "B:" + frame.problem);
            ReadMessage read;
            // With a length of 30 before "{}" and two framed messages, the body is
            // "{}Content-Length: 3\r\n\r\n[1]Cont" (2 + 17 + 4 + 3 + 4 bytes). That is not JSON,
            // so the reader gets the body back and must still yield "[1]" from inside it, then
            // "[2]", whose header starts in the body's last four bytes.
            if (frame.kind == Frame::MESSAGE && !read_message(frame.body, read)) reader.resynchronise(frame.body);
        }
    }
    // Asked after the whole stream has been fed and drained, so the answer describes the end of
    // the input and not a pause between two pieces.
    if (unfinished) *unfinished = reader.unfinished();
    return out;
}

// One raw byte stream and the frames expected from it, in order and in the notation of frames_of.
// unfinished is true where the input ends inside a header or a body.
struct FramingCase {
    const char* name;
    std::string stream;
    std::vector<std::string> frames;
    bool unfinished = false;
};

// Every way a header or a length can be wrong costs the one message, and the next is read.
TEST(MessageReader, StreamsCutAtEveryChunkSize) {
    // 3000 bytes is over the limit of 1000 that the loop below passes to frames_of. The error text
    // names the same limit, so the two numbers have to change together.
    const std::string big(3000, 'x');
    const std::string over_limit = "B:Content-Length is over the limit of 1000 bytes";
    // Most bad headers are followed by a good message, so the case tests the recovery as well as
    // the report. A length too short shows the skipping: 5 bytes of {"a":1} give the body {"a":
    // and the leftover 1} is passed over up to the next header. The twenty-digit length is above
    // the largest 64-bit number and must read as over the limit, not wrap round to a small one.
    const std::vector<FramingCase> cases = {
        {"one message", framed("{}"), {"M:{}"}},
        {"two in a row", framed("[1]") + framed("[2]"), {"M:[1]", "M:[2]"}},
        {"names in any case, Content-Type beside",
         "content-LENGTH: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}", {"M:{}"}},
        {"blanks around the value", "Content-Length:   2  \r\n\r\n{}", {"M:{}"}},
        {"leading zeros", "Content-Length: 0002\r\n\r\n{}", {"M:{}"}},
        {"line ends between messages", "\r\n" + framed("[1]") + "\r\n\r\n" + framed("[2]"), {"M:[1]", "M:[2]"}},
        {"a body that holds a header's end", framed("\"x\r\n\r\ny\""), {"M:\"x\r\n\r\ny\""}},
        {"no Content-Length, then a good one", "Content-Type: x\r\n\r\n" + framed("{}"),
         {"B:no Content-Length header", "M:{}"}},
        {"no Content-Length, with a body", "Content-Type: x\r\n\r\n{\"id\":1}" + framed("{}"),
         {"B:no Content-Length header", "M:{}"}},
        {"not a number", "Content-Length: 12a\r\n\r\n" + framed("{}"), {"B:Content-Length is not a number", "M:{}"}},
        {"negative, without a body", "Content-Length: -1\r\n\r\n" + framed("{}"),
         {"B:Content-Length is not a number", "M:{}"}},
        {"negative, with a body", "Content-Length: -1\r\n\r\n{}" + framed("[1]"),
         {"B:Content-Length is not a number", "M:[1]"}},
        {"a plus sign", "Content-Length: +2\r\n\r\n{}" + framed("[1]"), {"B:Content-Length is not a number", "M:[1]"}},
        {"header lines ended by LF alone", "Content-Length: 2\n\n{}" + framed("[1]"),
         {"B:Content-Length is not a number", "M:[1]"}},
        {"a line without a colon", "Content-Length 2\r\n\r\n" + framed("{}"),
         {"B:header line without a name and a colon", "M:{}"}},
        {"two lengths that differ", "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxy" + framed("{}"),
         {"B:two different Content-Length headers", "M:{}"}},
        {"the next header's name in lower case", "Content-Length: x\r\n\r\n{}content-length: 2\r\n\r\n[]",
         {"B:Content-Length is not a number", "M:[]"}},
        {"a body over the limit, refused before it comes", framed(big) + framed("{}"), {over_limit, "M:{}"}},
        {"a length of 2^31", "Content-Length: 2147483648\r\n\r\n{}" + framed("[1]"), {over_limit, "M:[1]"}},
        {"a length of twenty digits", "Content-Length: 99999999999999999999\r\n\r\n" + framed("[1]"),
         {over_limit, "M:[1]"}},
        {"a header that never ends", std::string(MessageReader::MAX_HEADER + 10, 'h') + "\r\n\r\n" + framed("{}"),
         {"B:header block too long", "M:{}"}},
        {"a header line over the limit, then its own length",
         "X-Junk: " + std::string(70000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}" + framed("[1]"),
         {"B:header block too long", "M:{}", "M:[1]"}},
        {"a length too short", "Content-Length: 5\r\n\r\n{\"a\":1}" + framed("[1]"), {"M:{\"a\":", "M:[1]"}},
        {"a length too long: the next message is found in the body",
         "Content-Length: 30\r\n\r\n{}" + framed("[1]") + framed("[2]"),
         {"M:{}Content-Length: 3\r\n\r\n[1]Cont", "M:[1]", "M:[2]"}},
        {"a length too long by a few bytes: the next name is cut", "Content-Length: 4\r\n\r\n{}" + framed("[1]"),
         {"M:{}Co", "M:[1]"}},
        {"end of input in a header", "Content-Length: 5\r\n", {}, true},
        {"end of input in a body", "Content-Length: 5\r\n\r\nab", {}, true},
        {"end of input after a header, no body", "Content-Length: 5\r\n\r\n", {}, true},
        {"end of input while looking for the next message", "Content-Length: x\r\n\r\nabc", {"B:Content-Length is not a number"}},
        {"only line ends left", framed("[1]") + "\r\n", {"M:[1]"}, false},
    };
    for (const FramingCase& c : cases) {
        // The expected frames do not depend on the cut. Pieces of 1 byte split every name, number
        // and line end, while size() + 1 hands over the whole stream in a single feed.
        for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(64),
                                  std::size_t(4096), c.stream.size() + 1}) {
            bool unfinished = false;
            // The limit of 1000 here is the one named in over_limit.
            std::vector<std::string> got = frames_of(c.stream, chunk, 1000, &unfinished);
            EXPECT_EQ(got, c.frames) << c.name << ", chunks of " << chunk;
            EXPECT_EQ(unfinished, c.unfinished) << c.name << ", chunks of " << chunk;
        }
    }
}

// The body is 5,242,880 bytes, fed in pieces of 65,536, so it spans about 80 feeds. A row of b's
// between brackets is not JSON, so frames_of also hands the whole body to resynchronise, and the
// small message after it must still come out.
TEST(MessageReader, LargeBodyArrivesWhole) {
    std::string body(5 << 20, 'b');
    body.front() = '[';
    body.back() = ']';
    std::vector<std::string> got = frames_of(framed(body) + framed("{}"), 1 << 16, MessageReader::DEFAULT_MAX_BODY);
    // Stops the test here on a wrong count, since the next lines index both elements.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "M:" + body);
    EXPECT_EQ(got[1], "M:{}");
}

// ---------------------------------------------------------------- reading JSON

// The server's reader agrees with a general one on every JSON text, and refuses what it
// refuses; the one exception, lone surrogates, has its own test below.
TEST(ReadMessage, AgreesWithAGeneralReader) {
    const std::string long_text(100000, 'a');
    // No expected values are written down: the general parser supplies them in the loop, so a text
    // added here must be one that it accepts. The long numbers are the largest unsigned and the
    // smallest signed 64-bit integer, then one that fits neither. The repeated keys check that
    // both readers settle on the same value.
    const std::vector<std::string> valid = {
        "{}", "[]", " {\"a\" : [1, -2, 3.5, -0.25e3, 1E+2, 0, true, false, null]}\r\n",
        "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"initialize\",\"params\":{\"capabilities\":{}}}",
        "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\u20ac\\ud83d\\ude00\"",
        "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
        "{\"a\":{\"b\":{\"c\":[[],[{}],[[1]]]}}}",
        "18446744073709551615", "-9223372036854775808", "123456789012345678901234567890",
        "{\"a\":1,\"a\":2}",
        "\xEF\xBB\xBF{\"bom\":1}",
        // Long strings, decoded in place: one, with escapes, two, and in an array that grows after them.
        "{\"text\":\"" + long_text + "\"}",
        "{\"text\":\"" + long_text + "\\n\\t\\u00e9\\\"end\"}",
        "[\"" + long_text + "\",\"" + long_text + "b\"]",
        "[\"" + long_text + "\"," + std::string(200, '1') + "]",
        "[\"" + long_text + "\",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,[\"" + long_text + "\"],{\"k\":\"" + long_text + "\"}]",
        "{\"t\":\"" + long_text + "\",\"t\":\"" + long_text + "x\",\"t\":\"short\"}",
    };
    for (const std::string& text : valid) {
        // read_message may change or take over its argument, so it gets a copy, and text stays
        // whole for the general parser and the failure message.
        std::string body = text;
        ReadMessage read;
        ASSERT_TRUE(read_message(body, read)) << text.substr(0, 80);
        EXPECT_EQ(read.value, nlohmann::json::parse(text)) << text.substr(0, 80);
    }
    // The byte strings near the end are ill-formed UTF-8: a lone 0xff, an overlong form, an
    // encoded surrogate and a three-byte sequence cut after two. The last entry gives its length
    // of 5 because a plain literal would end at the zero byte inside it.
    const std::vector<std::string> invalid = {
        "", " ", "{", "}", "[1,]", "{,}", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{1:2}", "[1 2]", "{}{}", "{} x",
        "01", "1.", ".5", "+1", "-", "1e", "1e+", "--1", "0x10", "NaN", "tru", "nul", "True",
        "\"abc", "\"a\x01\"", "\"\\x\"", "\"\\u12G4\"", "\"\\u12\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
        "\"\xe2\x82\"", "[\"" + long_text, "{\"text\":\"" + long_text + "\\q\"}", std::string("\"a\0b\"", 5),
    };
    for (const std::string& text : invalid) {
        std::string body = text;
        ReadMessage read;
        EXPECT_FALSE(read_message(body, read)) << text.substr(0, 80);
        // A failed read must leave a discarded value, even when part of the text was good, as in
        // "[1,]".
        EXPECT_TRUE(read.value.is_discarded());
        // With exceptions turned off the general parser returns a discarded value instead of
        // throwing. This line guards the list itself: a text that is valid after all fails here.
        EXPECT_TRUE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text.substr(0, 80);
    }
}

// The general parser refuses these texts, so the expected strings are written by hand. fffd is
// U+FFFD in UTF-8.
TEST(ReadMessage, LoneSurrogatesReadAsReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"a\\ud800b\"", "a" + fffd + "b"},
        {"\"\\udc00\"", fffd},
        {"\"\\ud800\"", fffd},
        {"\"\\uD800\\uD800\\uDC00\"", fffd + "\xf0\x90\x80\x80"},
        {"\"\\ud800\\u0041\"", fffd + "A"},
        {"\"\\ud800\\n\"", fffd + "\n"},
        {"\"\\\\ud800\"", "\\ud800"},  // an escaped backslash, no escape
    };
    for (const auto& [text, want] : cases) {
        std::string body = text;
        ReadMessage read;
        ASSERT_TRUE(read_message(body, read)) << text;
        EXPECT_EQ(read.value, want) << text;
    }
    std::string cut = "\"\\ud800\\u12\"";
    ReadMessage read;
    EXPECT_FALSE(read_message(cut, read)) << "a bad escape after a lone surrogate is still bad";
}

// id_text holds the number as it was spelled, which a parsed value would lose: 1.50 would come
// back as 1.5, and a 23-digit id would be rounded. It is empty when the id is a string, or when it
// is not a member of the outermost object. With two ids the last one counts, so a number followed
// by a string leaves it empty.
TEST(ReadMessage, NumberIdKeepsItsText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"id\":18446744073709551616123,\"method\":\"x\"}", "18446744073709551616123"},
        {"{\"id\": 1.50 }", "1.50"},
        {"{\"id\":-0}", "-0"},
        {"{\"id\":1e3}", "1e3"},
        {"{\"id\":1e400}", "1e400"},  // beyond a double, which a general reader refuses
        {"{\"id\":7}", "7"},
        {"{\"id\":\"7\"}", ""},
        {"{\"params\":{\"id\":5}}", ""},
        {"{\"id\":1,\"id\":\"s\"}", ""},
        {"{\"id\":\"s\",\"id\":2}", "2"},
        {"[{\"id\":3}]", ""},
    };
    for (const auto& [text, want] : cases) {
        std::string body = text;
        ReadMessage read;
        ASSERT_TRUE(read_message(body, read)) << text;
        EXPECT_EQ(read.id_text, want) << text;
    }
}

// A document's text can be megabytes long, so the read must reuse the body's memory for it. In the
// body the text starts behind the uri, yet it must end up at the very start of the same buffer.
// After such a read the old contents of body can no longer be relied on.
TEST(ReadMessage, TheLongestStringTakesOverTheBody) {
    std::string text(5 << 20, 'x');
    std::string body = "{\"textDocument\":{\"uri\":\"untitled:a.c\",\"text\":\"" + text + "\"}}";
    // Taken before the read, since body may have given its buffer away afterwards.
    const char* buffer = body.data();
    ReadMessage read;
    ASSERT_TRUE(read_message(body, read));
    // get_ref yields the string inside the JSON value. Fetching it by value would make a copy, and
    // the address comparison below would fail.
    const std::string& got = read.value["textDocument"]["text"].get_ref<const std::string&>();
    EXPECT_EQ(got, text);
    EXPECT_EQ(got.data(), buffer) << "the text was copied";
}

// ---------------------------------------------------------------- positions

struct RangeCase {
    const char* name;
    std::string text;
    std::int64_t line;
    Range want;
};

// Columns are UTF-16 units, not bytes. The four-byte character in "\xf0\x9f\x98\x80 x" counts 2,
// the blank and the x 1 each, so the end is 4. In the ill-formed line, ff, c3, the bracket, the
// cut pair e2 82, the blank and the x count 1 each, which makes 6. A line number outside the text
// is clamped to the first or last line.
TEST(LineRanges, FirstNonBlankToEndInUtf16) {
    const std::vector<RangeCase> cases = {
        {"indented by blanks", "a\n    b;\n", 2, {{1, 4}, {1, 6}}},
        {"a tab is one unit", "\tif (x)\n", 1, {{0, 1}, {0, 7}}},
        {"CR LF: the CR is not in the range", "a\r\n  b\r\nc", 2, {{1, 2}, {1, 3}}},
        {"a lone CR ends a line for the client", "x\ra\n  b", 1, {{0, 0}, {1, 1}}},
        {"the line after a lone CR is counted", "x\ry\n  b", 2, {{2, 2}, {2, 3}}},
        {"two-byte characters are one unit", "\xc3\xa9\xc3\xa9 {\n", 1, {{0, 0}, {0, 4}}},
        {"three-byte characters are one unit", "  \xe2\x82\xac}\n", 1, {{0, 2}, {0, 4}}},
        {"four-byte characters are two units", "\xf0\x9f\x98\x80 x\n", 1, {{0, 0}, {0, 4}}},
        {"ill-formed bytes: one unit for each start of a sequence", "\xff\xc3(\xe2\x82 x", 1, {{0, 0}, {0, 6}}},
        {"an overlong form is ill-formed", "\xc0\xaf;", 1, {{0, 0}, {0, 3}}},
        {"a line of blanks is covered whole", "a\n   \nb", 2, {{1, 0}, {1, 3}}},
        {"an empty line", "a\n\nb", 2, {{1, 0}, {1, 0}}},
        {"the last line without a line end", "a\n  }", 2, {{1, 2}, {1, 3}}},
        {"past the end: the last line", "a\n  }\n", 9, {{2, 0}, {2, 0}}},
        {"line 0: the first line", "  a\n", 0, {{0, 2}, {0, 3}}},
        {"empty text", "", 1, {{0, 0}, {0, 0}}},
    };
    for (const RangeCase& c : cases) {
        std::vector<Range> got = line_ranges(c.text, {c.line});
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].start.line, c.want.start.line) << c.name;
        EXPECT_EQ(got[0].start.character, c.want.start.character) << c.name;
        EXPECT_EQ(got[0].end.line, c.want.end.line) << c.name;
        EXPECT_EQ(got[0].end.character, c.want.end.character) << c.name;
    }
}

TEST(LineRanges, ManyLinesInAnyOrderMatchOneAtATime) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += std::string(i % 7, ' ') + (i % 3 ? "x\xc3\xa9;" : "y") + (i % 5 ? "\n" : "\r\n");
    // Unsorted, with 3 given twice and 250 past the end. The results must come back in this order,
    // one for each entry.
    std::vector<std::int64_t> lines = {150, 3, 3, 1, 200, 77, 250, 42};
    std::vector<Range> together = line_ranges(text, lines);
    ASSERT_EQ(together.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Range alone = line_ranges(text, {lines[i]})[0];
        EXPECT_EQ(together[i].start.line, alone.start.line) << lines[i];
        EXPECT_EQ(together[i].start.character, alone.start.character) << lines[i];
        EXPECT_EQ(together[i].end.character, alone.end.character) << lines[i];
        EXPECT_EQ(together[i].start.line, std::min<std::int64_t>(lines[i], 201) - 1) << lines[i];
    }
}

// ---------------------------------------------------------------- fixes as edits

struct FixCase {
    const char* name;
    std::string text;
    Fix fix;
    std::string want;  // the text with the edit applied
};

// The text with an insertion at a UTF-16 position applied (ASCII text: units are bytes).
std::string applied(const std::string& text, const FixEdit& edit) {
    std::size_t offset = offset_of_line(text, edit.range.start.line + 1) + edit.range.start.character;
    // Nothing is removed and the range's end is ignored, so the result is right only for an empty
    // range, which the test checks before it calls this.
    return text.substr(0, offset) + edit.new_text + text.substr(offset);
}

TEST(FixEdit, TheBraceGoesWhereTheTextSays) {
    using P = Fix::Place;
    // At the end of the code the brace goes behind the last character that is neither blank nor
    // comment, and comment marks inside quotes count as code. As a line of its own it takes the
    // file's kind of line end, and an indentation of 16 comes out as the two tabs of the line
    // below it. If the file lacks a last line end, one is put before the brace.
    const std::vector<FixCase> cases = {
        {"the end of the code", "if (x)\n", {P::AT_CODE_END, '{', 1}, "if (x) {\n"},
        {"trailing blanks stay after it", "if (x)  \t\n", {P::AT_CODE_END, '{', 1}, "if (x) {  \t\n"},
        {"before a line comment", "if (x) // a { b\n", {P::AT_CODE_END, '{', 1}, "if (x) { // a { b\n"},
        {"before a block comment", "if (x) /* } */\n", {P::AT_CODE_END, '{', 1}, "if (x) { /* } */\n"},
        {"after code that follows a comment", "if (/* a */ x)\n", {P::AT_CODE_END, '{', 1}, "if (/* a */ x) {\n"},
        {"a comment open past the line", "if (x) /* a\n b */\n", {P::AT_CODE_END, '{', 1}, "if (x) { /* a\n b */\n"},
        {"comment starts in strings are text", "f(\"//\", '/', \"\\\"/*\")\n", {P::AT_CODE_END, '{', 1},
         "f(\"//\", '/', \"\\\"/*\") {\n"},
        {"the second line, CR LF", "a\r\nif (x)\r\n", {P::AT_CODE_END, '{', 2}, "a\r\nif (x) {\r\n"},
        {"a '{' before the code, a blank after it", "  x = 1; }\n", {P::AT_CODE_START, '{', 1}, "  { x = 1; }\n"},
        {"a '}' before the code too", "\telse\n", {P::AT_CODE_START, '}', 1}, "\t} else\n"},
        {"a line of its own, blanks", "a\n  b\n", {P::AS_LINE, '}', 2, 2, 4}, "a\n    }\n  b\n"},
        {"a line of its own, the line's tabs kept", "a\n\t\tb\n", {P::AS_LINE, '}', 2, 2, 16}, "a\n\t\t}\n\t\tb\n"},
        {"a line of its own, CR LF", "a\r\nb\r\n", {P::AS_LINE, '}', 2, 2, 0}, "a\r\n}\r\nb\r\n"},
        {"the end of the file", "a\n", {P::AT_END, '}', 1, 2, 0}, "a\n}\n"},
        {"the end of a file without a last line end", "{\n  a", {P::AT_END, '}', 2, 0, 0}, "{\n  a\n}\n"},
    };
    for (const FixCase& c : cases) {
        std::optional<FixEdit> edit = fix_edit(c.text, c.fix);
        // edit is dereferenced below, so an empty one has to end the test here.
        ASSERT_TRUE(edit) << c.name;
        // Start and end must coincide: the edit inserts and replaces nothing.
        EXPECT_EQ(edit->range.start.line, edit->range.end.line) << c.name;
        EXPECT_EQ(edit->range.start.character, edit->range.end.character) << c.name;
        EXPECT_EQ(applied(c.text, *edit), c.want) << c.name;
    }
    EXPECT_FALSE(fix_edit("a\n", Fix{})) << "a diagnostic without a fix has no edit";
}

// The quick fix's title says the indentation as the gnu note does: "1 column", not "1 columns".
TEST(FixEdit, TitleSaysTheIndentation) {
    using P = Fix::Place;
    // The title is made from the fix alone, without the document's text. An indentation of 0 reads
    // "not indented" instead of "0 columns".
    EXPECT_EQ(fix_title({P::AT_CODE_END, '{', 6}), "Insert '{' at the end of line 6");
    EXPECT_EQ(fix_title({P::AS_LINE, '}', 13, 13, 0}), "Insert '}' as a line of its own before line 13, not indented");
    EXPECT_EQ(fix_title({P::AS_LINE, '}', 13, 13, 1}), "Insert '}' as a line of its own before line 13, indented 1 column");
    EXPECT_EQ(fix_title({P::AT_END, '}', 2, 0, 4}), "Insert '}' as a line of its own at the end of the file, indented 4 columns");
}

// ---------------------------------------------------------------- stale checks

class Recorder : public Outbox {
public:
    std::vector<nlohmann::json> sent;
    // Parsing lets the tests look into single fields, and it throws on text that is not JSON.
    void send(const std::string& json_text) override { sent.push_back(nlohmann::json::parse(json_text)); }
};

std::string message(const nlohmann::json& m) { return m.dump(); }

// The document has the same uri in all messages here and starts at version 1, so a change has to
// carry a higher version.
nlohmann::json open_message(const std::string& text) {
    return {{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
            {"params", {{"textDocument", {{"uri", "untitled:a.c"}, {"languageId", "c"}, {"version", 1}, {"text", text}}}}}};
}

// The change has a text and no range, which in the protocol replaces the whole document. The extra
// pair of braces around it makes contentChanges an array with one object.
nlohmann::json change_message(const std::string& text, int version) {
    return {{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
            {"params", {{"textDocument", {{"uri", "untitled:a.c"}, {"version", version}}},
                        {"contentChanges", {{{"text", text}}}}}}};
}

// check_next computes a result and publish sends it, as two steps, so a message can arrive in
// between. Here version 2 arrives while the result for version 1 is held: publishing that result
// must send nothing, and the check of version 2 must go out as usual.
TEST(Server, CheckOverTakenByAChangeIsNotPublished) {
    Recorder out;
    Server server({}, out);
    server.handle(message({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", nlohmann::json::object()}}));
    // The answer to initialize is the first message sent, so the counts below start from 1.
    ASSERT_EQ(out.sent.size(), 1u);
    server.handle(message(open_message("int f(void) {\n")));
    std::optional<CheckResult> first = server.check_next();
    ASSERT_TRUE(first);
    server.handle(message(change_message("int f(void) {}\n", 2)));
    server.publish(*first);
    EXPECT_EQ(out.sent.size(), 1u) << "the check of version 1 was published after version 2 arrived";
    std::optional<CheckResult> second = server.check_next();
    ASSERT_TRUE(second);
    // The change left exactly one check to do, and second was that one.
    EXPECT_FALSE(server.check_next());
    server.publish(*second);
    ASSERT_EQ(out.sent.size(), 2u);
    EXPECT_EQ(out.sent[1]["params"]["version"], 2);
    // A clean text is still published, as an empty array, because that is what makes a client drop
    // the diagnostics it showed before.
    EXPECT_EQ(out.sent[1]["params"]["diagnostics"], nlohmann::json::array());
}

// The same gap between check_next and publish, with a close in it. The close itself sends an empty
// list, so a late result would show up as a third message and bring diagnostics back for a
// document that is no longer open.
TEST(Server, CheckOfAClosedDocumentIsNotPublished) {
    Recorder out;
    Server server({}, out);
    server.handle(message({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", nlohmann::json::object()}}));
    server.handle(message(open_message("{\n")));
    std::optional<CheckResult> result = server.check_next();
    ASSERT_TRUE(result);
    server.handle(message({{"jsonrpc", "2.0"}, {"method", "textDocument/didClose"},
                           {"params", {{"textDocument", {{"uri", "untitled:a.c"}}}}}}));
    server.publish(*result);
    ASSERT_EQ(out.sent.size(), 2u);  // the answer to initialize, the empty list of the close
    EXPECT_EQ(out.sent[1]["params"]["diagnostics"], nlohmann::json::array());
    // Closing must not leave a check waiting for the document.
    EXPECT_FALSE(server.check_next());
}

}  // namespace
}  // namespace nestcheck::lsp
