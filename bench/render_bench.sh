#!/usr/bin/env bash
# Speed and memory of the renderer: the Diskette Detail Listing of a
# 100,000-record catalogue (and of a 10,000-record one, to see that memory
# does not grow with the pages) printed by korvel to a file, then rendered
# to PDF by korvel-print, next to enscript piped into ps2pdf rendering a
# plain text of the same lines (the NULs and CRs taken out, the form feeds
# kept) on the same pages: Courier 12 (10 cpi) with no extra line space,
# letter, margins that give 80 columns and 60 lines, no headers; the table
# shows both page counts, which must agree.  Also the same report printed by korvel straight to a pdf:
# target (the report, its spool and the rendering at the end of the job).
#
#   bash bench/render_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers) in build-bench/, made
# here when it lacks korvel, korvel-db or korvel-print.  Environment:
#   RUNS=N   runs of each renderer (default 3); the table shows the median
#   BIG=1    also render a 1 GB stream (the 100,000-record listing over and
#            over) from standard input, for the peak memory of a very long
#            stream
# The goal: faster than enscript | ps2pdf on the same pages, with memory
# that does not grow with the page count.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

BENCH_DEFAULT_BUILD="$(cd "$(dirname "$0")/.." && pwd)/build-bench"
bench_setup "$@"
bench_build korvel korvel-db korvel-print
bench_need tmux enscript ps2pdf pdfinfo bc /usr/bin/time
work="$(mktemp -d)"
socket="korvel-render-bench-$$"
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }

# make_fixture DIR DISKS: a catalogue of DISKS disks of 99 file records and
# one disk record each, as in print_bench.sh.
make_fixture() {
  local dir="$1" disks="$2"
  mkdir -p "$dir"
  (cd "$dir" && make_catalogue "$db" ./KORVEL)
  catalogue_rows "$disks" "" "comment #" "label comment" | "$db" add "$dir/KORVEL"
}

# detail_listing DIR TARGET DONE: prints the Diskette Detail Listing of ALL
# to the printer TARGET and waits until the command DONE succeeds; prints
# the seconds from Enter at "Please Ready Your Printer .." to then.
detail_listing() {
  local dir="$1" target="$2" done="$3"
  rm -f "$dir/korvl.ini"
  korvel_session "$dir" "--printer '$target'"
  report_ready d 2
  local start seconds
  start=$(now)
  tmux -L "$socket" send-keys Enter
  until eval "$done"; do sleep 0.01; done
  seconds=$(since "$start")
  wait_for "Reports Menu"
  korvel_quit
  echo "$seconds"
}

# timed OUT_PREFIX COMMAND...: runs the command under /usr/bin/time; OUT_PREFIX.t
# gets "SECONDS PEAK_KB".
timed() {
  local prefix="$1"
  shift
  /usr/bin/time -f "%e %M" -o "$prefix.t" "$@"
}

declare -A result
for disks in 100 1000; do
  dir="$work/c$disks"
  make_fixture "$dir" "$disks"
  detail_listing "$dir" "$dir/out.prn" \
    "tail -c 24 '$dir/out.prn' 2>/dev/null | grep -qa -- '-End of report-' && ! screen | grep -qF 'Record(s) printed'" \
    >/dev/null
  tr -d '\000\r' <"$dir/out.prn" >"$dir/out.txt"
  k_times=() e_times=() k_peak=0 e_peak=0
  for _ in $(seq 1 "$runs"); do
    rm -f "$dir/k.pdf" "$dir/e.pdf"
    start=$(now)
    timed "$dir/k" "$build/korvel-print" --type 0 -o "$dir/k.pdf" "$dir/out.prn"
    k_times+=("$(since "$start")")
    read -r _ k_peak <"$dir/k.t"
    start=$(now)
    /usr/bin/time -f %M -o "$dir/e1.t" enscript -q -B -f Courier12 -s 0 -M Letter --margins=12:12:30:30 \
      -p - "$dir/out.txt" | /usr/bin/time -f %M -o "$dir/e2.t" ps2pdf - "$dir/e.pdf"
    e_times+=("$(since "$start")")
    e_peak=$(( $(cat "$dir/e1.t") > $(cat "$dir/e2.t") ? $(cat "$dir/e1.t") : $(cat "$dir/e2.t") ))
  done
  km=$(printf '%s\n' "${k_times[@]}" | median)
  em=$(printf '%s\n' "${e_times[@]}" | median)
  kp=$(pages "$dir/k.pdf")
  ep=$(pages "$dir/e.pdf")
  # The same report straight to a pdf: target.
  target_time=$(detail_listing "$dir" "pdf:$dir/target.pdf" "[ -s '$dir/target.pdf' ]")
  tp=$(pages "$dir/target.pdf")
  result[$disks]="$km $k_peak $kp $em $e_peak $ep $target_time $tp $(stat -c %s "$dir/out.prn")"
done

echo
echo "Diskette Detail Listing rendered to PDF ($runs runs, medians): korvel-print next to enscript | ps2pdf"
printf '%-8s %9s %7s | %8s %8s %9s %7s | %8s %8s %9s | %6s | %s\n' records "stream" pages \
  "korvel s" "pages/s" "peak KB" pages "peer s" "pages/s" "peak KB" ratio "pdf: target s (pages)"
for disks in 100 1000; do
  read -r km kp kpages em ep epages tt tpages bytes <<<"${result[$disks]}"
  printf '%-8s %9s %7s | %8.3f %8.0f %9s %7s | %8.3f %8.0f %9s | %6.2f | %.3f (%s)\n' \
    $((disks * 100)) "$bytes" "$kpages" "$km" "$(echo "$kpages / $km" | bc -l)" "$kp" "$epages" \
    "$em" "$(echo "$epages / $em" | bc -l)" "$ep" "$(echo "$km / $em" | bc -l)" "$tt" "$tpages"
done
echo "ratio = korvel-print median / enscript|ps2pdf median (goal: below 1); peak KB = resident high-water mark"
echo "(the peer's peak is the larger of enscript's and ps2pdf's)"

if [ "${BIG:-0}" = 1 ]; then
  big="$work/c1000/out.prn"
  size=$(stat -c %s "$big")
  copies=$(( (1024 * 1024 * 1024 + size - 1) / size ))
  start=$(now)
  for _ in $(seq 1 "$copies"); do cat "$big"; done |
    /usr/bin/time -f "%e %M" -o "$work/big.t" "$build/korvel-print" --type 0 -o - >"$work/big.pdf"
  read -r secs peak <"$work/big.t"
  echo
  echo "1 GB stream ($copies copies of the 100,000-record listing) from standard input:"
  echo "  $(pages "$work/big.pdf") pages in $secs s, peak $peak KB, PDF $(stat -c %s "$work/big.pdf") bytes"
fi
