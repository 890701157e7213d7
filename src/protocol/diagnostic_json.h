// The checker's records as the protocol's Diagnostic objects: the one place where the
// two meet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nestcheck/diagnostics.h"
#include "protocol/positions.h"

namespace nestcheck::lsp {

// The records of one document checked as text, for publishDiagnostics. The end-of-file
// summary is left out (each imbalance it sums up has its own diagnostic where it is);
// the other records that name no line (the notices that further messages are suppressed,
// a string still open at the end) are shown on the first line, so that the user sees
// that more faults are hidden, or where the file as a whole is wrong.
nlohmann::json to_lsp_diagnostics(std::string_view text, const std::string& uri,
                                  const std::vector<Diagnostic>& records);
// Whether to_lsp_diagnostics publishes the record (all but the summary), in the order of
// the records.
bool is_published(const Diagnostic& d);
nlohmann::json range_json(const Range& r);

}  // namespace nestcheck::lsp
