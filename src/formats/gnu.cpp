// One line per message in the form editors and CI logs read, as compilers print them:
// "FILE:LINE:COLUMN: error: TEXT [rule-id]" (the column where the message is about one
// character), a "note" line for each other line the message names and one for its fix
// (--modern, in words, at the line the fix goes on or before), and
// "FILE: error: TEXT [rule-id]" for the messages that belong to the whole file. A
// summary's detail lines join its heading on one line; no OK lines and no empty lines.
#include "formats/gnu.h"

#include "records/names.h"
#include "formats/fixes.h"

namespace nestcheck {

namespace {

void put_place(Output& out, const std::string* name, Num line, Num column = 0) {
    if (name) put_name(out, *name, NameReaders::LOCATIONS);
    else out.put("<stdin>");
    if (line > 0) out.print(":", line);
    if (line > 0 && column > 0) out.print(":", column);
    out.put(": ");
}

}  // namespace

void GnuRenderer::cant_access(Output& out, const std::string&, const std::string& name) {
    put_place(out, &name, 0);
    out.put("error: Can't access ");
    put_name(out, name, NameReaders::LOCATIONS);
    out.put_char('\n');
}

void GnuRenderer::record(Output& out, FileReport& file, const Record& r) {
    ++file.records;
    put_place(out, file.name, r.line, r.column);
    out.print(level_word(r.level), ": ");
    out.put(r.text, r.part_end[0]);
    for (int i = 1; i < r.part_count; ++i) {
        out.put_char(' ');
        out.put(r.text + r.part_begin(i), r.part_end[i] - r.part_begin(i));
    }
    out.print(" [", rule_info(r.rule).id, "]\n");
    for (int i = 0; i < r.related_count; ++i) {
        put_place(out, file.name, r.related[i].line);
        out.print("note: ", role_info(r.related[i].role).note, "\n");
    }
    // The fix, at the line it goes on or before.
    if (r.fix.place != INSERT_NONE) {
        put_place(out, file.name, r.fix.line);
        out.put("note: ");
        put_fix_in_words(out, r.fix);
        out.put_char('\n');
    }
}

void GnuRenderer::end_file(Output&, FileReport&, bool) {}

}  // namespace nestcheck
