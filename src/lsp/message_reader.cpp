/*
 * Cuts a byte stream that arrives in chunks of any size into messages framed by a Content-Length
 * header. feed takes the bytes in; next is then called until it returns false, and hands out a
 * message or a BAD_HEADER frame each time it returns true. state_ says whether a header or a body
 * is being read or passed over. start_ marks the first unread byte of buffer_, and scanned_ counts
 * the bytes from there already searched for the header's end.
 */
#include "lsp/message_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace nestcheck::lsp {

namespace {

const char HEADER_END[] = "\r\n\r\n";
// The array also holds a closing NUL, so its sizeof would be 5; the search needs the four bytes
// alone.
constexpr std::size_t HEADER_END_SIZE = 4;

bool same_name(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

void MessageReader::feed(const char* data, std::size_t size) {
    // A large body goes straight into its own string, so that it is copied once.
    while (size > 0 && (state_ == BODY || state_ == SKIP_BODY) && start_ == buffer_.size()) {
        if (state_ == BODY) {
            std::size_t n = std::min(size, body_length_ - body_.size());
            body_.append(data, n);
            data += n, size -= n;
            // Here the chunk is used up; a body still short of its length took all of it.
            if (body_.size() < body_length_) return;
        } else {
            std::size_t n = std::min(size, skip_left_);
            skip_left_ -= n;
            data += n, size -= n;
            if (skip_left_ > 0) return;
        }
        break;  // the frame is complete: next() hands it out, the rest waits in the buffer
    }
    compact();
    buffer_.append(data, size);
}

void MessageReader::compact() {
    // Erasing moves the bytes that remain, so it waits until none remain or 1 MiB (1 << 20 bytes)
    // has been read; otherwise a buffer full of small messages would be shifted once for each.
    // scanned_ counts from start_ and stays right.
    if (start_ > 0 && (start_ == buffer_.size() || start_ >= (1u << 20))) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
}

bool MessageReader::parse_header(const std::string& block, std::size_t& length, std::string& problem) const {
    bool have_length = false;
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find("\r\n", pos);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(pos, end - pos);
        pos = end + 2;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            problem = "header line without a name and a colon";
            return false;
        }
        std::string name = trimmed(line.substr(0, colon));
        std::string value = trimmed(line.substr(colon + 1));
        if (!same_name(name, "Content-Length")) continue;  // Content-Type and the like
        // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so stoull cannot
        // throw; twenty digits might not fit.
        if (value.empty() || value.size() > 19 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            problem = "Content-Length is not a number";
            return false;
        }
        std::size_t n = std::stoull(value);
        // A repeated header with the same value is accepted; with two values the end of the body
        // would be ambiguous.
        if (have_length && n != length) {
            problem = "two different Content-Length headers";
            return false;
        }
        have_length = true;
        length = n;
    }
    if (!have_length) {
        problem = "no Content-Length header";
        return false;
    }
    return true;
}

bool MessageReader::take_header(Frame& frame) {
    // Line ends between messages are no header of their own.
    if (state_ == HEADER && scanned_ == 0) {
        while (start_ < buffer_.size() && (buffer_[start_] == '\r' || buffer_[start_] == '\n')) ++start_;
        if (start_ == buffer_.size()) return false;
    }
    // The header's end may be split between chunks, so the search steps back three bytes: with 10
    // bytes scanned it resumes at offset 7. This keeps a header that comes byte by byte from being
    // searched from its start each time.
    std::size_t from = start_ + (scanned_ >= HEADER_END_SIZE ? scanned_ - (HEADER_END_SIZE - 1) : 0);
    std::size_t end = buffer_.find(HEADER_END, from, HEADER_END_SIZE);
    if (end == std::string::npos) {
        scanned_ = buffer_.size() - start_;
        if (state_ == HEADER && scanned_ > MAX_HEADER) {
            // Pass over what is there until a header's end shows where the next message starts.
            state_ = SKIP_HEADER;
            frame = Frame{Frame::BAD_HEADER, std::string(), "header block too long"};
            return true;
        }
        // The last three bytes are kept, as they may begin the header's end; the rest is dropped
        // so that an endless header does not pile up in the buffer.
        if (state_ == SKIP_HEADER && scanned_ > HEADER_END_SIZE) {
            start_ = buffer_.size() - (HEADER_END_SIZE - 1);
            scanned_ = HEADER_END_SIZE - 1;
            compact();
        }
        return false;
    }
    const bool too_long = end - start_ > MAX_HEADER;
    std::string block = too_long ? std::string() : buffer_.substr(start_, end - start_);
    start_ = end + HEADER_END_SIZE;
    scanned_ = 0;
    // The error was handed out when the skipping began, so this end only marks where the next
    // message starts.
    if (state_ == SKIP_HEADER) {
        state_ = HEADER;
        return false;
    }
    if (too_long) {  // the same answer however the bytes were cut
        frame = Frame{Frame::BAD_HEADER, std::string(), "header block too long"};
        return true;
    }
    std::size_t length = 0;
    std::string problem;
    if (!parse_header(block, length, problem)) {
        frame = Frame{Frame::BAD_HEADER, std::string(), problem};
        return true;
    }
    // The body is passed over rather than refused at once, so that reading resumes at the next
    // header; next() reports the problem when the last byte has gone by.
    if (length > max_body_) {
        state_ = SKIP_BODY;
        skip_left_ = length;
        skip_problem_ = "message body of " + std::to_string(length) + " bytes is too large";
    } else {
        state_ = BODY;
        body_length_ = length;
        body_.clear();
        // A length is only a claim until the bytes come: reserve no more than a common body.
        body_.reserve(std::min<std::size_t>(length, 16u << 20));
    }
    return false;
}

bool MessageReader::next(Frame& frame) {
    for (;;) {
        if (state_ == HEADER || state_ == SKIP_HEADER) {
            if (start_ == buffer_.size()) return false;
            std::size_t before = start_;
            State was = state_;
            if (take_header(frame)) return true;
            // take_header returns false both when it lacks bytes and when it has moved on, say to
            // a body. An unchanged state_ and start_ mean the first; going round again would then
            // loop forever.
            if (state_ == was && start_ == before) return false;  // needs more bytes
            continue;
        }
        std::size_t available = buffer_.size() - start_;
        if (state_ == BODY) {
            std::size_t n = std::min(available, body_length_ - body_.size());
            body_.append(buffer_, start_, n);
            start_ += n;
            if (body_.size() < body_length_) {
                compact();
                return false;
            }
            frame.kind = Frame::MESSAGE;
            frame.body = std::move(body_);
            frame.problem.clear();
            // A moved-from string has an unspecified value, so a fresh one takes its place.
            body_ = std::string();
            state_ = HEADER;
            compact();
            return true;
        }
        std::size_t n = std::min(available, skip_left_);
        start_ += n;
        skip_left_ -= n;
        compact();
        if (skip_left_ > 0) return false;
        state_ = HEADER;
        frame = Frame{Frame::BAD_HEADER, std::string(), skip_problem_};
        return true;
    }
}

// Meant to be asked once next() has returned false: a complete message not yet taken out counts as
// unfinished too. A header whose body has not begun also counts, even though the buffer is empty.
bool MessageReader::unfinished() const {
    if (state_ == BODY || state_ == SKIP_BODY) return true;
    // Blank lines between messages are not a message.
    return buffer_.find_first_not_of("\r\n", start_) != std::string::npos;
}

}  // namespace nestcheck::lsp
