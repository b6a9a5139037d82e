#!/usr/bin/env bash
# Checks the Linux release archives of a native build the way a user meets
# them: the .tar.gz and the .deb hold the install tree, the .deb is named and
# described as Debian's own are, `dpkg -i` installs it, its programs answer
# --help and --version and its manual pages open with `man`, its fractrace
# plots from its own sample calibration, and `dpkg -r` takes every file away
# again. Needs root (dpkg), man-db, and the archives built by
# `cmake --build BUILD_DIR --target package`.
# Usage: check_linux_packages.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
package=fractrace-jogpad
doc=share/doc/$package
man=share/man/man1
tree="bin/fractrace
bin/jogpad
$doc/README.md
$doc/stepcfg2.txt
$doc/copyright
$doc/changelog.gz
$doc/docs/ARCHITECTURE.md
$doc/docs/BENCHMARKS.md
$doc/docs/DEVELOPING.md
$doc/docs/REFERENCE.md
$doc/docs/preview-dragon-order10.png
$man/fractrace.1.gz
$man/jogpad.1.gz"

fail() {
  echo "check_linux_packages: $*" >&2
  exit 1
}

shopt -s nullglob
debs=("$build"/${package}_*.deb)
tgzs=("$build"/$package-*-linux-*.tar.gz)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $build, found ${#debs[@]}"
[ ${#tgzs[@]} -eq 1 ] || fail "expected one .tar.gz in $build, found ${#tgzs[@]}"
deb=${debs[0]}
tgz=${tgzs[0]}

# The tarball: the install tree under one folder named like the archive.
top=$(basename "$tgz" .tar.gz)
listed=$(tar -tzf "$tgz" | grep -v '/$' | sort)
[ "$listed" = "$(sed "s|^|$top/|" <<<"$tree" | sort)" ] ||
  fail "$tgz holds
$listed"

# The .deb: the same tree under /usr.
listed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
[ "$listed" = "$(sed 's|^|usr/|' <<<"$tree" | sort)" ] || fail "$deb holds
$listed"

# Debian's naming, the changelog's newest entry for this very version, and
# dependencies that each carry the least version the programs need.
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "${package}_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "$deb is not named ${package}_VERSION_ARCH.deb"
newest=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/$doc/changelog.gz | gzip -dc | head -n 1)
[[ "$newest" == "$package ($version) "* ]] || fail "the changelog's newest entry is not $version: $newest"
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "$deb has no dependencies"
while read -r dependency; do
  [[ "$dependency" =~ ^[a-z0-9.+-]+\ \(\>=\ [^\)]+\)$ ]] || fail "unversioned dependency: $dependency"
done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')
echo "$deb: Version $version, Depends: $depends"

if dpkg-query -W -f='${db:Status-Status}' $package 2>/dev/null | grep -qx installed; then
  fail "$package is installed already; remove it first (dpkg -r $package)"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"; dpkg -r $package >/dev/null 2>&1 || true' EXIT

dpkg -i "$deb"
# What a new user tries first; none of it may touch the board.
help=$(cd "$work" && BOARD_TRACE=trace.txt /usr/bin/fractrace --help) || fail "fractrace --help failed"
[[ "$help" == "Usage: fractrace "* ]] || fail "fractrace --help printed: $help"
[ "$(cd "$work" && BOARD_TRACE=trace.txt /usr/bin/jogpad --version)" = "jogpad $version" ] ||
  fail "jogpad --version does not print jogpad $version"
[ ! -e "$work/trace.txt" ] || fail "--help or --version touched the board"
for page in fractrace jogpad; do
  shown=$(MANWIDTH=80 man --warnings=w "$page" 2>&1 >/dev/null) || fail "man $page failed: $shown"
  [ -z "$shown" ] || fail "man $page warns: $shown"
done
echo "installed fractrace --help, jogpad --version, man fractrace and man jogpad work"
cp /usr/$doc/stepcfg2.txt "$work/"
status=0
console=$(cd "$work" && printf '5 0.75 0 Y\n' | /usr/bin/fractrace) || status=$?
[ "$status" -eq 0 ] || fail "installed fractrace ended with status $status"
[ "$(tail -n 3 <<<"$console")" = "    1024

     0.00000" ] || fail "installed fractrace did not finish its run:
$console"
echo "installed fractrace plotted an order-5 dragon from /usr/$doc/stepcfg2.txt"

dpkg -r $package
if dpkg-query -W -f='${db:Status-Status}' $package 2>/dev/null | grep -qvx not-installed; then
  fail "dpkg still knows $package after dpkg -r"
fi
for path in $(sed 's|^|/usr/|' <<<"$tree") /usr/$doc; do
  [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done
echo "dpkg -r $package left nothing behind"
