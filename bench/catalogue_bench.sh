#!/usr/bin/env bash
# Speed of a detail cataloguing pass, measured in a real terminal (tmux)
# with the korvel binary.
#
#   bash bench/catalogue_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers) in $TMPDIR, made
# here when it has no korvel and korvel-db yet.  Environment:
#   RUNS=N      passes per source (default 5); the table shows the median
#               and the fastest
#   PROFILE=1   then one more pass of each under perf (attached to korvel
#               from F1 to COMPLETE only, not counted in the figures) and
#               the top of its report; PROFILE_DIR=DIR keeps the perf data
#               (perf-image.data, perf-host.data) in DIR
#
# Catalogues in detail, without comments, into a catalogue that already
# holds 100,000 records:
#   1. a full 2.88 MB diskette image with 224 files (drive A:), and
#   2. a host directory of 5,000 files (drive D:),
# and reports for each the time from F1 on the form to the COMPLETE message
# and the records written per second.  For the image it also times
# `mdir -a` listing the same image; the goal is a pass that costs less than
# three times that bare listing.  The time includes the questions between
# F1 and the pass (answered at once by type-ahead), which cost next to
# nothing.  Every pass starts from a fresh copy of the same 100,000-record
# catalogue, and the record count is checked after it.
#
# The same image pass is also run under eatmydata (its device forces made
# no-ops), which is the pass's own work: the goal there is under two times
# the listing.  Every pass also times one key's echo on the form the same
# way (tmux send-keys, then polling the pane until it shows), the share of
# each figure that is the harness's; the pass without forces less that
# echo is the closest figure to what the program itself spends.  One more pass runs under strace, not timed, to count the
# device forces (fdatasync, fsync) of each file from the start of the
# program to its end, the close included.
#
# A change made for speed must leave the database files as they were:
# bench/catalogue_guard.sh prints checksums of a fixed sequence of adds,
# deletes and index rebuilds to compare before and after.
set -euo pipefail
# shellcheck source=bench/catalogue_schema.sh
source "$(dirname "$0")/catalogue_schema.sh"

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${TMPDIR:-/tmp}/korvel-bench-build}"
runs="${RUNS:-5}"
if [ ! -x "$build/korvel" ] || [ ! -x "$build/korvel-db" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF >/dev/null
  cmake --build "$build" -j4 --target korvel korvel-db >/dev/null
fi
for tool in tmux mdir mcopy bc; do
  command -v "$tool" >/dev/null || { echo "needs $tool (bash tools/install-deps.sh)" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C
work="$(mktemp -d)"
socket="korvel-bench-$$"
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

now() { date +%s.%N; }

# --- fixtures -------------------------------------------------------------
# The image has the standard 2.88 MB layout (240 root entries, 2-sector
# clusters, 2863 clusters for data) and is full: the volume label and 224
# files, 175 of 13 clusters and 49 of 12, fill the data area to the last
# cluster.  The host directory has no volume label.
mkdir -p "$work/files" "$work/HOST" "$work/base" "$work/run"
for i in $(seq 1 224); do
  if [ "$i" -le 175 ]; then size=13000; else size=12000; fi
  head -c "$size" /dev/zero | tr '\0' 'x' >"$work/files/F$i.TXT"
done
# Every entry has a fixed time (and the label the one of --invariant), so
# that the pass sees the same diskette at any hour and in any zone.
touch -d '1991-03-07 13:05:00 UTC' "$work"/files/*
/sbin/mkfs.fat --invariant -C "$work/full.img" 2880 -r 240 -n BENCH >/dev/null
mcopy -m -i "$work/full.img" "$work"/files/* ::/
for i in $(seq 1 5000); do printf '%d' "$i" >"$work/HOST/H$i.DAT"; done
touch -d '1991-03-07 13:05:00 UTC' "$work"/HOST/*
image_records=226   # the disk record, the volume label and 224 files
host_records=5001   # the disk record and 5,000 files

# The catalogue with its 27 fields and eleven indexes, then 100,000 records:
# disks of 99 file records and one disk record each.
cd "$work/base"
db="$build/korvel-db"
make_catalogue "$db" ./KORVEL
awk 'BEGIN {
  OFS = "\t"
  for (d = 1; d <= 1000; d++) {
    for (f = 1; f <= 99; f++)
      print d % 1000, 1, "", "", "", "", "", "", "", "", "", "", "", "FILE" f ".TXT", "File",
            "03/07/91", "01:05 pm", "00000100", "", "", "", "*", "", "", "", "", "R"
    print d % 1000, 1, "Disk " d, "Bench", "Bench", "03", "14", "15", "BENCH", "99", "0",
          "9900", "1000", "", "", "", "", "", "", "", "", "", "01/01/91", "", "", "H", "D"
  }
}' | "$db" add ./KORVEL
base_count=$("$db" dump ./KORVEL | wc -l)
[ "$base_count" -eq 100000 ] || { echo "catalogue has $base_count records, not 100000" >&2; exit 1; }

# --- one pass -------------------------------------------------------------
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {
  local text="$1" until=$((SECONDS + ${2:-600}))
  while ! screen | grep -qF -- "$text"; do
    [ "$SECONDS" -lt "$until" ] || { echo "timed out waiting for: $text" >&2; screen >&2; exit 1; }
  done
}
keys() { tmux -L "$socket" send-keys "$@"; sleep 0.1; }

# pass DISKNO DRIVE EXPECTED PROFILE_TO [PREFIX]: catalogues DRIVE:\*.* as
# disk DISKNO of tray 7 into a fresh copy of the catalogue, checks that
# EXPECTED records were added and prints the seconds from F1 to COMPLETE;
# PREFIX is put before the korvel command (eatmydata, strace).
pass() {
  local diskno="$1" drive="$2" expected="$3" profile_to="$4" prefix="${5:-}"
  rm -f "$work/run"/KORVEL*
  cp "$work/base"/KORVEL* "$work/run/"
  rm -f "$work/run/korvl.ini"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$work/run' && TERM=xterm-256color exec $prefix '$build/korvel' --drive 'A:=$work/full.img' --drive 'D:=$work/HOST'"
  wait_for "Catalog a Diskette" 30
  keys Enter
  wait_for "Diskette Cataloging Information"
  for value in "$diskno" 7 "Bench" Bench Bench; do keys -l "$value"; keys Enter; done
  keys -l "speed"
  # The harness's own share of a timing: one key sent and its echo seen
  # on the form, timed the same way as the pass (kept in $work/echoes).
  local echo_start
  echo_start=$(now)
  tmux -L "$socket" send-keys -l "Z"
  wait_for "peedZ"
  echo "$(now) - $echo_start" | bc -l >>"$work/echoes"
  keys BSpace
  local perf_pid=""
  if [ -n "$profile_to" ]; then
    perf record -q -F "${PERF_FREQ:-4000}" --call-graph dwarf,16384 -o "$profile_to" -p "$(tmux -L "$socket" display -p '#{pane_pid}')" \
      >/dev/null 2>&1 &
    perf_pid=$!
    sleep 1
  fi
  # F1 ends the form; the filter question follows (Enter keeps A:\*.*, or
  # Delete and the new filter), for A: the diskette prompt (Enter), then
  # accept (y), no label (n), add (y), detail (d), no comments (n).
  local start end
  start=$(now)
  if [ "$drive" = A ]; then
    tmux -L "$socket" send-keys F1 Enter Enter y n y d n
  else
    tmux -L "$socket" send-keys F1 DC "$drive:\\*.*" Enter y n y d n
  fi
  wait_for "Cataloging of this diskette COMPLETE"
  end=$(now)
  if [ -n "$perf_pid" ]; then kill -INT "$perf_pid"; wait "$perf_pid" || true; fi
  keys Space Escape
  wait_for "QUIT To DOS"
  keys q
  while tmux -L "$socket" has-session 2>/dev/null; do sleep 0.05; done
  local count
  count=$("$db" dump "$work/run/KORVEL" | wc -l)
  if [ "$count" -ne $((100000 + expected)) ]; then
    echo "pass on $drive: catalogue has $count records, expected $((100000 + expected))" >&2
    exit 1
  fi
  echo "$end - $start" | bc -l
}

# median and fastest of the numbers on standard input
stats() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1] }'; }

# The base gets the image catalogue a user's catalogue has beside it: one
# untimed pass (disk 900) makes it, so that each timed pass adds its
# diskette's entry to an image catalogue that exists and does not hold it.
pass 900 A "$image_records" "" >/dev/null
cp "$work/run"/KORVELIM.DB "$work/run"/KORVELIM.IDX "$work/base/"
rm -f "$work/base"/KORVELIM.JNL

image_times=() host_times=()
for _ in $(seq 1 "$runs"); do image_times+=("$(pass 901 A "$image_records" "")"); done
for _ in $(seq 1 "$runs"); do host_times+=("$(pass 902 D "$host_records" "")"); done
eat_times=()
if command -v eatmydata >/dev/null; then
  for _ in $(seq 1 "$runs"); do eat_times+=("$(pass 901 A "$image_records" "" eatmydata)"); done
fi
forces=""
if command -v strace >/dev/null; then
  pass 901 A "$image_records" "" "strace -f -y -e trace=fdatasync,fsync -o '$work/forces.txt'" >/dev/null
  forces=$(grep -oE '(fdatasync|fsync)\([0-9]+<[^>]*>' "$work/forces.txt" | sed -E 's/.*<(.*)>/\1/' |
    xargs -n1 basename | sort | uniq -c | awk '{ printf "%s %s, ", $2, $1 }')
fi
perf_dir="${PROFILE_DIR:-$work}"
if [ "${PROFILE:-}" = 1 ]; then
  mkdir -p "$perf_dir"
  # one more pass of each under perf, not counted in the figures
  pass 901 A "$image_records" "$perf_dir/perf-image.data" >/dev/null
  pass 902 D "$host_records" "$perf_dir/perf-host.data" >/dev/null
fi
read -r image_median image_best < <(printf '%s\n' "${image_times[@]}" | stats)
read -r host_median host_best < <(printf '%s\n' "${host_times[@]}" | stats)

mdir_times=()
for _ in $(seq 1 20); do
  start=$(now)
  mdir -a -i "$work/full.img" :: >/dev/null
  mdir_times+=("$(echo "$(now) - $start" | bc -l)")
done
read -r mdir_median mdir_best < <(printf '%s\n' "${mdir_times[@]}" | stats)

echo
echo "Detail cataloguing into a catalogue of 100,000 records ($runs passes each; mdir 20 runs)"
printf '%-34s %10s %10s %12s\n' "" "median s" "fastest s" "records/s"
printf '%-34s %10.4f %10.4f %12.0f\n' "image 2.88 MB, 224 files, F1-COMPLETE" \
  "$image_median" "$image_best" "$(echo "$image_records / $image_median" | bc -l)"
printf '%-34s %10.4f %10.4f %12.0f\n' "host dir, 5000 files, F1-COMPLETE" \
  "$host_median" "$host_best" "$(echo "$host_records / $host_median" | bc -l)"
printf '%-34s %10.4f %10.4f\n' "mdir -a of the image" "$mdir_median" "$mdir_best"
ratio=$(echo "$image_median / $mdir_median" | bc -l)
verdict=$(echo "$ratio < 3" | bc -l)
printf 'image pass / listing = %.1f (goal: below 3): %s\n' "$ratio" \
  "$([ "$verdict" = 1 ] && echo met || echo NOT met)"
if [ "${#eat_times[@]}" -gt 0 ]; then
  read -r eat_median eat_best < <(printf '%s\n' "${eat_times[@]}" | stats)
  eat_ratio=$(echo "$eat_median / $mdir_median" | bc -l)
  printf '%-34s %10.4f %10.4f\n' "image pass without forces" "$eat_median" "$eat_best"
  printf 'image pass without forces / listing = %.1f (goal: below 2): %s\n' "$eat_ratio" \
    "$([ "$(echo "$eat_ratio < 2" | bc -l)" = 1 ] && echo met || echo NOT met)"
fi
[ -z "$forces" ] || echo "device forces of one image pass, start to quit: ${forces%, }"
read -r echo_median echo_best < <(stats <"$work/echoes")
printf '%-34s %10.4f %10.4f\n' "harness: one key and its echo" "$echo_median" "$echo_best"
if [ "${#eat_times[@]}" -gt 0 ]; then
  own=$(echo "$eat_median - $echo_median" | bc -l)
  printf 'image pass without forces, less the echo: %.4f s = %.1f x the listing (goal: below 2)\n' "$own" \
    "$(echo "$own / $mdir_median" | bc -l)"
fi

if [ "${PROFILE:-}" = 1 ]; then
  for name in image host; do
    echo
    echo "perf, $name pass (self time):"
    perf report -q -i "$perf_dir/perf-$name.data" --no-children --sort symbol -g none 2>/dev/null |
      grep -v '^$' | head -25 | cut -c1-70
  done
fi
