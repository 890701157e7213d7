#include "protocol/message_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace nestcheck::lsp {

namespace {

const char HEADER_END[] = "\r\n\r\n";
constexpr std::size_t HEADER_END_SIZE = 4;
const char LENGTH_NAME[] = "content-length";
constexpr std::size_t LENGTH_NAME_SIZE = sizeof LENGTH_NAME - 1;
// A body is read into a string of at most this much until its bytes show that the length
// was meant: a header alone costs no more.
constexpr std::size_t FIRST_BODY_RESERVE = std::size_t(16) << 20;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool same_name(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Where the first "Content-Length", in any case, starts at or after from; npos for none.
std::size_t find_length_name(const std::string& s, std::size_t from) {
    for (std::size_t i = from; i + LENGTH_NAME_SIZE <= s.size(); ++i) {
        if (lower(s[i]) != 'c') continue;
        std::size_t k = 1;
        while (k < LENGTH_NAME_SIZE && lower(s[i + k]) == LENGTH_NAME[k]) ++k;
        if (k == LENGTH_NAME_SIZE) return i;
    }
    return std::string::npos;
}

}  // namespace

void MessageReader::feed(const char* data, std::size_t size) {
    // A large body goes straight into its own string, so that it is copied once.
    if (state_ == BODY && start_ == buffer_.size()) {
        std::size_t n = std::min(size, body_length_ - body_.size());
        append_body(data, n);
        data += n, size -= n;
        if (size == 0) return;  // the rest, when the body is complete, waits in the buffer
    }
    compact();
    buffer_.append(data, size);
}

void MessageReader::append_body(const char* data, std::size_t size) {
    // Past the first reserve, the whole length at once: doubling would hold the old and
    // the new copy together, three times the body.
    if (body_.size() + size > body_.capacity()) body_.reserve(body_length_);
    body_.append(data, size);
}

void MessageReader::compact() {
    if (start_ > 0 && (start_ == buffer_.size() || start_ >= (1u << 20))) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
}

bool MessageReader::parse_header(const std::string& block, std::size_t& length, std::string& problem,
                                 std::size_t& resume) const {
    bool have_length = false;
    std::size_t pos = 0;
    resume = 1;
    while (pos < block.size()) {
        std::size_t end = block.find("\r\n", pos);
        if (end == std::string::npos) end = block.size();
        const std::size_t line_start = pos;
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
        resume = line_start + colon + 1;  // a search for the next message starts after this one
        if (value.empty() ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            problem = "Content-Length is not a number";
            return false;
        }
        std::size_t digits = value.find_first_not_of('0');
        value.erase(0, digits == std::string::npos ? value.size() - 1 : digits);
        if (value.size() > 19 || std::stoull(value) > max_body_) {
            problem = "Content-Length is over the limit of " + std::to_string(max_body_) + " bytes";
            return false;
        }
        std::size_t n = std::stoull(value);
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

bool MessageReader::refuse(Frame& frame, std::size_t resume, std::string problem) {
    start_ += resume;
    scanned_ = 0;
    state_ = SEARCH;
    frame = Frame{Frame::BAD_HEADER, std::string(), std::move(problem)};
    return true;
}

bool MessageReader::search() {
    std::size_t at = find_length_name(buffer_, start_);
    if (at == std::string::npos) {
        // Keep what could be the start of a name cut off by the end of the bytes.
        if (buffer_.size() - start_ >= LENGTH_NAME_SIZE) start_ = buffer_.size() - (LENGTH_NAME_SIZE - 1);
        compact();
        return false;
    }
    start_ = at;
    state_ = HEADER;
    return true;
}

void MessageReader::resynchronise(const std::string& body) {
    std::size_t from = std::min<std::size_t>(1, body.size());
    std::size_t at = find_length_name(body, from);
    if (at != std::string::npos) from = at;
    else if (body.size() >= LENGTH_NAME_SIZE) from = std::max(from, body.size() - (LENGTH_NAME_SIZE - 1));
    buffer_ = body.substr(from) + buffer_.substr(start_);
    start_ = 0;
    scanned_ = 0;
    state_ = SEARCH;
}

bool MessageReader::take_header(Frame& frame) {
    // Line ends between messages are no header of their own.
    if (scanned_ == 0) {
        while (start_ < buffer_.size() && (buffer_[start_] == '\r' || buffer_[start_] == '\n')) ++start_;
        if (start_ == buffer_.size()) return false;
    }
    std::size_t from = start_ + (scanned_ >= HEADER_END_SIZE ? scanned_ - (HEADER_END_SIZE - 1) : 0);
    std::size_t end = buffer_.find(HEADER_END, from, HEADER_END_SIZE);
    if (end == std::string::npos) {
        scanned_ = buffer_.size() - start_;
        // Decided as soon as the block is known to be longer, the same however the bytes were cut.
        if (scanned_ > MAX_HEADER + HEADER_END_SIZE - 1) return refuse(frame, 1, "header block too long");
        return false;
    }
    if (end - start_ > MAX_HEADER) return refuse(frame, 1, "header block too long");
    std::size_t length = 0, resume = 1;
    std::string problem;
    if (!parse_header(buffer_.substr(start_, end - start_), length, problem, resume))
        return refuse(frame, resume, std::move(problem));
    start_ = end + HEADER_END_SIZE;
    scanned_ = 0;
    state_ = BODY;
    body_length_ = length;
    body_.clear();
    body_.reserve(std::min(length, FIRST_BODY_RESERVE));
    return false;
}

bool MessageReader::next(Frame& frame) {
    for (;;) {
        if (state_ == SEARCH) {
            if (!search()) return false;
            continue;
        }
        if (state_ == HEADER) {
            if (start_ == buffer_.size()) return false;
            if (take_header(frame)) return true;
            if (state_ == HEADER) return false;  // needs more bytes
            continue;
        }
        std::size_t n = std::min(buffer_.size() - start_, body_length_ - body_.size());
        append_body(buffer_.data() + start_, n);
        start_ += n;
        compact();
        if (body_.size() < body_length_) return false;
        frame.kind = Frame::MESSAGE;
        frame.body = std::move(body_);
        frame.problem.clear();
        body_ = std::string();
        state_ = HEADER;
        return true;
    }
}

bool MessageReader::unfinished() const {
    if (state_ == BODY) return true;
    if (state_ == SEARCH) return false;  // the message cut off was answered already
    // Blank lines between messages are not a message.
    return buffer_.find_first_not_of("\r\n", start_) != std::string::npos;
}

}  // namespace nestcheck::lsp
