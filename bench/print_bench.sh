#!/usr/bin/env bash
# Speed and memory of two reports printed to a file, measured with the
# korvel binary in a real terminal (tmux), next to the sqlite3 command-line
# program printing the same rows in the same order.
#
#   bash bench/print_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers) in $TMPDIR, made
# here when it has no korvel and korvel-db yet.  Environment:
#   RUNS=N   runs per report and catalogue (default 3); the table shows the
#            median and the fastest
#
# Catalogues of 25,000 and 100,000 records (disks of 99 file records and
# one disk record each, as in catalogue_bench.sh).  For each:
#   - the Diskette Detail Listing of ALL (every disk with its files, through
#     Idex8 and Idex1a) and the Filename Index Listing of ALL (every file
#     record through Idex4), printed by korvel to a file target; the time
#     runs from Enter at "Please Ready Your Printer .." to the report's end
#     (the printed-records window gone, the printer file complete), and the
#     program's peak resident memory (VmHWM) is read when it is back at the
#     menu;
#   - sqlite3 over an SQLite copy of the same catalogue (the same 27 columns
#     and eleven indexes, keys compared without regard to case as the
#     engine does, loaded from korvel-db dump), printing the same rows in
#     the same order to a file, with its peak memory from /usr/bin/time.
# The goal: no slower than the SQLite listing, and memory flat as the
# catalogue grows.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

bench_setup "$@"
bench_build korvel korvel-db
bench_need tmux sqlite3 bc /usr/bin/time
work="$(mktemp -d)"
socket="korvel-print-bench-$$"
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# --- fixtures ---------------------------------------------------------------
# make_fixture DIR DISKS: a catalogue of DISKS x 100 records in DIR, and
# its SQLite copy DIR/copy.sqlite.
make_fixture() {
  local dir="$1" disks="$2"
  mkdir -p "$dir"
  (cd "$dir" && make_catalogue "$db" ./KORVEL)
  catalogue_rows "$disks" "" "comment #" "label comment" | "$db" add "$dir/KORVEL"
  # The same rows in the same (storage) order, so that rowid order is the
  # engine's record-address order for equal keys.
  "$db" dump "$dir/KORVEL" >"$dir/rows.tsv"
  sqlite3 "$dir/copy.sqlite" <<SQL
CREATE TABLE cat ($(sqlite_columns "TEXT COLLATE NOCASE"));
.mode tabs
.import $dir/rows.tsv cat
$(sqlite_indexes cat)
ANALYZE;
SQL
  local count
  count=$(sqlite3 "$dir/copy.sqlite" 'SELECT count(*) FROM cat')
  [ "$count" -eq $((disks * 100)) ] || { echo "SQLite copy has $count rows" >&2; exit 1; }
}

# What the two listings print, row for row, in the report's order.
detail_sql="SELECT d.disktitle, d.diskno, d.disktray, d.labeldate, d.disk_cat, d.disk_sub,
  d.volumeid, d.used, d.avail, d.no_files, d.no_dir, d.comment1, f.filename, f.size, f.date, f.comment2
  FROM cat AS d INDEXED BY Idex8 JOIN cat AS f INDEXED BY Idex1a
    ON f.diskno = d.diskno AND f.disktray = d.disktray AND f.rec_type = 'R'
  WHERE d.header = 'H' ORDER BY d.rowid, f.rowid;"
filename_sql="SELECT disktray, diskno, filename, size, date, comment2 FROM cat INDEXED BY Idex4
  WHERE rec_type = 'R' ORDER BY filename, rec_type, rowid;"

# --- korvel -------------------------------------------------------------------
# korvel_report DIR ITEM PROMPTS: prints the report of Reports Menu key
# ITEM after PROMPTS Enter answers; prints "SECONDS PEAK_KB BYTES".
korvel_report() {
  local dir="$1" item="$2" prompts="$3"
  rm -f "$dir/out.prn" "$dir/korvl.ini"
  korvel_session "$dir" "--printer '$dir/out.prn'"
  local pid
  pid=$(tmux -L "$socket" display -p '#{pane_pid}')
  report_ready "$item" "$prompts"
  local start seconds
  start=$(now)
  tmux -L "$socket" send-keys Enter
  # The end: the printer file ends with the report's last line (written out
  # at the end of the job) and the printed-records window has gone.
  until tail -c 24 "$dir/out.prn" 2>/dev/null | grep -qa -- "-End of report-"; do sleep 0.002; done
  wait_gone "Record(s) printed"
  seconds=$(since "$start")
  local peak
  peak=$(proc_kb "$pid" VmHWM)
  korvel_quit
  echo "$seconds $peak $(stat -c %s "$dir/out.prn")"
}

# sqlite_listing DIR SQL: prints "SECONDS PEAK_KB BYTES".
sqlite_listing() {
  local dir="$1" sql="$2" start seconds
  start=$(now)
  /usr/bin/time -f %M -o "$dir/time.txt" sqlite3 "$dir/copy.sqlite" "$sql" >"$dir/sqlite.txt"
  seconds=$(since "$start")
  echo "$seconds $(cat "$dir/time.txt") $(stat -c %s "$dir/sqlite.txt")"
}

# --- runs ---------------------------------------------------------------------
declare -A result
for disks in 250 1000; do
  dir="$work/c$disks"
  make_fixture "$dir" "$disks"
  for report in detail filename; do
    if [ "$report" = detail ]; then item=d prompts=2 sql="$detail_sql"; else item=f prompts=1 sql="$filename_sql"; fi
    k_times=() k_peak=0 s_times=() s_peak=0
    for _ in $(seq 1 "$runs"); do
      read -r t p b < <(korvel_report "$dir" "$item" "$prompts")
      k_times+=("$t"); k_peak=$p; k_bytes=$b
      read -r t p b < <(sqlite_listing "$dir" "$sql")
      s_times+=("$t"); s_peak=$p; s_bytes=$b
    done
    read -r km kb < <(printf '%s\n' "${k_times[@]}" | stats)
    read -r sm sb < <(printf '%s\n' "${s_times[@]}" | stats)
    result[$disks,$report]="$km $kb $k_peak $k_bytes $sm $sb $s_peak $s_bytes"
  done
done

echo
echo "Reports to a file ($runs runs each): korvel next to sqlite3 printing the same rows"
printf '%-10s %-9s %9s %9s %9s %10s | %9s %9s %9s %10s | %6s\n' records report "median s" "best s" \
  "peak KB" bytes "median s" "best s" "peak KB" bytes ratio
for disks in 250 1000; do
  for report in detail filename; do
    read -r km kb kp kbytes sm sb sp sbytes <<<"${result[$disks,$report]}"
    printf '%-10s %-9s %9.3f %9.3f %9s %10s | %9.3f %9.3f %9s %10s | %6.2f\n' $((disks * 100)) \
      "$report" "$km" "$kb" "$kp" "$kbytes" "$sm" "$sb" "$sp" "$sbytes" "$(echo "$km / $sm" | bc -l)"
  done
done
echo "ratio = korvel median / sqlite3 median (goal: 1 or below); peak KB = resident high-water mark"
