#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and checks it as Debian's own
# tools would: lintian, the desktop entry, the AppStream metadata, the man page, the control
# fields, and an install of the same tree into a scratch prefix.
#
# usage: tests/package/check_package.sh [BUILD_DIR]     (default: build)
set -euo pipefail

build=$(realpath "${1:-build}")
source=$(realpath "$(dirname "$0")/../..")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "check_package: $*" >&2; exit 1; }
# A tool's output must be empty: whatever it printed is the failure.
quiet() {
    local what=$1 out; shift
    out=$("$@" 2>&1) || fail "$what failed:"$'\n'"$out"
    [ -z "$out" ] || fail "$what reported:"$'\n'"$out"
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
deb="$build/quobb_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
out=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack -G DEB failed:"$'\n'"$out"
[ -f "$deb" ] || fail "cpack made no $deb"

echo "-- $(basename "$deb"): $(stat -c %s "$deb") bytes"
field() { dpkg-deb --field "$deb" "$1"; }

# The control fields a user and apt see.
[ "$(field Package)" = quobb ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), project() says $version"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[[ "$(field Depends)" == *libncursesw6* && "$(field Depends)" == *libc6* ]] ||
    fail "Depends lacks ncursesw or the C library: $(field Depends)"
[[ "$(field Recommends)" == *libsdl2-2.0-0* ]] || fail "Recommends lacks SDL2: $(field Recommends)"
description=$(field Description)
[ "$(head -1 <<<"$description")" = "text adventure for an 80x25 colour text screen" ] ||
    fail "synopsis: $(head -1 <<<"$description")"
[ "$(wc -l <<<"$description")" -ge 4 ] || fail "no long description"

# Installed-Size as dpkg-gencontrol counts it: each file or link in KiB rounded up, anything
# else (a directory) 1.
tree="$scratch/deb"
dpkg-deb --extract "$deb" "$tree"
# The licence, as the sources' LICENSE gives it, where a user and a software centre look.
grep -qs '<project_license>MIT</project_license>' "$tree"/usr/share/metainfo/*.metainfo.xml ||
    fail "the AppStream metadata names no MIT project licence"
grep -qF "$(sed -n 3p "$source/LICENSE")" "$tree/usr/share/doc/quobb/copyright" ||
    fail "the copyright file lacks the LICENSE's copyright line"
grep -qF "$(sed -n 5p "$source/LICENSE")" "$tree/usr/share/doc/quobb/copyright" ||
    fail "the copyright file lacks the LICENSE's terms"
expected=$(find "$tree" -printf '%y %s\n' |
           awk '$1 == "f" || $1 == "l" { kib += int(($2 + 1023) / 1024); next } { kib += 1 }
                END { print kib }')
[ "$(field Installed-Size)" = "$expected" ] ||
    fail "Installed-Size: $(field Installed-Size), the files take $expected KiB"
echo "-- Installed-Size: $expected KiB"

# Every file the package is meant to hold, with a game where Debian keeps games.
metainfo=$(find "$tree/usr/share/metainfo" -name '*.metainfo.xml')
for f in usr/games/quobb usr/share/man/man6/quobb.6.gz usr/share/applications/quobb.desktop \
         usr/share/icons/hicolor/64x64/apps/quobb.png usr/share/doc/quobb/copyright \
         usr/share/doc/quobb/changelog.gz "${metainfo#"$tree/"}"; do
    [ -f "$tree/$f" ] || fail "the package lacks $f"
done
# The session library for C++ agents is another install component, not the game's.
dev_files=$(cd "$tree" && find . \( -path ./usr/include -o -name '*.a' -o -path '*/cmake/quobb' \) -print)
[ -z "$dev_files" ] || fail "the package holds the development files:"$'\n'"$dev_files"
[ "$(file -b --mime-type "$tree/usr/share/icons/hicolor/64x64/apps/quobb.png")" = image/png ] &&
    file -b "$tree/usr/share/icons/hicolor/64x64/apps/quobb.png" | grep -q '64 x 64' ||
    fail "the icon is not a 64x64 PNG"
[ "$("$tree/usr/games/quobb" --version)" = "quobb $version" ] || fail "the packaged binary's --version"

echo "-- lintian"
status=0
report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian found an error or a warning"

quiet "desktop-file-validate" desktop-file-validate "$tree/usr/share/applications/quobb.desktop"
appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null ||
    fail "appstreamcli validate: $(appstreamcli validate --no-net --pedantic "$metainfo")"
# The metadata with what it names: the desktop entry and its icon.
appstreamcli validate-tree --no-net "$tree" >/dev/null ||
    fail "appstreamcli validate-tree: $(appstreamcli validate-tree --no-net "$tree")"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"

man_page="$tree/usr/share/man/man6/quobb.6.gz"
quiet "mandoc -Tlint" mandoc -Tlint "$man_page"
MANWIDTH=80 man --warnings -l "$man_page" 2>"$scratch/man.err" >/dev/null || fail "man cannot render the page"
[ ! -s "$scratch/man.err" ] || fail "man --warnings:"$'\n'"$(cat "$scratch/man.err")"
zcat "$man_page" | grep -q "^\.TH QUOBB 6 .*\"quobb $version\"" || fail "the man page is not of version $version"

# The same tree installed by CMake into a prefix of one's own.
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[ "$("$prefix/bin/quobb" --version)" = "quobb $version" ] || fail "the installed bin/quobb --version"
[ -n "$(find "$prefix" -name quobbConfig.cmake)" ] || fail "cmake --install left out the session library's package"
MANWIDTH=80 man -l "$prefix/share/man/man6/quobb.6.gz" 2>&1 | grep -q '^NAME' ||
    fail "man -l does not render the installed man page"
echo "-- package checked"
