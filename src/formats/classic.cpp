// The default output: the prefix ("name: ", and '*' for an error), the text, detail lines
// led by a tab, the OK line of a clean file and an empty line after each file.
#include "formats/classic.h"
#include "records/names.h"

namespace nestcheck {

namespace {

void put_prefix(Output& out, const std::string& name) {
    put_name(out, name, NameReaders::PEOPLE);
    out.put(": ");
}

}  // namespace

void ClassicRenderer::cant_access(Output& out, const std::string& argv0, const std::string& name) {
    out.print(argv0, ": Can't access ");
    put_name(out, name, NameReaders::PEOPLE);
    out.put_char('\n');
}

void ClassicRenderer::record(Output& out, FileReport& file, const Record& r) {
    ++file.records;
    // Notices and the messages printed against the gate's answer carry no prefix.
    if (r.level != LEVEL_NOTE && r.prefixed) {
        if (file.name) put_prefix(out, *file.name);
        if (r.level == LEVEL_ERROR) out.put_char('*');
    }
    if (r.detail) out.put_char('\t');
    out.put(r.text, r.part_end[0]);
    out.put_char('\n');
    for (int i = 1; i < r.part_count; ++i) {
        out.put_char('\t');
        out.put(r.text + r.part_begin(i), r.part_end[i] - r.part_begin(i));
        out.put_char('\n');
    }
}

void ClassicRenderer::end_file(Output& out, FileReport& file, bool clean) {
    if (clean) {
        if (file.name) put_prefix(out, *file.name);
        out.put(" OK\n");
    }
    out.put_char('\n');
}

}  // namespace nestcheck
