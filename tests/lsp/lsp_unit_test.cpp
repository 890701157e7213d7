// The server's parts without a process around them: the framing reader on streams cut
// every way, line ranges in UTF-16, and the server's dropping of stale checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/message_reader.h"
#include "lsp/positions.h"
#include "lsp/server.h"

namespace nestcheck::lsp {
namespace {

// ---------------------------------------------------------------- framing

std::string framed(const std::string& body) {
    // The length counts bytes of the body alone. The second line end makes the empty line that
    // closes the header block.
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Frames as text: "M:body" for a message, "B:problem" for a bad header.
std::vector<std::string> frames_of(const std::string& stream, std::size_t chunk, std::size_t max_body,
                                   bool* unfinished = nullptr) {
    // One reader serves the whole stream, so it has to carry partial headers and bodies from one
    // feed to the next.
    MessageReader reader(max_body);
    std::vector<std::string> out;
    Frame frame;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        // The last piece is cut to what is left. A chunk of 0 would keep the loop from advancing.
        reader.feed(stream.data() + i, std::min(chunk, stream.size() - i));
        // One piece can complete several frames, so the reader is emptied after each feed.
        while (reader.next(frame))
            out.push_back(frame.kind == Frame::MESSAGE ? "M:" + frame.body : "B:" + frame.problem);
    }
    // Asked only after the last feed, when leftover bytes mean that the input stopped inside a
    // frame.
    if (unfinished) *unfinished = reader.unfinished();
    return out;
}

// A row that leaves out the last member expects the stream to end between messages.
struct FramingCase {
    const char* name;
    std::string stream;
    std::vector<std::string> frames;
    bool unfinished = false;
};

// How a stream is cut must not change its frames. Rows with a bad header or an oversized body go
// on with a good message, which shows that the reader finds the start of the next frame again.
TEST(MessageReader, StreamsCutAtEveryChunkSize) {
    // Longer than the limit of 1000 bytes that this test gives the reader.
    const std::string big(3000, 'x');
    const std::vector<FramingCase> cases = {
        {"one message", framed("{}"), {"M:{}"}},
        {"two in a row", framed("[1]") + framed("[2]"), {"M:[1]", "M:[2]"}},
        {"names in any case, Content-Type beside",
         "content-LENGTH: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}", {"M:{}"}},
        {"blanks around the value", "Content-Length:   2  \r\n\r\n{}", {"M:{}"}},
        {"line ends between messages", "\r\n" + framed("a") + "\r\n\r\n" + framed("b"), {"M:a", "M:b"}},
        {"empty body", framed(""), {"M:"}},
        {"a body that holds a header's end", framed("x\r\n\r\ny"), {"M:x\r\n\r\ny"}},
        {"no Content-Length, then a good one", "Content-Type: x\r\n\r\n" + framed("ok"),
         {"B:no Content-Length header", "M:ok"}},
        {"not a number", "Content-Length: 12a\r\n\r\n" + framed("ok"), {"B:Content-Length is not a number", "M:ok"}},
        {"negative", "Content-Length: -1\r\n\r\n" + framed("ok"), {"B:Content-Length is not a number", "M:ok"}},
        {"a line without a colon", "Content-Length 2\r\n\r\n" + framed("ok"),
         {"B:header line without a name and a colon", "M:ok"}},
        {"two lengths that differ", "Content-Length: 1\r\nContent-Length: 2\r\n\r\n" + framed("ok"),
         {"B:two different Content-Length headers", "M:ok"}},
        {"a body too large is passed over", framed(big) + framed("ok"),
         {"B:message body of 3000 bytes is too large", "M:ok"}},
        {"a header that never ends", std::string(MessageReader::MAX_HEADER + 10, 'h') + "\r\n\r\n" + framed("ok"),
         {"B:header block too long", "M:ok"}},
        {"end of input in a header", "Content-Length: 5\r\n", {}, true},
        {"end of input in a body", "Content-Length: 5\r\n\r\nab", {}, true},
        {"end of input after a header, no body", "Content-Length: 5\r\n\r\n", {}, true},
        {"only line ends left", framed("a") + "\r\n", {"M:a"}, false},
    };
    for (const FramingCase& c : cases) {
        // Chunks of one byte put a cut between any two neighbouring bytes, also inside the line
        // ends that close a header. The last size exceeds the stream, so all of it comes in one
        // feed.
        for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(64),
                                  c.stream.size() + 1}) {
            bool unfinished = false;
            std::vector<std::string> got = frames_of(c.stream, chunk, 1000, &unfinished);
            EXPECT_EQ(got, c.frames) << c.name << ", chunks of " << chunk;
            EXPECT_EQ(unfinished, c.unfinished) << c.name << ", chunks of " << chunk;
        }
    }
}

// The body has 5 * 1048576 = 5242880 bytes and comes in pieces of 65536, so it must be gathered
// over about 80 feeds. The short message behind it shows that the reader stopped at the right
// byte.
TEST(MessageReader, LargeBodyArrivesWhole) {
    std::string body(5 << 20, 'b');
    body.front() = '[';
    body.back() = ']';
    std::vector<std::string> got = frames_of(framed(body) + framed("{}"), 1 << 16, MessageReader::DEFAULT_MAX_BODY);
    // Stops the test before the two elements are read if a frame is missing.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "M:" + body);
    EXPECT_EQ(got[1], "M:{}");
}

// ---------------------------------------------------------------- positions

struct RangeCase {
    const char* name;
    std::string text;
    std::int64_t line;
    Range want;
};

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
        // The element is read next, so a wrong count ends the test here.
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].start.line, c.want.start.line) << c.name;
        EXPECT_EQ(got[0].start.character, c.want.start.character) << c.name;
        EXPECT_EQ(got[0].end.line, c.want.end.line) << c.name;
        EXPECT_EQ(got[0].end.character, c.want.end.character) << c.name;
    }
}

// Guards a lookup that handles many lines in one call: each result must stand at the index of its
// request and equal that of a call for this line alone.
TEST(LineRanges, ManyLinesInAnyOrderMatchOneAtATime) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += std::string(i % 7, ' ') + (i % 3 ? "x\xc3\xa9;" : "y") + (i % 5 ? "\n" : "\r\n");
    // Unsorted, with 3 twice and with 250 past the end.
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

// ---------------------------------------------------------------- stale checks

class Recorder : public Outbox {
public:
    // Kept in the order of sending and already parsed, so tests can look up single fields.
    std::vector<nlohmann::json> sent;
    // The parser throws on malformed JSON, so a badly formed message fails the test.
    void send(const std::string& json_text) override { sent.push_back(nlohmann::json::parse(json_text)); }
};

std::string message(const nlohmann::json& m) { return m.dump(); }

// The fixed URI makes this, the change and the close speak of the same document.
nlohmann::json open_message(const std::string& text) {
    return {{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
            {"params", {{"textDocument", {{"uri", "file:///a.c"}, {"languageId", "c"}, {"version", 1}, {"text", text}}}}}};
}

// A change without a range replaces the whole text, so the test need not work out an edit.
nlohmann::json change_message(const std::string& text, int version) {
    return {{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
            {"params", {{"textDocument", {{"uri", "file:///a.c"}, {"version", version}}},
                        {"contentChanges", {{{"text", text}}}}}}};
}

// check_next hands back a result without sending it, and publish sends it later. That gap lets the
// test slip in a change and show that publish compares the result with the document as it now
// stands.
TEST(Server, CheckOverTakenByAChangeIsNotPublished) {
    Recorder out;
    Server server({}, out);
    server.handle(message({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", nlohmann::json::object()}}));
    // The answer to initialize is the one message so far; the counts below build on it.
    ASSERT_EQ(out.sent.size(), 1u);
    server.handle(message(open_message("int f(void) {\n")));
    std::optional<CheckResult> first = server.check_next();
    // The result is dereferenced below, so an empty one must end the test here.
    ASSERT_TRUE(first);
    server.handle(message(change_message("int f(void) {}\n", 2)));
    server.publish(*first);
    EXPECT_EQ(out.sent.size(), 1u) << "the check of version 1 was published after version 2 arrived";
    std::optional<CheckResult> second = server.check_next();
    ASSERT_TRUE(second);
    // The change left one check waiting, not one for each version.
    EXPECT_FALSE(server.check_next());
    server.publish(*second);
    ASSERT_EQ(out.sent.size(), 2u);
    EXPECT_EQ(out.sent[1]["params"]["version"], 2);
    // An empty list has to be sent, not left out, because it is what clears older diagnostics in
    // the client.
    EXPECT_EQ(out.sent[1]["params"]["diagnostics"], nlohmann::json::array());
}

// The document is closed between the check and its publishing, so the late result must not bring
// diagnostics back for a document that the client has given up.
TEST(Server, CheckOfAClosedDocumentIsNotPublished) {
    Recorder out;
    Server server({}, out);
    server.handle(message({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", nlohmann::json::object()}}));
    server.handle(message(open_message("{\n")));
    std::optional<CheckResult> result = server.check_next();
    ASSERT_TRUE(result);
    server.handle(message({{"jsonrpc", "2.0"}, {"method", "textDocument/didClose"},
                           {"params", {{"textDocument", {{"uri", "file:///a.c"}}}}}}));
    // Adds no message: the count below is already reached by the close.
    server.publish(*result);
    ASSERT_EQ(out.sent.size(), 2u);  // the answer to initialize, the empty list of the close
    EXPECT_EQ(out.sent[1]["params"]["diagnostics"], nlohmann::json::array());
    // Closing leaves no check waiting for the document.
    EXPECT_FALSE(server.check_next());
}

}  // namespace
}  // namespace nestcheck::lsp
