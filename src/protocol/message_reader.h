// Splits the byte stream from the client into messages: a block of header lines ended by
// an empty line, then a body of exactly Content-Length bytes.
//
// A header that cannot be read is refused, and the stream is searched for the next
// "Content-Length" (in any case) from just after the refused one: so a bad message costs
// one error, however its header or body went wrong, and the messages after it are read.
#pragma once

#include <cstddef>
#include <string>

namespace nestcheck::lsp {

struct Frame {
    enum Kind { MESSAGE, BAD_HEADER };
    Kind kind = MESSAGE;
    std::string body;     // MESSAGE: the body's bytes
    std::string problem;  // BAD_HEADER: what was wrong, for the error response
};

class MessageReader {
public:
    // A longer body is refused as soon as its header is read (and its bytes passed over).
    static constexpr std::size_t DEFAULT_MAX_BODY = std::size_t(1) << 30;
    static constexpr std::size_t MAX_HEADER = 64 * 1024;

    explicit MessageReader(std::size_t max_body = DEFAULT_MAX_BODY) : max_body_(max_body) {}

    void feed(const char* data, std::size_t size);
    // Takes the next complete frame; false when more bytes are needed.
    bool next(Frame& frame);
    // After a body that turned out not to be JSON: its length was likely wrong, so the
    // next message is searched for from the body's second byte on (the body as its
    // reader left it), through the bytes after it.
    void resynchronise(const std::string& body);
    // At end of input: true when bytes of an unfinished message were left over.
    bool unfinished() const;

private:
    enum State { HEADER, BODY, SEARCH };
    bool take_header(Frame& frame);
    bool parse_header(const std::string& block, std::size_t& length, std::string& problem,
                      std::size_t& resume) const;
    bool refuse(Frame& frame, std::size_t resume, std::string problem);
    bool search();
    void append_body(const char* data, std::size_t size);
    void compact();

    std::size_t max_body_;
    State state_ = HEADER;
    std::string buffer_;          // bytes not yet taken, from start_ on
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;     // how far from start_ the header end was looked for
    std::string body_;            // the body being filled in state BODY
    std::size_t body_length_ = 0;
};

}  // namespace nestcheck::lsp
