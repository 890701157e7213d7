// Fuzzer of the language server's input side: the fuzzer's bytes are what a client sent.
// A failed property prints what differs and aborts, so that libFuzzer saves the input.
//
//  1. Framing does not depend on how the bytes arrive: the stream fed in irregular
//     chunks gives the frames it gives in one piece (a body that is not JSON has the
//     reader look for the next message, as in the server's loop).
//  2. Every frame gets a well-formed answer or none: each message the server sends is a
//     JSON-RPC 2.0 object, a response (with an id, and a result or an error with a known
//     code) or a publishDiagnostics notification; nothing throws, nothing crashes.
//  3. Published ranges lie in their document: start before end, on a line of the text as
//     the client counts lines, at a column within that line's UTF-16 length.
//  4. The bytes as a text: every line's range lies in it by the same measure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/server.h"
#include "protocol/json_reader.h"
#include "protocol/message_reader.h"
#include "protocol/positions.h"

namespace {

using nlohmann::json;
using namespace nestcheck::lsp;

[[noreturn]] void fail(const char* property, const std::string& detail) {
    std::fprintf(stderr, "property failed: %s\n%s\n", property, detail.substr(0, 4000).c_str());
    std::abort();
}

std::vector<std::string> frames_of(const std::uint8_t* data, std::size_t size, bool chunked) {
    MessageReader reader(4096);  // small, so that a body too large is passed over too
    std::vector<std::string> out;
    Frame frame;
    std::size_t i = 0, step = 1;
    while (i < size) {
        std::size_t n = chunked ? std::min(size - i, step) : size;
        reader.feed(reinterpret_cast<const char*>(data) + i, n);
        i += n;
        step = step * 7 % 61 + 1;
        while (reader.next(frame)) {
            out.push_back((frame.kind == Frame::MESSAGE ? "M" : "B") + frame.body + frame.problem);
            ReadMessage read;
            if (frame.kind == Frame::MESSAGE && !read_message(frame.body, read)) reader.resynchronise(frame.body);
        }
    }
    return out;
}

// Lines as the client counts them (LF, CR LF, lone CR) with their UTF-16 lengths.
std::vector<std::int64_t> client_line_lengths(const std::string& text) {
    std::vector<std::int64_t> lengths;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            lengths.push_back(utf16_length(std::string_view(text).substr(start, i - start)));
            if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    return lengths;
}

void check_range(const json& range, const std::vector<std::int64_t>& lengths, const std::string& where) {
    auto line = [&](const char* end) { return range.at(end).at("line").get<std::int64_t>(); };
    auto column = [&](const char* end) { return range.at(end).at("character").get<std::int64_t>(); };
    for (const char* end : {"start", "end"}) {
        if (line(end) < 0 || line(end) >= static_cast<std::int64_t>(lengths.size()))
            fail("ranges lie in their document: line", where + ": " + range.dump());
        if (column(end) < 0 || column(end) > lengths[static_cast<std::size_t>(line(end))])
            fail("ranges lie in their document: column", where + ": " + range.dump());
    }
    if (line("start") > line("end") || (line("start") == line("end") && column("start") > column("end")))
        fail("ranges lie in their document: start before end", where + ": " + range.dump());
}

class CheckingOutbox : public Outbox {
public:
    std::map<std::string, std::string>* texts = nullptr;
    bool initialized = false;  // seen from the answers: initialize's has capabilities,
    bool shut_down = false;    // shutdown's is the only null result
    void send(const std::string& text) override {
        // Read as the server reads a client's message: an id is echoed as sent, and a
        // number of any size is JSON even where a double cannot hold it.
        std::string body = text;
        ReadMessage read;
        if (!read_message(body, read)) fail("well-formed answers: a JSON-RPC 2.0 object", text);
        json m = std::move(read.value);
        if (!m.is_object() || m.value("jsonrpc", "") != "2.0")
            fail("well-formed answers: a JSON-RPC 2.0 object", text);
        if (m.contains("id")) {
            if (m.contains("result") == m.contains("error")) fail("well-formed answers: result or error", text);
            if (m.contains("result") && m["result"].is_object() && m["result"].contains("capabilities")) initialized = true;
            if (m.contains("result") && m["result"].is_null()) shut_down = true;
            if (m.contains("error")) {
                int code = m["error"].at("code").get<int>();
                if (code != PARSE_ERROR && code != INVALID_REQUEST && code != METHOD_NOT_FOUND &&
                    code != INVALID_PARAMS && code != SERVER_NOT_INITIALIZED && code != INTERNAL_ERROR)
                    fail("well-formed answers: a known error code", text);
            }
            return;
        }
        if (m.value("method", "") != "textDocument/publishDiagnostics")
            fail("well-formed answers: only publishDiagnostics is sent unasked", text);
        const json& params = m.at("params");
        auto it = texts->find(params.at("uri").get<std::string>());
        if (it == texts->end()) return;  // the list of a closed document is empty
        std::vector<std::int64_t> lengths = client_line_lengths(it->second);
        for (const json& d : params.at("diagnostics")) {
            check_range(d.at("range"), lengths, "diagnostic");
            if (d.contains("relatedInformation"))
                for (const json& r : d["relatedInformation"]) check_range(r.at("location").at("range"), lengths, "related");
        }
    }
};

// The texts the server holds, as the messages set them (followed beside the server, so
// that a publication can be checked against the text it is about).
void follow_texts(const std::string& body, const CheckingOutbox& out, std::map<std::string, std::string>& texts) {
    if (!out.initialized || out.shut_down) return;  // the server takes no text then
    std::string bytes = body;
    ReadMessage read;
    read_message(bytes, read);  // as the server reads it (lone surrogates and all)
    json& m = read.value;
    if (m.is_discarded() || !m.is_object() || m.contains("id") || m.value("jsonrpc", json()) != "2.0" ||
        !m.contains("params") || !m["params"].is_object())
        return;
    const json& p = m["params"];
    const std::string method = m.value("method", "");
    json doc = p.value("textDocument", json());
    if (!doc.is_object() || !doc.contains("uri") || !doc["uri"].is_string()) return;
    const std::string uri = doc["uri"];
    if (method == "textDocument/didOpen" && doc.contains("text") && doc["text"].is_string()) texts[uri] = doc["text"];
    if (method == "textDocument/didChange" && p.contains("contentChanges") && p["contentChanges"].is_array() &&
        !p["contentChanges"].empty()) {
        const json& last = p["contentChanges"].back();
        if (last.is_object() && !last.contains("range") && last.contains("text") && last["text"].is_string())
            texts[uri] = last["text"];
    }
    if (method == "textDocument/didSave" && p.contains("text") && p["text"].is_string() && texts.count(uri))
        texts[uri] = p["text"];
    if (method == "textDocument/didClose") texts.erase(uri);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> whole = frames_of(data, size, false);
    if (frames_of(data, size, true) != whole) fail("framing does not depend on the chunks", std::to_string(size) + " bytes");

    std::map<std::string, std::string> texts;
    CheckingOutbox out;
    out.texts = &texts;
    Server server({}, out);
    for (const std::string& f : whole) {
        if (f[0] == 'M') {
            std::string body = f.substr(1);
            std::string taken = body;  // the server uses up the bytes it is given
            server.handle(taken);
            follow_texts(body, out, texts);
        } else {
            server.handle_bad_header(f.substr(1));
        }
        while (auto result = server.check_next()) server.publish(*result);
        if (server.exit_requested()) break;
    }

    // The bytes as a document.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::int64_t> lengths = client_line_lengths(text);
    std::vector<std::int64_t> lines;
    for (std::int64_t l = 0; l <= 40; ++l) lines.push_back(l);
    lines.push_back(1 << 20);
    for (const Range& r : line_ranges(text, lines)) {
        json range = {{"start", {{"line", r.start.line}, {"character", r.start.character}}},
                      {"end", {{"line", r.end.line}, {"character", r.end.character}}}};
        check_range(range, lengths, "line of the fuzzer's bytes");
    }
    return 0;
}
