#!/usr/bin/env bash
# Writes the inputs of the golden cases (their "file" and "stdin" sections, with the
# noeol and escaped flags applied) into a seed corpus directory, one file per section.
#   fuzz/make_seeds.sh OUT_DIR [CASES_DIR]
set -euo pipefail
export LC_ALL=C

out=${1:?usage: make_seeds.sh OUT_DIR [CASES_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
cases_dir=${2:-$here/../tests/golden}
mkdir -p "$out"

count=0
for cases in "$cases_dir"/*.cases; do
    [ -e "$cases" ] || continue
    group=$(basename "$cases" .cases)
    # awk prints one record per input section: its number, a tab, and its bytes as
    # printf %b octal escapes (so that NUL, CR and bytes above 127 survive the shell).
    while IFS=$'\t' read -r n bytes; do
        printf '%b' "$bytes" >"$out/$group-$n"
        count=$((count + 1))
    done < <(awk '
        BEGIN { for (i = 1; i < 256; i++) ord[sprintf("%c", i)] = i; n = 0; in_input = 0 }
        function octal(c) { return sprintf("\\0%03o", ord[c]) }
        function encode_line(s, escaped,    r, i, c, d, h) {
            r = ""
            for (i = 1; i <= length(s); i++) {
                c = substr(s, i, 1)
                if (escaped && c == "\\" && i < length(s)) {
                    d = substr(s, ++i, 1)
                    if (d == "n") r = r "\\0012"
                    else if (d == "r") r = r "\\0015"
                    else if (d == "t") r = r "\\0011"
                    else if (d == "f") r = r "\\0014"
                    else if (d == "v") r = r "\\0013"
                    else if (d == "0") r = r "\\0000"
                    else if (d == "\\") r = r "\\0134"
                    else if (d == "x") {
                        h = tolower(substr(s, i + 1, 2)); i += 2
                        r = r sprintf("\\0%03o", index("0123456789abcdef", substr(h, 1, 1)) * 16 \
                                                 + index("0123456789abcdef", substr(h, 2, 1)) - 17)
                    } else r = r octal("\\") octal(d)
                } else r = r octal(c)
            }
            return r
        }
        function finish() {
            if (!in_input) return
            if (noeol && length(body) >= 5) body = substr(body, 1, length(body) - 5)
            printf "%d\t%s\n", n, body
            in_input = 0
        }
        /^=== / || /^--- / {
            finish()
            if ($0 ~ /^--- (file|stdin)( |$)/) {
                in_input = 1; n++; body = ""
                noeol = ($0 ~ / noeol( |$)/); esc = ($0 ~ / escaped( |$)/)
            }
            next
        }
        in_input { body = body encode_line($0, esc) "\\0012" }
        END { finish() }
    ' "$cases")
done
# Inputs on which the window loop leaves its masks for the byte loop: line starts between
# two events whose indentation has a tab after a blank (measured a byte at a time), next
# to events with no, one or several line ends between them, at a few alignments.
fallbacks=(
    'f(a)\n{\n \tif (b) {\n  \t c[1] = (d);\n \t}\n\t \t}\n'
    'x = (a,\n \t b); y = [\n  \t\t1];\n\n\n \t z = {\n\t \n \t};\n'
    '{\n\t\tif (a)\n \t\t\tb;\n \telse\n\t \t c;\n}\n  \t} ) ]\n'
    '   (\n\t \t \t)\n \t[\n\t]\n \t{\n\n\n\t }\n'
)
for i in "${!fallbacks[@]}"; do
    for shift in 0 7 31 62; do
        { printf '%*s' "$shift" ''; printf '%b' "${fallbacks[$i]}${fallbacks[$i]}"; } >"$out/fallback-$i-$shift"
        count=$((count + 1))
    done
done
echo "make_seeds.sh: $count seeds in $out"
