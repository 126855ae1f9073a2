#!/usr/bin/env bash
# Speed and memory of cataloguing container images (ImageDisk and
# TeleDisk) with `korvel catalogue`, beside what a user would otherwise
# script: `dsktrans` to a raw image, then `mdir -a` on it, image by image.
#
#   bash bench/container_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers) in $TMPDIR, made
# here when it has no korvel and korvel-db yet.  Environment:
#   IMAGES=N   images of each format (default 200: 200 IMD and 200 TD0)
#   RUNS=N     runs of each measurement (default 3); the table shows the
#              median
#
# The collection: one 1.44 MB diskette with a volume label and 40 files of
# text (made with mkfs.fat and mtools, fixed times), converted once with
# dsktrans to ImageDisk and once to TeleDisk, each copied N times into one
# folder (so each image is a file of its own, read and decoded on its own).
# Measured:
#   1. `korvel catalogue --detail FOLDER` into an empty catalogue (each run
#      from a fresh copy): seconds, images per second, peak resident memory
#      (GNU time), and the resident memory after a tenth and after nine
#      tenths of the images (memory flat over the run);
#   2. a shell loop of `dsktrans IMAGE raw -otype raw` + `mdir -a -/` on
#      the raw result, for the same images.
# The goal is korvel no slower than the loop (ratio at most 1).  The record
# count of the catalogue is checked afterwards.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

bench_setup "$@"
images="${IMAGES:-200}"
bench_build korvel korvel-db
bench_need mdir mcopy dsktrans /usr/bin/time
export MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }

# --- fixtures -------------------------------------------------------------
mkdir -p "$work/files" "$work/images" "$work/empty" "$work/run"
for i in $(seq 1 40); do
  awk -v n=$((300 + 97 * i)) -v s="$i" 'BEGIN { srand(s); for (j = 0; j < n; j++) printf "%c", 32 + int(rand() * 95) }' \
    >"$work/files/FILE$i.TXT"
  touch -d "1991-03-07 13:05:00 UTC" "$work/files/FILE$i.TXT"
done
/sbin/mkfs.fat --invariant -C "$work/base.img" 1440 -n BENCH >/dev/null
mcopy -m -i "$work/base.img" "$work"/files/* ::/
dsktrans -itype raw "$work/base.img" "$work/base.imd" -otype imd >/dev/null 2>&1
dsktrans -itype raw "$work/base.img" "$work/base.td0" -otype tele >/dev/null 2>&1
for i in $(seq 1 "$images"); do
  cp "$work/base.imd" "$work/images/DISK$i.IMD"
  cp "$work/base.td0" "$work/images/DISK$i.TD0"
done
total=$((images * 2))
per_image=42   # the disk record, the volume label and 40 files
cd "$work/empty"
make_catalogue "$db" ./KORVEL

# --- the runs ---------------------------------------------------------------
# korvel_run: prints "seconds peak_kb rss_at_tenth_kb rss_at_nine_tenths_kb".
korvel_run() {
  rm -f "$work/run"/*
  cp "$work/empty/KORVEL.DB" "$work/empty/KORVEL.IDX" "$work/run/"
  bulk_catalogue_run 100 "$total"
  local after
  after=$("$db" dump "$work/run/KORVEL" | wc -l)
  [ "$after" -eq $((total * per_image)) ] ||
    { echo "catalogue has $after records, expected $((total * per_image))" >&2; exit 1; }
  echo "$run_seconds $run_peak_kb $run_tenth_kb $run_nine_kb"
}

pipeline() {
  local start f
  start=$(now)
  for f in "$work/images"/*; do
    dsktrans "$f" "$work/raw.img" -otype raw >/dev/null 2>&1
    mdir -a -/ -i "$work/raw.img" :: >/dev/null
  done
  since "$start"
}

korvel_runs=() pipe_runs=()
for _ in $(seq 1 "$runs"); do
  pipe_runs+=("$(pipeline)")
  korvel_runs+=("$(korvel_run)")
done
pick() {
  local field="$1"
  shift
  printf '%s\n' "$@" | awk -v f="$field" '{ print $f }' | median
}
pipe_s=$(printf '%s\n' "${pipe_runs[@]}" | median)
korvel_s=$(pick 1 "${korvel_runs[@]}")

echo
echo "Cataloguing $images ImageDisk and $images TeleDisk images (1.44 MB, 40 files each) in detail; median of $runs runs"
printf '%-40s %9s %9s %10s %12s %12s\n' "" "seconds" "images/s" "peak KB" "RSS @10% KB" "RSS @90% KB"
printf '%-40s %9.2f %9.1f\n' "dsktrans to raw + mdir -a -/ loop" "$pipe_s" "$(calc "$total / $pipe_s")"
printf '%-40s %9.2f %9.1f %10s %12s %12s\n' "korvel catalogue --detail" "$korvel_s" "$(calc "$total / $korvel_s")" \
  "$(pick 2 "${korvel_runs[@]}")" "$(pick 3 "${korvel_runs[@]}")" "$(pick 4 "${korvel_runs[@]}")"
ratio=$(calc "$korvel_s / $pipe_s")
verdict=$(awk "BEGIN { print ($ratio <= 1) ? \"met\" : \"NOT met\" }")
printf 'korvel / pipeline = %.2f (goal: at most 1): %s\n' "$ratio" "$verdict"
