#!/usr/bin/env bash
# Speed of a detail cataloguing pass, measured in a real terminal (tmux)
# with the korvel binary.
#
#   bash bench/catalogue_bench.sh [BUILD_DIR]   (default: a Release build in $TMPDIR)
#
# Catalogues in detail, without comments, into a catalogue that already
# holds 100,000 records:
#   1. a full 2.88 MB diskette image with 224 files, and
#   2. a host directory of 5,000 files (drive D:),
# and reports for each the time from F1 on the form to the COMPLETE message
# and the records written per second.  For the image it also times
# `mdir -a` listing the same image; the goal is a pass that costs less than
# five times that bare listing.  The time includes the questions between
# F1 and the pass (answered at once by type-ahead), which cost next to
# nothing.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${TMPDIR:-/tmp}/korvel-bench-build}"
if [ ! -x "$build/korvel" ] || [ ! -x "$build/korvel-db" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF >/dev/null
  cmake --build "$build" -j4 --target korvel korvel-db >/dev/null
fi
export MTOOLS_SKIP_CHECK=1 TZ=UTC
work="$(mktemp -d)"
socket="korvel-bench-$$"
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

now() { date +%s.%N; }

# --- fixtures -------------------------------------------------------------
mkdir -p "$work/files" "$work/HOST"
for i in $(seq 1 224); do printf 'file %d\n' "$i" >"$work/files/F$i.TXT"; done
/sbin/mkfs.fat -C "$work/full.img" 2880 -n BENCH >/dev/null
mcopy -i "$work/full.img" "$work"/files/* ::/
for i in $(seq 1 5000); do printf '%d' "$i" >"$work/HOST/H$i.DAT"; done

# The catalogue with its 27 fields and eleven indexes, then 100,000 records:
# disks of 99 file records and one disk record each.
cd "$work"
db="$build/korvel-db"
"$db" create ./KORVEL diskno disktray disktitle disk_cat disk_sub datemo dateda dateyr \
  volumeid no_files no_dir used avail filename type date time size read hidden system \
  archive labeldate comment1 comment2 header rec_type
while read -r name keys; do
  # shellcheck disable=SC2086
  "$db" index-create ./KORVEL "$name" $keys
done <<'INDEXES'
Idex1 diskno disktray header
Idex1a diskno disktray rec_type
Idex6 disk_cat header
Idex6a disk_cat rec_type
Idex7 disk_sub header
Idex7a disk_sub rec_type
Idex4 filename rec_type
Idex8 header
Idex2 disktray header
Idex3 disktitle header
Idex5 labeldate header
INDEXES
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
echo "catalogue: $("$db" dump ./KORVEL | wc -l) records"

# --- one pass -------------------------------------------------------------
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {
  local text="$1" until=$((SECONDS + ${2:-600}))
  while ! screen | grep -qF -- "$text"; do
    [ "$SECONDS" -lt "$until" ] || { echo "timed out waiting for: $text" >&2; screen >&2; exit 1; }
    sleep 0.01
  done
}
keys() { tmux -L "$socket" send-keys "$@"; sleep 0.1; }

# pass NAME DISKNO FILTER: prints the seconds from F1 to COMPLETE.
pass() {
  local name="$1" diskno="$2" filter="$3"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$work' && TERM=xterm-256color exec '$build/korvel' --drive 'A:=$work/full.img' --drive 'D:=$work/HOST'"
  wait_for "Catalog a Diskette" 30
  keys Enter
  wait_for "Diskette Cataloging Information"
  for value in "$diskno" 7 "Bench $name" Bench Bench; do keys -l "$value"; keys Enter; done
  keys -l "speed"
  local start
  start=$(now)
  if [ "$filter" = "A:\\*.*" ]; then
    keys F1 Enter Enter y n y d n
  else
    keys F1 DC "$filter" Enter y n y d n
  fi
  wait_for "Cataloging of this diskette COMPLETE"
  local end
  end=$(now)
  keys Space Escape
  wait_for "QUIT To DOS"
  keys q
  sleep 0.5
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  echo "$end - $start" | bc -l
}

image_seconds=$(pass image 901 'A:\*.*')
host_seconds=$(pass host 902 'D:\*.*')

start=$(now)
for _ in 1 2 3 4 5 6 7 8 9 10; do mdir -a -i "$work/full.img" :: >/dev/null; done
mdir_seconds=$(echo "($(now) - $start) / 10" | bc -l)

printf 'image 2.88 MB, 224 files: %.3f s from F1 to COMPLETE, %.0f records/s\n' \
  "$image_seconds" "$(echo "225 / $image_seconds" | bc -l)"
printf 'host directory, 5000 files: %.3f s from F1 to COMPLETE, %.0f records/s\n' \
  "$host_seconds" "$(echo "5001 / $host_seconds" | bc -l)"
printf 'mdir -a of the image: %.3f s; pass / listing = %.1f (goal: below 5)\n' \
  "$mdir_seconds" "$(echo "$image_seconds / $mdir_seconds" | bc -l)"
