#!/usr/bin/env bash
# The project file with the system's files: found in the working directory or the
# nearest directory above it (a directory named .nestcheck is passed over), named by -v on
# standard error and by --version -v, a wrong line named with its file and line (status
# 2, nothing on standard output), the nearest one winning, only a regular file read
# (a FIFO or a device there is named at once), and another user's passed over.
#
# Usage: check_project_file.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=project_file
source "$(dirname "$0")/common.sh"
take_program "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An empty one above the tree, so that none outside the scratch directory applies.
printf '# empty\n' >"$work/.nestcheck"
mkdir -p "$work/project/src/deep" "$work/project/src/.nestcheck"
printf -- '--modern\n--disable=comment-close-indent  # our style\n' >"$work/project/.nestcheck"
printf 'x; // it'"'"'s\n/*\n   */\n{\n  }\n' >"$work/project/src/deep/a.c"
cd "$work/project/src/deep" || fail "no scratch tree"

out=$("$nestcheck" a.c 2>"$work/err"); status=$?
[ "$out" = "$(printf 'a.c: Mismatched indent on closing } lines 4, 5; indents 0, 2.\na.c:  OK')" ] ||
    fail "the options of ../../.nestcheck did not apply: $out"
[ $status -eq 1 ] || fail "status $status, wanted 1"
[ ! -s "$work/err" ] || fail "without -v something on standard error: $(cat "$work/err")"
"$nestcheck" -v a.c >/dev/null 2>"$work/err"
[ "$(cat "$work/err")" = "nestcheck: options from the project file ../../.nestcheck" ] ||
    fail "-v did not name the project file: $(cat "$work/err")"
[ "$("$nestcheck" --version -v)" = "$(printf 'nestcheck %s\nproject file: ../../.nestcheck' "$("$nestcheck" --version | cut -d' ' -f2)")" ] ||
    fail "--version -v: $("$nestcheck" --version -v)"

# The command line wins; --no-config reads none.
out=$("$nestcheck" --enable=comment-close-indent a.c)
case $out in *"Indent of comment close"*) ;; *) fail "--enable on the command line did not win: $out" ;; esac
out=$("$nestcheck" --no-config a.c)
case $out in *"Bad character constant"*) ;; *) fail "--no-config still read the project file: $out" ;; esac

# A wrong line: its file and line on standard error, status 2, nothing checked.
printf -- '--modern\n\n--disable=comment-close-indnet\n' >"$work/project/.nestcheck"
out=$("$nestcheck" a.c 2>"$work/err"); status=$?
[ $status -eq 2 ] || fail "a wrong project file gave status $status"
[ -z "$out" ] || fail "a wrong project file still checked: $out"
grep -qxF "nestcheck: ../../.nestcheck:3: unknown rule 'comment-close-indnet' in --disable=comment-close-indnet; did you mean 'comment-close-indent'? (nestcheck --list-rules lists them)" "$work/err" ||
    fail "the wrong line is not named: $(cat "$work/err")"

# The nearest one wins, here the working directory's own.
printf -- '--format=gnu\n' >.nestcheck
out=$("$nestcheck" a.c)
case $out in "a.c:1:"*) ;; *) fail "the working directory's .nestcheck did not win: $out" ;; esac
rm .nestcheck

# Only a regular file is one: a FIFO (no writer) or a device there is named as unreadable
# at once, status 2, instead of a run that waits or reads without end.
mkfifo .nestcheck || fail "mkfifo failed"
out=$(timeout 10 "$nestcheck" a.c 2>"$work/err"); status=$?
[ $status -eq 2 ] || fail "a FIFO as the project file gave status $status (124: it waited)"
grep -qxF "nestcheck: .nestcheck: cannot be read: not a regular file" "$work/err" ||
    fail "a FIFO as the project file is not named: $(cat "$work/err")"
rm .nestcheck
ln -s /dev/zero .nestcheck
out=$(timeout 10 "$nestcheck" a.c 2>"$work/err"); status=$?
[ $status -eq 2 ] || fail "/dev/zero as the project file gave status $status"
grep -qxF "nestcheck: .nestcheck: cannot be read: not a regular file" "$work/err" ||
    fail "/dev/zero as the project file is not named: $(cat "$work/err")"
rm .nestcheck

# Another user's project file (not root's) is passed over, as one put in /tmp would be:
# the search goes on to the nearest one of ours. Needs root to give the file away.
printf -- '--modern\n--disable=comment-close-indent\n' >"$work/project/.nestcheck"
if [ "$(id -u)" -eq 0 ]; then
    printf -- '--format=gnu\n' >.nestcheck
    chown 65534 .nestcheck || fail "chown failed"
    out=$("$nestcheck" a.c 2>"$work/err")
    [ "$out" = "$(printf 'a.c: Mismatched indent on closing } lines 4, 5; indents 0, 2.\na.c:  OK')" ] ||
        fail "another user's .nestcheck was not passed over for ../../.nestcheck: $out"
    chown 0 .nestcheck
    out=$("$nestcheck" a.c)
    case $out in "a.c:1:"*) ;; *) fail "root's .nestcheck was passed over: $out" ;; esac
    rm .nestcheck
    # One we may not read either: run as another user beside a file of a third one, in a
    # directory of /tmp, which every user can reach (the scratch tree may be private).
    if command -v setpriv >/dev/null 2>&1; then
        others=$(mktemp -d /tmp/nestcheck-owners.XXXXXX) || fail "no directory in /tmp"
        trap 'rm -rf "$work" "$others"' EXIT
        mkdir -p "$others/mine/theirs"
        cp "$nestcheck" "$others/nc"
        printf -- '--format=gnu\n' >"$others/mine/.nestcheck"
        printf ')\n' >"$others/mine/theirs/a.c"
        printf -- '--disable=all\n' >"$others/mine/theirs/.nestcheck"
        chmod 755 "$others" "$others/mine" "$others/mine/theirs" "$others/nc"
        chmod 644 "$others/mine/theirs/a.c"
        chown 65534 "$others/mine/.nestcheck"
        chown 1234 "$others/mine/theirs/.nestcheck"
        chmod 000 "$others/mine/theirs/.nestcheck"
        out=$(cd "$others/mine/theirs" && setpriv --reuid=65534 --regid=65534 --clear-groups ../../nc a.c 2>&1)
        case $out in "a.c:1:1: error: Muddle"*) ;; *) fail "an unreadable .nestcheck of another user was not passed over: $out" ;; esac
    else
        skip_part setpriv "setpriv is not installed: an unreadable project file of another user not tried"
    fi
else
    skip_part owner "not run as root, so no project file of another user could be made"
fi
finish
