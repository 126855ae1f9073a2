#!/usr/bin/env bash
# Loading a DAT file of 50,000 known dumps: korvel identify with one such
# DAT and one image, against the goal of under a second, beside xmllint
# (when installed) merely parsing the same file as a peer.
#
#   bash bench/dat_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers) in $TMPDIR, made
# here when it has no korvel yet.  RUNS=N runs (default 3); the table shows
# the median and the fastest.  GAMES=N entries (default 50000), each a
# <game> of one <rom> with size, CRC32, MD5 and SHA-1, as published DATs
# write them.  The image is a blank 1.44 MB FAT image whose figures are the
# last entry's, so the look-up finds it.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

bench_setup "$@"
games="${GAMES:-50000}"
bench_build korvel
bench_need mkfs.fat gzip sha1sum
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkfs.fat -C --invariant "$work/disk.img" 1440 >/dev/null
size=$(stat -c %s "$work/disk.img")
crc=$(gzip -c "$work/disk.img" | tail -c8 | od -An -tx4 -N4 | tr -d ' ')
sha=$(sha1sum "$work/disk.img" | cut -c1-40)
awk -v games="$games" -v size="$size" -v crc="$crc" -v sha="$sha" 'BEGIN {
  print "<?xml version=\"1.0\"?>"
  print "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" \"http://www.logiqx.com/Dats/datafile.dtd\">"
  print "<datafile>\n\t<header>\n\t\t<name>Bench</name>\n\t</header>"
  for (g = 1; g <= games; g++) {
    s = g == games ? size : 368640 + (g % 4) * 368640
    c = g == games ? crc : sprintf("%08x", (g * 2654435761) % 4294967296)
    h = g == games ? sha : sprintf("%040x", g)
    printf "\t<game name=\"Bench Disk %d (19%02d)(Maker %d)\">\n", g, 80 + g % 20, g % 97
    printf "\t\t<description>Bench Disk %d</description>\n", g
    printf "\t\t<rom name=\"Bench Disk %d.img\" size=\"%d\" crc=\"%s\" md5=\"%032x\" sha1=\"%s\"/>\n", g, s, c, g, h
    print "\t</game>"
  }
  print "</datafile>"
}' >"$work/big.dat"
echo "DAT: $games entries, $(stat -c %s "$work/big.dat") bytes; $runs runs"

: >"$work/t.k"; : >"$work/t.x"
for _ in $(seq 1 "$runs"); do
  t0=$(now)
  "$build/korvel" identify --dat "$work/big.dat" "$work/disk.img" >"$work/out"
  since "$t0" >>"$work/t.k"
  if command -v xmllint >/dev/null; then
    t0=$(now)
    xmllint --noout --nonet "$work/big.dat"
    since "$t0" >>"$work/t.x"
  fi
done
grep -q "known: Bench Disk $games " "$work/out" || { echo "the image was not found: $(cat "$work/out")" >&2; exit 1; }
read -r km kb < <(stats <"$work/t.k")
echo
echo "| work | korvel identify | goal | peer |"
echo "|---|---|---|---|"
if [ -s "$work/t.x" ]; then
  read -r xm xb < <(stats <"$work/t.x")
  printf '| load %d entries, one look-up | %.3f s (%.3f) | under 1 s | xmllint --noout %.3f s (%.3f) |\n' \
    "$games" "$km" "$kb" "$xm" "$xb"
else
  printf '| load %d entries, one look-up | %.3f s (%.3f) | under 1 s | (xmllint not installed) |\n' "$games" "$km" "$kb"
fi
