// The one door for diagnostics: decides whether a message may be printed, keeps the
// per-file message limits, records errors and warnings, and hands each message as a
// record to the run's renderer.
#include "context/checker.h"

namespace nestcheck {

namespace {

void log_gate(Checker& k, Severity severity, bool notice) {
    if (k.hooks.gate_log) k.hooks.gate_log->push_back(GateEvent{severity, notice, k.out.offset()});
}

void notice(Checker& k, Severity severity, Rule rule, const char* text) {
    log_gate(k, severity, true);
    ++k.counts.printed[rule];
    Record& r = k.record;
    r.start(rule, LEVEL_NOTE, 0);
    emit(k, r, text);
}

}  // namespace

void Record::add(Num value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    // The magnitude as unsigned, so that the most negative value does not overflow.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    add(p, static_cast<std::size_t>(end - p));
}

namespace {

// Why the gate answered no.
enum class Refusal { NONE, LINE, OFF, HELD_BACK };

bool limit_reached(const Checker& k, Num printed) {
    return k.options.message_limit != 0 && printed >= k.options.message_limit;
}

Record* decide(Checker& k, Severity severity, Rule rule, Num line, Refusal& why) {
    FileState& fs = k.fs;
    why = Refusal::LINE;
    if (fs.line_suppressed) return nullptr;
    // A rule switched off makes no report: nothing listed, counted or printed.
    if (k.options.rules_off & rule_bit(rule)) {
        ++k.counts.off[rule];
        why = Refusal::OFF;
        return nullptr;
    }
    if (k.options.verbose != 0) dump_nest(k, NO_PREFIX);

    why = Refusal::HELD_BACK;
    switch (severity) {
    case SEV_FORCED:
        fs.error_count = 0;
        fs.had_error = true;
        break;
    case SEV_ERROR:
        fs.had_error = true;
        if (fs.error_count < 0) {
            ++k.counts.held_back[rule];
            return nullptr;
        }
        if (limit_reached(k, fs.error_count)) {
            ++k.counts.held_back[rule];
            fs.error_count = -1;
            notice(k, severity, RULE_ERRORS_SUPPRESSED, "Other error messages being suppressed.");
            return nullptr;
        }
        break;
    case SEV_WARNING:
        fs.had_warning = true;
        if (fs.warning_count < 0) {
            ++k.counts.held_back[rule];
            return nullptr;
        }
        // A suppressed error count (-1) still takes part in the sum.
        if (limit_reached(k, fs.error_count + fs.warning_count)) {
            ++k.counts.held_back[rule];
            fs.warning_count = -1;
            notice(k, severity, RULE_WARNINGS_SUPPRESSED, "Further warning messages being suppressed.");
            return nullptr;
        }
        break;
    }

    why = Refusal::NONE;
    log_gate(k, severity, false);
    ++k.counts.printed[rule];
    if (severity == SEV_WARNING) ++fs.warning_count;
    else ++fs.error_count;
    Record& r = k.record;
    r.start(rule, severity == SEV_WARNING ? LEVEL_WARNING : LEVEL_ERROR, line);
    return &r;
}

}  // namespace

Record* report(Checker& k, Severity severity, Rule rule, Num line) {
    Refusal why;
    return decide(k, severity, rule, line, why);
}

Record& report_anyway(Checker& k, Rule rule, Num line) {
    Refusal why;
    if (Record* r = decide(k, SEV_FORCED, rule, line, why)) return *r;
    Record& r = k.record;
    r.start(rule, LEVEL_ERROR, line);
    // Printed without the prefix where the line's suppression refused it; not at all where
    // the rule is off.
    if (why == Refusal::OFF) {
        r.silent = true;
    } else {
        r.prefixed = false;
        ++k.counts.printed[rule];
    }
    return r;
}

void render(Checker& k, Record& r) {
    r.end_part();
    if (r.silent) return;
    k.renderer->record(k.out, k.file, r);
}

}  // namespace nestcheck
