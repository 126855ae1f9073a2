#!/usr/bin/env bash
# Installs what building, running and testing Korvel need on Debian, when it
# is missing (util-linux for flock(1), which a lock test runs; sqlite3, time
# and bc for the benchmarks that compare with SQLite; libarchive for the
# images inside archives; zip to make the archives of the bulk-cataloguing
# tests; scdoc for the manual pages, man-db and groff-base to read them in
# a test; libsqlite3-dev for korvel-db's SQLite export; dpkg-dev and file
# for the Debian package's dependencies, lintian to check the package;
# libpaper for the system's paper size; cairo, fontconfig and the DejaVu
# fonts for the renderer (libpng for its grey pictures), poppler-utils for
# its tests, enscript and ghostscript for its benchmark; chromium for the
# browser tests of the web catalogue and its benchmark; libdsk4-dev for the
# container images (ImageDisk, TeleDisk, CopyQM ...), libdsk-utils for
# dsktrans, which makes them in the tests and the benchmark; nettle-dev
# (and zlib) for the SHA-256 and CRC-32 of diskette images; eatmydata and
# strace for the cataloguing benchmark's pass without device forces and its
# count of them).  Safe to run
# again.  With the
# argument "clocks", also what tools/test-clocks.sh needs (libfaketime,
# time zones, locale data; taskset is in util-linux).  zlib gives the
# journal its CRC-32.
set -euo pipefail
need=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev dosfstools mtools tmux util-linux
      libdsk4-dev libdsk-utils
      sqlite3 time bc libarchive-dev zip scdoc man-db groff-base libsqlite3-dev dpkg-dev file lintian
      zlib1g-dev libpaper-dev libcairo2-dev libpng-dev libfontconfig-dev fonts-dejavu-core poppler-utils enscript ghostscript
      libexpat1-dev chromium nettle-dev eatmydata strace)
if [ "${1:-}" = clocks ]; then
  need+=(faketime locales tzdata)
fi
missing=()
for p in "${need[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
