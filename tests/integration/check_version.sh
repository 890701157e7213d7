#!/usr/bin/env bash
# One version everywhere: the project's (project() in CMakeLists.txt, as the build
# directory's cache holds it) must be the one on the title line of the manual page the
# build made, of the installed page and of the packaged one, the package's Version and
# file name, the top entry of its changelog, a heading of NEWS.md, what
# "nestcheck --version" prints, and the tool's version in a SARIF log.
#
# Usage: check_version.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=version
source "$(dirname "$0")/common.sh"
take_program "$@"
build=${2:?usage: $0 NESTCHECK_BINARY BUILD_DIR}
[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build directory"
build=$(absolute "$build")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no project version in the cache: '$version'"
echo "project version: $version"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
differs() { echo "$1"; failed=1; }

# title_version FILE: the version on a page's .TH line ("nestcheck VERSION").
title_version() { sed -n 's/^\.TH [^ ]* [^ ]* [^ ]* "nestcheck \([^"]*\)".*/\1/p' "$1"; }

got=$(title_version "$build/nestcheck.1")
[ "$got" = "$version" ] || differs "the built manual page names version '$got'"

DESTDIR=$scratch/stage cmake --install "$build" --prefix /usr/local >"$scratch/install.log" 2>&1 \
    || { cat "$scratch/install.log"; fail "cmake --install failed"; }
got=$(title_version "$scratch/stage/usr/local/share/man/man1/nestcheck.1")
[ "$got" = "$version" ] || differs "the installed manual page names version '$got'"

grep -q "^## $version\\b" "$top/NEWS.md" || differs "NEWS.md has no heading for $version"

# The package: its Version is VERSION-RELEASE, in its file name and its changelog too.
if command -v cpack >/dev/null 2>&1 && command -v dpkg-deb >/dev/null 2>&1; then
    (cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 \
        || { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }
    deb=$(ls "$scratch"/out/*.deb)
    package_version=$(dpkg-deb -f "$deb" Version)
    [[ $package_version =~ ^$version-[0-9]+$ ]] \
        || differs "the package's Version is '$package_version'"
    [ "$(basename "$deb")" = "nestcheck_${package_version}_$(dpkg --print-architecture).deb" ] \
        || differs "the package file is named $(basename "$deb")"
    dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
    got=$(title_version <(gzip -dc "$scratch/root/usr/share/man/man1/nestcheck.1.gz"))
    [ "$got" = "$version" ] || differs "the packaged manual page names version '$got'"
    top_entry=$(gzip -dc "$scratch/root/usr/share/doc/nestcheck/changelog.Debian.gz" | head -1)
    [ "$top_entry" = "nestcheck ($package_version) unstable; urgency=medium" ] \
        || differs "the package's changelog begins: $top_entry"
else
    skip_part package "cpack or dpkg-deb is not installed: the package's version not compared"
fi

got=$("$nestcheck" --version </dev/null)
[ "$got" = "nestcheck $version" ] || differs "nestcheck --version prints '$got'"

# The SARIF log names the tool's version.
printf 'int x;\n' >"$scratch/x.c"
got=$(cd "$scratch" && "$nestcheck" --format=sarif x.c </dev/null | python3 -c '
import json, sys
driver = json.load(sys.stdin)["runs"][0]["tool"]["driver"]
print(driver.get("version"), driver.get("semanticVersion"))') \
    || fail "could not read the SARIF log's tool"
[ "$got" = "$version $version" ] || differs "the SARIF log's driver names version and semanticVersion '$got'"

[ "$failed" -eq 0 ] || fail "the versions differ from the project's $version"
finish
