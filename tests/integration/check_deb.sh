#!/usr/bin/env bash
# Builds the Debian package with CPack in the build directory, checks its contents and
# metadata, unpacks it into a scratch root and runs the program from there.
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

# Contents: the program and the compressed manual page under /usr, root-owned.
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/nestcheck ./usr/share/man/man1/nestcheck.1.gz; do
    grep -q " $path\$" <<<"$contents" || { echo "$contents"; fail "the package lacks $path"; }
done
if grep -v ' root/root ' <<<"$contents" | grep -q .; then
    echo "$contents"; fail "files in the package not owned by root/root"
fi

# Unpack into a scratch root and run it there.
root=$scratch/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
[ -x "$root/usr/bin/nestcheck" ] || fail "no executable after unpacking"
gzip -t "$root/usr/share/man/man1/nestcheck.1.gz" || fail "the manual page is not valid gzip"
cmp -s <(gzip -dc "$root/usr/share/man/man1/nestcheck.1.gz") "$top/docs/nestcheck.1" \
    || fail "the packaged manual page differs from docs/nestcheck.1"
check_examples "$root/usr/bin/nestcheck"
pass
