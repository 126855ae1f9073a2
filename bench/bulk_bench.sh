#!/usr/bin/env bash
# Speed and memory of bulk cataloguing (`korvel catalogue`) beside a loop of
# `mdir -a -/` over the same images.
#
#   bash bench/bulk_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers) in $TMPDIR, made
# here when it has no korvel and korvel-db yet.  Environment:
#   IMAGES=N   images in the collection (default 1000)
#   RUNS=N     runs of each measurement (default 3); the table shows the
#              median
#
# The collection: N 1.44 MB diskette images with a volume label and 40
# files each (copies of one image made with mkfs.fat and mtools, kept
# sparse), in one folder.  Measured, each from a fresh copy of its
# catalogue:
#   1. bulk cataloguing in detail into an empty catalogue,
#   2. the same into a catalogue that already holds 100,000 records,
#   3. `mdir -a -/` over each image in a shell loop (listing only).
# For 1 and 2: images per second, the peak resident memory (GNU time), and
# the resident memory sampled after a tenth and after nine tenths of the
# images, which should be about the same (memory flat over the run).  The
# goal is a bulk run under 2 times the mdir loop.  The record count of each
# catalogue is checked afterwards.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

bench_setup "$@"
images="${IMAGES:-1000}"
bench_build korvel korvel-db
bench_need mdir mcopy /usr/bin/time
export MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }

# --- fixtures -------------------------------------------------------------
mkdir -p "$work/files" "$work/images" "$work/empty" "$work/full" "$work/run"
for i in $(seq 1 40); do
  head -c $((500 + 37 * i)) /dev/zero | tr '\0' 'x' >"$work/files/FILE$i.TXT"
  touch -d "1991-03-07 13:05:00 UTC" "$work/files/FILE$i.TXT"
done
/sbin/mkfs.fat --invariant -C "$work/base.img" 1440 -n BENCH >/dev/null
mcopy -m -i "$work/base.img" "$work"/files/* ::/
for i in $(seq 1 "$images"); do cp --sparse=always "$work/base.img" "$work/images/DISK$i.IMG"; done
per_image=42   # the disk record, the volume label and 40 files

cd "$work/empty"
make_catalogue "$db" ./KORVEL
cd "$work/full"
make_catalogue "$db" ./KORVEL
catalogue_rows 1000 1 | "$db" add ./KORVEL
[ "$("$db" dump ./KORVEL | wc -l)" -eq 100000 ] || { echo "base catalogue is not 100,000 records" >&2; exit 1; }

# --- one bulk run -----------------------------------------------------------
# bulk BASE: catalogues the collection into tray 2 (disks 0 to 999, so a
# thousand images take a thousand numbers) of a fresh copy of BASE's
# catalogue; prints "seconds peak_kb rss_at_tenth_kb rss_at_nine_tenths_kb".
bulk() {
  local base="$1"
  rm -f "$work/run"/*
  cp "$base/KORVEL.DB" "$base/KORVEL.IDX" "$work/run/"
  bulk_catalogue_run 0 "$images"
  local before after
  before=$("$db" dump "$base/KORVEL" | wc -l)
  after=$("$db" dump "$work/run/KORVEL" | wc -l)
  [ "$after" -eq $((before + images * per_image)) ] ||
    { echo "catalogue has $after records, expected $((before + images * per_image))" >&2; exit 1; }
  echo "$run_seconds $run_peak_kb $run_tenth_kb $run_nine_kb"
}

mdir_loop() {
  local start
  start=$(now)
  for f in "$work/images"/*.IMG; do mdir -a -/ -i "$f" :: >/dev/null; done
  since "$start"
}

empty_runs=() full_runs=() mdir_runs=()
for _ in $(seq 1 "$runs"); do
  mdir_runs+=("$(mdir_loop)")
  empty_runs+=("$(bulk "$work/empty")")
  full_runs+=("$(bulk "$work/full")")
done

pick() {  # pick FIELD RUN...: the median of one field of the runs
  local field="$1"
  shift
  printf '%s\n' "$@" | awk -v f="$field" '{ print $f }' | median
}
mdir_s=$(printf '%s\n' "${mdir_runs[@]}" | median)
empty_s=$(pick 1 "${empty_runs[@]}")
full_s=$(pick 1 "${full_runs[@]}")

echo
echo "Bulk cataloguing of $images images (1.44 MB, 40 files each) in detail; median of $runs runs"
printf '%-36s %9s %9s %10s %12s %12s\n' "" "seconds" "images/s" "peak KB" "RSS @10% KB" "RSS @90% KB"
printf '%-36s %9.2f %9.1f\n' "mdir -a -/ loop (listing only)" "$mdir_s" "$(calc "$images / $mdir_s")"
for name in empty full; do
  if [ "$name" = empty ]; then set -- "${empty_runs[@]}"; label="korvel catalogue, empty catalogue"; s=$empty_s
  else set -- "${full_runs[@]}"; label="korvel catalogue, 100,000 records"; s=$full_s; fi
  printf '%-36s %9.2f %9.1f %10s %12s %12s\n' "$label" "$s" "$(calc "$images / $s")" \
    "$(pick 2 "$@")" "$(pick 3 "$@")" "$(pick 4 "$@")"
done
for name in empty full; do
  s=$([ "$name" = empty ] && echo "$empty_s" || echo "$full_s")
  ratio=$(calc "$s / $mdir_s")
  verdict=$(awk "BEGIN { print ($ratio < 2) ? \"met\" : \"NOT met\" }")
  printf 'bulk (%s) / mdir loop = %.2f (goal: below 2): %s\n' "$name" "$ratio" "$verdict"
done
