// The little JSON the SARIF log needs, written straight to the output.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "records/output.h"

namespace nestcheck {

// A JSON string, quotes included. Bytes that are not UTF-8 (names may hold any byte)
// become U+FFFD, so that the log stays valid JSON.
void put_json_string(Output& out, const char* text, std::size_t size);
// The same without the quotes, for a string written in pieces.
void put_json_chars(Output& out, const char* text, std::size_t size);
inline void put_json_string(Output& out, const std::string& text) { put_json_string(out, text.data(), text.size()); }
inline void put_json_string(Output& out, const char* text) { put_json_string(out, text, std::strlen(text)); }

// A file name as a URI reference: relative names stay relative (to the working directory),
// absolute ones become file: URIs, their leading slashes taken as one; every byte but the
// unreserved ones and '/' is escaped.
// The result needs no JSON escaping.
void put_uri(Output& out, const std::string& name);
// The same as a string; for standard input (null), STDIN_URI.
std::string uri_of(const std::string& name);
std::string uri_of(const std::string* name);
// Standard input, named as in the gnu format, "<stdin>": code scanning needs a URI.
constexpr const char STDIN_URI[] = "%3Cstdin%3E";

}  // namespace nestcheck
