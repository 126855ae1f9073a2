#!/usr/bin/env bash
# Builds Korvel's Debian package with Debian's hardening flags, checks it
# with lintian (no error, no hardening tag), installs it into this system
# with dpkg, checks the installed programs (korvel --help and --version,
# the copyright file and changelog, the manual pages, the completion, the
# demo diskette catalogued in detail under tmux by the installed korvel,
# the catalogue checked and exported by the installed korvel-db), then
# removes the package and checks that nothing of it is left.  Needs root
# (or sudo); CI runs it before the tests.
# KORVEL_PACKAGE_BUILD_DIR chooses the build directory (build-package/).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVEL_PACKAGE_BUILD_DIR:-$src/build-package}"
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
bash "$src/tools/install-deps.sh"

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
echo "package-test: building the package in $build"
mkdir -p "$build"
log="$build/package-test.log"
{
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF -DKORVEL_DEBIAN_FLAGS=ON &&
    cmake --build "$build" -j"$jobs" &&
    rm -f "$build"/korvel_*.deb &&
    (cd "$build" && cpack -G DEB)
} >"$log" 2>&1 || {
  cat "$log" >&2
  echo "package-test: FAILED: building the package" >&2
  exit 1
}
deb="$(ls "$build"/korvel_*.deb)"
echo "package-test: $(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"

# lintian: no error, and no hardening tag even at the info level (the
# binaries are built with dpkg-buildflags' flags: fortify, relro, bindnow).
lintian_out="$build/lintian.txt"
lintian_rc=0
lintian --display-info --display-experimental --tag-display-limit 0 "$deb" >"$lintian_out" 2>&1 || lintian_rc=$?
if [ "$lintian_rc" -ne 0 ] || grep -q '^E: ' "$lintian_out" || grep -q 'hardening-' "$lintian_out"; then
  cat "$lintian_out" >&2
  echo "package-test: FAILED: lintian reports an error or a hardening tag" >&2
  exit 1
fi
echo "package-test: lintian: $(grep -c '^[WIPX]: ' "$lintian_out" || true) notes, no error"

work="$(mktemp -d)"
socket="korvel-package-$$"
fail() {
  echo "package-test: FAILED: $*" >&2
  exit 1
}
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# One package test at a time on this machine: they share the system.
exec 9>/var/lock/korvel-package-test.lock
flock 9

# Every dependency is a package Debian has (dpkg -i below fails if one is
# not installed; each must be known to apt).
deps="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*//; s/ //g' | grep -v '^$')"
[ -n "$deps" ] || fail "the package names no dependencies"
for d in $deps; do
  apt-cache show "$d" >/dev/null 2>&1 || fail "dependency $d is not a Debian package"
done

$sudo_cmd dpkg -i "$deb" >/dev/null || fail "dpkg -i"
files="$(dpkg-query -L korvel)"

# The installed programs.
[ "$(command -v korvel)" = /usr/bin/korvel ] || fail "korvel is not /usr/bin/korvel"
[ "$(command -v korvel-db)" = /usr/bin/korvel-db ] || fail "korvel-db is not /usr/bin/korvel-db"
[ "$(command -v korvel-print)" = /usr/bin/korvel-print ] || fail "korvel-print is not /usr/bin/korvel-print"
(cd "$work" && korvel --help) | grep -q '^Usage: korvel' || fail "korvel --help"
korvel --version | head -1 | grep -q '^korvel [0-9]' || fail "korvel --version"
korvel --version | sed -n 2p | grep -q '^commit ' || fail "korvel --version gives no commit"
[ -f /usr/share/korvel/demo.img ] || fail "no demo diskette"
# The renderer plugin that the pdf: and png: targets open, where korvel
# looks for it, with every library it needs installed by the dependencies.
plugin=/usr/lib/korvel/plugins/korvel-render.so
[ -f "$plugin" ] || fail "no renderer plugin $plugin"
! ldd "$plugin" | grep -q 'not found' || fail "the renderer plugin misses libraries: $(ldd "$plugin" | grep 'not found')"
head -1 /usr/share/doc/korvel/copyright | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "no machine-readable copyright file"
zcat /usr/share/doc/korvel/changelog.gz | head -1 | grep -q "^korvel ($(korvel --version | head -1 | cut -d' ' -f2)) " ||
  fail "the changelog does not begin with the installed version"
for page in korvel korvel-db korvel-print; do
  [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page"
  MANWIDTH=80 man "$page" 2>/dev/null | grep -q '^EXIT STATUS' || fail "man $page"
  [ -f "/usr/share/bash-completion/completions/$page" ] || fail "no completion for $page"
done

# The demo diskette catalogued in detail by the installed program in a
# real terminal.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$work' && TERM=xterm-256color exec korvel --drive A:=/usr/share/korvel/demo.img" \; \
  set-option remain-on-exit on >/dev/null
wait_for() {
  for _ in $(seq 1 400); do
    tmux -L "$socket" capture-pane -p 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  tmux -L "$socket" capture-pane -p >&2 || true
  fail "the screen never showed \"$1\""
}
key() {
  tmux -L "$socket" send-keys "$@"
  sleep 0.08
}
wait_for "Catalog a Diskette"
key Enter
wait_for "File not found .."
key Space
wait_for "Do you wish to create? <Y/N>"
key -l y
wait_for "Diskette Cataloging Information"
for value in 1 1 Demo Samples Korvel; do
  key -l "$value"
  key Enter
done
key -l "Installed from the package"
key F1
wait_for "Enter FILTER"
key Enter
wait_for "Insert DISKETTE"
key Enter
wait_for "Is this acceptable?"
key -l y
wait_for "<L>abel Alignment test"
key -l n
wait_for "ADD this to DATABASE?"
key -l y
wait_for "<S>UMMARY or <D>ETAIL"
key -l d
wait_for "COMMENTS with each file?"
key -l n
wait_for "Cataloging of this diskette COMPLETE"
key Space
key Escape
wait_for "QUIT To DOS"
key -l q
wait_for "Please remember to backup your data files"

# The label, the four entries of the demo diskette's root, the disk record.
records="$(korvel-db dump "$work/KORVEL" | wc -l)"
[ "$records" -eq 6 ] || fail "the catalogue holds $records records, not 6"
korvel-db check "$work/KORVEL" >/dev/null || fail "korvel-db check"
korvel-db export "$work/KORVEL" --format csv | grep -q 'README.TXT' || fail "korvel-db export"
# The web catalogue, its label picture drawn with the package's font.
korvel-db --quiet export "$work/KORVEL" --format html "$work/site" || fail "korvel-db export --format html"
grep -q 'README.TXT' "$work/site/d/1.html" && [ -s "$work/site/l/1.png" ] || fail "the web catalogue lacks the diskette"

# Removed, nothing of it is left.
$sudo_cmd dpkg -r korvel >/dev/null || fail "dpkg -r"
status="$(dpkg-query -W -f='${Status}' korvel 2>/dev/null || true)"
case "$status" in "" | *not-installed) ;; *) fail "after dpkg -r the package is \"$status\"" ;; esac
while IFS= read -r f; do
  case "$f" in /usr | /usr/bin | /usr/lib | /usr/share | /usr/share/man | /usr/share/man/man1 | /usr/share/doc | \
    /usr/share/bash-completion | /usr/share/bash-completion/completions | /.) continue ;; esac
  [ -e "$f" ] && fail "$f is still there after dpkg -r"
done <<< "$files"
echo "package-test: installed, ran, catalogued the demo diskette and removed cleanly"
