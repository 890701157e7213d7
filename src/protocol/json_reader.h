// Reads a message body as JSON, in the ways the protocol's clients need beyond what a
// general reader does:
//  - the text of the request's id is kept as sent when it is a number, so that an id of
//    any size or form is echoed exactly;
//  - a lone surrogate escape (\ud800 without its pair), which clients written in
//    languages with UTF-16 strings send, reads as U+FFFD instead of refusing the message;
//  - strings are decoded where they stand in the body, and the longest one takes over
//    the body's buffer, so that a document's text costs no second copy of itself.
// Everything else is strict JSON (RFC 8259): UTF-8 only, no trailing text.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace nestcheck::lsp {

struct ReadMessage {
    nlohmann::json value;
    std::string id_text;  // the top-level "id" member's number as sent; empty otherwise
};

// False when the body is not JSON. Either way the body's bytes are used up: on success
// it may be left empty (its buffer is now a string of the value), on failure its strings
// up to the fault are decoded in place.
bool read_message(std::string& body, ReadMessage& out);

}  // namespace nestcheck::lsp
