// The one door for diagnostics: decides whether a message may be printed, prints its
// prefix, keeps the per-file message limits and records errors and warnings.
#include "driver/checker.h"

namespace nestcheck {

namespace {

void log_gate(Checker& k, Severity severity, bool notice) {
    if (k.hooks.gate_log) k.hooks.gate_log->push_back(GateEvent{severity, notice, k.out.offset()});
}

void print_notice(Checker& k, Severity severity, const char* text) {
    log_gate(k, severity, true);
    k.out.put(text);
}

}  // namespace

bool report(Checker& k, Severity severity) {
    FileState& fs = k.fs;
    if (fs.line_suppressed) return false;
    if (k.options.verbose != 0) dump_nest(k, NO_PREFIX);

    switch (severity) {
    case SEV_FORCED:
        fs.error_count = 0;
        fs.had_error = true;
        break;
    case SEV_ERROR:
        fs.had_error = true;
        if (fs.error_count < 0) return false;
        if (fs.error_count >= MESSAGE_LIMIT) {
            fs.error_count = -1;
            print_notice(k, severity, "Other error messages being suppressed.\n");
            return false;
        }
        break;
    case SEV_WARNING:
        fs.had_warning = true;
        if (fs.warning_count < 0) return false;
        // A suppressed error count (-1) still takes part in the sum.
        if (fs.error_count + fs.warning_count >= MESSAGE_LIMIT) {
            fs.warning_count = -1;
            print_notice(k, severity, "Further warning messages being suppressed.\n");
            return false;
        }
        break;
    }

    log_gate(k, severity, false);
    if (fs.file_name) {
        k.out.print(*fs.file_name, ": ");
    }
    if (severity == SEV_WARNING) {
        ++fs.warning_count;
    } else {
        k.out.put_char('*');
        ++fs.error_count;
    }
    return true;
}

}  // namespace nestcheck
