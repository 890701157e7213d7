// --baseline=LOG.sarif: the results of an earlier SARIF log, by their file and fingerprint.
// A report whose fingerprint the log holds for its file is not reported again, so that a
// project that adopts the checker sees only the faults it adds.
#pragma once

#include <string>
#include <unordered_set>

#include "records/fingerprints.h"
#include "nestcheck/nestcheck.h"

namespace nestcheck {

class SarifBaseline : public Baseline {
public:
    // Reads the log; false, with problem set, when it cannot be read or is no SARIF log.
    bool read(Environment& env, const std::string& path, std::string& problem);
    bool holds(const std::string* file_name, std::uint64_t fingerprint) const override;
    std::size_t size() const { return keys_.size(); }

private:
    std::unordered_set<std::string> keys_;  // the file's URI, a line end, the fingerprint
};

}  // namespace nestcheck
