#!/usr/bin/env bash
# Builds the Debian package with CPack in the build directory, checks its contents and
# metadata, runs lintian on it, unpacks it into a scratch root and runs the program from
# there.
#
# lintian must report no error and no warning. One informational tag is left, and none
# other may appear:
#   hardening-no-fortify-functions  the C library calls that could be fortified are made
#       with buffers whose size is known only at run time (the read buffer is allocated),
#       and most of them come from the C++ runtime linked into the program, which is
#       built without fortification; building with -D_FORTIFY_SOURCE=2 leaves the tag.
#
# Usage: check_deb.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=deb
source "$(dirname "$0")/common.sh"
build=${2:?usage: $0 NESTCHECK_BINARY BUILD_DIR}
[ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake (packaging not configured)"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (dpkg-dev provides dpkg-shlibdeps)"
done
build=$(absolute "$build")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Package into a directory of our own, so that no older package is picked up.
(cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$scratch"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

# The file name follows Debian's convention: name_version-release_architecture.deb.
arch=$(dpkg --print-architecture)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "nestcheck_${version}_${arch}.deb" ] \
    || fail "package file name $(basename "$deb") is not nestcheck_${version}_${arch}.deb"

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = nestcheck ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = devel ] || fail "Section is '$(field Section)', not devel"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
case $(field Depends) in
    *libc6*) ;;
    *) fail "Depends '$(field Depends)' does not name libc6: shlibdeps did not run" ;;
esac
description=$(field Description)
synopsis=${description%%$'\n'*}
[ -n "$synopsis" ] && [ "${#synopsis}" -le 80 ] || fail "bad synopsis: '$synopsis'"
[ "$description" != "$synopsis" ] || fail "the description has no extended text"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read the control data"

# Contents: the program, the compressed manual page, the copyright file and both
# changelogs under /usr, root-owned.
contents=$(dpkg-deb -c "$deb")
doc=./usr/share/doc/nestcheck
for path in ./usr/bin/nestcheck ./usr/share/man/man1/nestcheck.1.gz \
            $doc/copyright $doc/changelog.gz $doc/changelog.Debian.gz; do
    grep -q " $path\$" <<<"$contents" || { echo "$contents"; fail "the package lacks $path"; }
done
if grep -v ' root/root ' <<<"$contents" | grep -q .; then
    echo "$contents"; fail "files in the package not owned by root/root"
fi

# lintian, with every tag it has; errors, warnings and informational tags not listed above
# fail, the pedantic and experimental ones are only shown.
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning --display-info --pedantic --display-experimental \
        "$deb" >"$scratch/lintian.log" 2>&1
    status=$?
    grep -v '^running with root privileges' "$scratch/lintian.log" | sed 's/^/lintian: /'
    case $status in
        0) ;;
        2) fail "lintian reports errors or warnings" ;;
        *) fail "lintian could not check the package (status $status)" ;;
    esac
    unexpected=$(grep '^I: ' "$scratch/lintian.log" | grep -v '^I: nestcheck: hardening-no-fortify-functions ')
    [ -z "$unexpected" ] || fail "lintian reports informational tags not known here: $unexpected"
else
    skip_part lintian "lintian is not installed: the package was not linted"
fi

# Unpack into a scratch root and run it there.
root=$scratch/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
[ -x "$root/usr/bin/nestcheck" ] || fail "no executable after unpacking"
gzip -t "$root/usr/share/man/man1/nestcheck.1.gz" || fail "the manual page is not valid gzip"
cmp -s <(gzip -dc "$root/usr/share/man/man1/nestcheck.1.gz") "$build/nestcheck.1" \
    || fail "the packaged manual page differs from the one the build made"
check_examples "$root/usr/bin/nestcheck"
finish
