// The one door for diagnostics: decides whether a message may be printed, keeps the
// per-file message limits, records errors and warnings, and hands each message as a
// record to the run's renderer.
#include "context/checker.h"

#include <cstring>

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

Num spot_column(const Checker& k, Rule rule, Num line) {
    const char* about = rule_character(rule);
    int byte = 0;
    std::int64_t chars = 0;
    if (!about || k.spot.line != line || !k.rd.columns || !spot_chars(k.rd, byte, chars) || byte == 0 ||
        !std::strchr(about, byte))
        return 0;
    // Under --modern an assignment is judged where its condition ends, long after its '=':
    // a spot on its line then is another character (an operator the fast path left noted).
    if (rule == RULE_ASSIGNMENT_IN_CONDITION && k.options.modern) return 0;
    // A comment's opener or close is marked at its second byte.
    const Num back = rule == RULE_NESTED_COMMENT || rule == RULE_COMMENT_CLOSE_INDENT ? 1 : 0;
    return chars >= back ? chars - back + 1 : 0;
}

namespace {

// Why the gate answered no.
enum class Refusal { NONE, LINE, OFF, SUPPRESSED, HELD_BACK };

// The column of the character the record is about, where the spot is that character.
void place_column(const Checker& k, Record& r) {
    if (const Num column = spot_column(k, r.rule, r.line)) r.column = column;
}

// With fingerprints to give or a baseline to compare with, every report waits, to be given
// its fingerprint with others in a batch (the lines' text read again) or at the file's end.
bool holds_to_the_end(const Checker& k) { return k.options.fingerprints || k.options.baseline; }

// Reports held for their fingerprints are decided when this many wait.
constexpr std::size_t FINGERPRINT_BATCH = 256;

bool limit_reached(const Checker& k, Num printed) {
    return k.options.message_limit != 0 && printed >= k.options.message_limit;
}

// The -v listing a held report would have had when it was made.
void list_as_held(Checker& k, const HeldReport& h) {
    NestStack now = k.nest;
    k.nest.depth = static_cast<int>(h.listing.size());
    std::copy(h.listing.begin(), h.listing.end(), k.nest.entries + 1);
    dump_nest(k, NO_PREFIX);
    k.nest = now;
}

// Past the line's suppression, the rule switches and the suppression comments: the -v
// listing (a held report's own), then the counters. False when the limit (or -q) holds
// the report back.
[[gnu::always_inline]] inline bool admit(Checker& k, Severity severity, Rule rule, const HeldReport* held) {
    FileState& fs = k.fs;
    if (k.options.verbose != 0) {
        if (held) list_as_held(k, *held);
        else dump_nest(k, NO_PREFIX);
    }
    switch (severity) {
    case SEV_FORCED:
        fs.error_count = 0;
        fs.had_error = true;
        break;
    case SEV_ERROR:
        fs.had_error = true;
        if (fs.error_count < 0) {
            ++k.counts.held_back[rule];
            return false;
        }
        if (limit_reached(k, fs.error_count)) {
            ++k.counts.held_back[rule];
            fs.error_count = -1;
            notice(k, severity, RULE_ERRORS_SUPPRESSED, "Other error messages being suppressed.");
            return false;
        }
        break;
    case SEV_WARNING:
        fs.had_warning = true;
        if (fs.warning_count < 0) {
            ++k.counts.held_back[rule];
            return false;
        }
        // A suppressed error count (-1) still takes part in the sum.
        if (limit_reached(k, fs.error_count + fs.warning_count)) {
            ++k.counts.held_back[rule];
            fs.warning_count = -1;
            notice(k, severity, RULE_WARNINGS_SUPPRESSED, "Further warning messages being suppressed.");
            return false;
        }
        break;
    }
    log_gate(k, severity, false);
    ++k.counts.printed[rule];
    if (severity == SEV_WARNING) ++fs.warning_count;
    else ++fs.error_count;
    return true;
}

RecordLevel level_of(Severity severity) { return severity == SEV_WARNING ? LEVEL_WARNING : LEVEL_ERROR; }

// Whether a comment still to be read may suppress a report on this line: its line end is
// not read yet, and the rest of the line holds the words that begin a suppression (or it
// runs past the block, which does not show). The rules run with the reader where the
// check stands: the fast twins move it there before they hand a byte to a rule.
bool may_be_suppressed_later(const Checker& k, Num line) {
    if (line == 0 || line < k.fs.cur_line || k.rd.ended) return false;
    if (line > k.fs.cur_line || !k.rd.pos) return true;
    const Reader& r = k.rd;
    const void* end = std::memchr(r.pos, '\n', static_cast<std::size_t>(r.end - r.pos));
    if (!end) return true;
    return holds_suppression_words(r.pos, static_cast<const unsigned char*>(end));
}

// Keeps the report until the end of its line is read; its record, to fill, waits with it.
Record* hold(Checker& k, Severity severity, Rule rule, Num line) {
    k.held.emplace_back();
    HeldReport& h = k.held.back();
    h.severity = severity;
    if (k.options.verbose != 0) h.listing.assign(k.nest.entries + 1, k.nest.entries + k.nest.depth + 1);
    Record& r = h.record;
    r.start(rule, level_of(severity), line);
    place_column(k, r);
    r.held = true;
    return &r;
}

// Under --modern, before the line's suppression and the switches: the reports held
// before this one go first, those whose lines are read. Out of line, so that the default
// profile's gate stays as it was.
[[gnu::noinline]] void settle_before(Checker& k) {
    if (!k.held.empty()) settle_reports(k);
}

// Under --modern, past the line's suppression and the switches: whether a suppression
// comment suppresses the report (then it is never seen: nothing listed, counted or
// printed), or may still do so (then it waits). Null when neither.
[[gnu::noinline]] Record* suppress_or_hold(Checker& k, Severity severity, Rule rule, Num line, Refusal& why) {
    if (k.suppressions.covers(rule, line)) {
        ++k.counts.suppressed[rule];
        why = Refusal::SUPPRESSED;
        return &k.record;  // not to be filled: why says so
    }
    // In a file's leading text an ignore-file may still come, which covers every report.
    if (!k.held.empty() || holds_to_the_end(k) || may_be_suppressed_later(k, line) || in_leading_text(k.rd))
        return hold(k, severity, rule, line);
    return nullptr;
}

Record* decide(Checker& k, Severity severity, Rule rule, Num line, Refusal& why) {
    const bool waits = k.options.modern || holds_to_the_end(k);
    if (waits) settle_before(k);
    why = Refusal::LINE;
    if (k.fs.line_suppressed) return nullptr;
    // A rule switched off makes no report: nothing listed, counted or printed.
    if (k.options.rules_off & rule_bit(rule)) {
        ++k.counts.off[rule];
        why = Refusal::OFF;
        return nullptr;
    }
    if (waits) {
        if (Record* r = suppress_or_hold(k, severity, rule, line, why)) return why == Refusal::SUPPRESSED ? nullptr : r;
    }
    why = Refusal::HELD_BACK;
    if (!admit(k, severity, rule, nullptr)) return nullptr;
    why = Refusal::NONE;
    Record& r = k.record;
    r.start(rule, level_of(severity), line);
    place_column(k, r);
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
    // the rule is off or a comment suppresses it.
    if (why == Refusal::OFF || why == Refusal::SUPPRESSED) {
        r.silent = true;
        return r;
    }
    ++k.counts.printed[rule];
    // After reports that wait, it waits too, to be printed after them as it is.
    Record& unprefixed = k.held.empty() ? r : *hold(k, SEV_FORCED, rule, line);
    unprefixed.prefixed = false;
    if (&unprefixed != &r) k.held.back().anyway = true;
    return unprefixed;
}

void render(Checker& k, Record& r) {
    r.end_part();
    if (r.silent || r.held) return;
    k.renderer->record(k.out, k.file, r);
}

namespace {

// Whether a held report waits for the rest of its line (for a comment there).
bool waits_for_its_line(const Checker& k, const Record& r) {
    return r.line >= k.fs.cur_line && r.line != 0 && !k.rd.ended;
}

// How many of the held reports settle_reports may decide now: none from the first that
// waits for its rule's verdict on.
std::size_t decidable(const Checker& k, bool everything) {
    std::size_t n = 0;
    while (n < k.held.size() && !k.held[n].tentative && (everything || !waits_for_its_line(k, k.held[n].record))) ++n;
    return n;
}

}  // namespace

void settle_reports(Checker& k, bool everything) {
    // The ignore-file comments of the leading text are still to come.
    if (!everything && in_leading_text(k.rd)) return;
    if (holds_to_the_end(k)) {
        if (k.held.empty()) return;
        // Decided in batches, so that a file's reports are not all held to its end. Without
        // fingerprints to give (a segment's check under a baseline), only at the end.
        if (!everything && (!k.options.fingerprints || k.held.size() < FINGERPRINT_BATCH)) return;
        if (k.options.fingerprints) fingerprint_held_reports(k, decidable(k, everything));
    }
    const std::size_t count = decidable(k, everything);
    std::size_t done = 0;
    for (; done < count; ++done) {
        HeldReport& h = k.held[done];
        Record& r = h.record;
        // A result the baseline holds is suppressed like one a comment suppresses.
        const bool in_baseline = k.options.baseline && r.has_fingerprint && k.options.baseline->holds(k.file.name, r.fingerprint);
        if (in_baseline) {
            ++k.counts.suppressed[r.rule];
        } else if (h.anyway) {
            r.held = false;
            k.renderer->record(k.out, k.file, r);
        } else if (k.suppressions.covers(r.rule, r.line)) {
            ++k.counts.suppressed[r.rule];
        } else if (admit(k, h.severity, r.rule, &h)) {
            r.held = false;
            k.renderer->record(k.out, k.file, r);
        }
        k.out.put(h.after.data(), h.after.size());
    }
    k.held.erase(k.held.begin(), k.held.begin() + static_cast<std::ptrdiff_t>(done));
}

namespace {

// Takes a held report out unseen; the -v -v trace that waited with it goes on waiting
// with the one before it, or is printed when none waits before it.
void drop_held(Checker& k, HeldReport& h) {
    const auto at = static_cast<std::size_t>(&h - k.held.data());
    if (at == 0) k.out.put(h.after.data(), h.after.size());
    else k.held[at - 1].after += h.after;
    k.held.erase(k.held.begin() + static_cast<std::ptrdiff_t>(at));
}

// A verdict that stands: the report is decided with the others, unless its rule is off.
void stand(Checker& k, HeldReport& h) {
    h.tentative = false;
    const Rule rule = h.record.rule;
    if (k.options.rules_off & rule_bit(rule)) {
        ++k.counts.off[rule];
        drop_held(k, h);
    }
}

}  // namespace

Record* report_tentative(Checker& k, Severity severity, Rule rule, Num line) {
    settle_before(k);
    if (k.fs.line_suppressed) return nullptr;
    Record* r = hold(k, severity, rule, line);
    k.held.back().tentative = true;
    return r;
}

void confirm_all_tentative(Checker& k) {
    for (std::size_t i = k.held.size(); i-- > 0;)
        if (k.held[i].tentative) stand(k, k.held[i]);
}

void withdraw_all_tentative(Checker& k) {
    for (std::size_t i = k.held.size(); i-- > 0;)
        if (k.held[i].tentative) drop_held(k, k.held[i]);
}

}  // namespace nestcheck
