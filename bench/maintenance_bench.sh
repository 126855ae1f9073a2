#!/usr/bin/env bash
# Speed of the database utilities, next to SQLite doing the same work on
# the same catalogue (the same 27 text fields, the same eleven indexes with
# their keys compared without regard to letter case).
#
#   bash bench/maintenance_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers, benchmarks on) in
# $TMPDIR, made here when it has no korvel-db or driver yet.  RUNS=N runs
# of each (default 3); the table shows the median.
#
#   1. "Create New Index file" on a catalogue of 100,000 records (1,000
#      detail disks of 99 files), against SQLite's REINDEX;
#   2. "Rebuild Data file" (the copy without free space, then a new index
#      file) on the same catalogue, against SQLite's VACUUM;
#   3. "Reorder Tray" of a tray of 500 disks of 50 files each (25,500
#      records, titles in scrambled order), against one SQLite transaction
#      that numbers the tray's disks by title and carries the file records
#      along.
# Each Korvel run is the whole program on the headless backend
# (bench_maintenance_driver), timed from the key that starts the utility to
# the screen that says it is done; each SQLite run is the sqlite3 shell on
# a fresh copy of its database, default settings (rollback journal, full
# sync).  Every run starts from a fresh copy, and the results are checked.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

bench_setup "$@"
bash "$here/tools/install-deps.sh"
bench_build -DKORVEL_BENCH=ON korvel-db bench_maintenance_driver
driver="$build/bench/bench_maintenance_driver"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ=UTC

# --- fixtures -------------------------------------------------------------
# catalogue.tsv: 100,000 records; tray.tsv: one tray of 500 disks and their
# 25,000 file records, the disks' titles a scrambled order of their numbers.
catalogue_rows 1000 1 >"$work/catalogue.tsv"
awk 'BEGIN {
  OFS = "\t"
  for (d = 1; d <= 500; d++) {
    t = (d * 337) % 500
    print d, 7, sprintf("Title %03d", t), "Bench", "Bench", "03", "14", "15", "BENCH", "50", "0",
          "5000", "1000", "", "", "", "", "", "", "", "", "", "01/01/91", "", "", "H", "D"
    for (f = 1; f <= 50; f++)
      print d, 7, "", "", "", "", "", "", "", "", "", "", "", "FILE" f ".TXT", "File",
            "03/07/91", "01:05 pm", "00000100", "", "", "", "*", "", "", "", "", "R"
  }
}' >"$work/tray.tsv"

make_fixture() {  # NAME TSV
  mkdir -p "$work/$1"
  (cd "$work/$1" && make_catalogue "$db" ./KORVEL && "$db" add ./KORVEL <"$2")
  { echo "CREATE TABLE catalogue ($(sqlite_columns TEXT));"; sqlite_indexes catalogue "COLLATE NOCASE"
    printf '.mode tabs\n.import %s catalogue\n' "$2"; } | sqlite3 "$work/$1/peer.sqlite"
}
make_fixture big "$work/catalogue.tsv"
make_fixture tray "$work/tray.tsv"

# --- runs -----------------------------------------------------------------
fresh() {  # FIXTURE -> a run directory with the catalogue
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$work/$1/KORVEL.DB" "$work/$1/KORVEL.IDX" "$work/$1/peer.sqlite" "$work/run/"
}
korvel_run() {  # FIXTURE OPERATION DONE_TEXT EXPECTED_RECORDS
  fresh "$1"
  local seconds
  # The program's farewell goes to standard output too: the figure is the
  # last line.
  seconds=$("$driver" "$work/run" d "$2" "$3" | tail -n 1)
  local count
  count=$("$db" dump "$work/run/KORVEL" | wc -l)
  [ "$count" -eq "$4" ] || { echo "korvel: $count records after '$2', expected $4" >&2; exit 1; }
  "$db" check "$work/run/KORVEL" >/dev/null || { echo "korvel: check failed after '$2'" >&2; exit 1; }
  echo "$seconds"
}
sqlite_run() {  # FIXTURE SQL
  fresh "$1"
  local start
  start=$(now)
  sqlite3 "$work/run/peer.sqlite" "$2"
  since "$start"
}
reorder_sql="BEGIN;
CREATE TEMP TABLE renumber AS
  SELECT diskno AS old, ROW_NUMBER() OVER (ORDER BY disktitle COLLATE NOCASE, rowid) AS new
  FROM catalogue WHERE disktray = '7' AND header = 'H';
UPDATE catalogue SET diskno = (SELECT new FROM renumber WHERE old = catalogue.diskno)
  WHERE disktray = '7';
COMMIT;"

row() {  # LABEL KORVEL_TIMES SQLITE_TIMES
  local k s
  k=$(printf '%s\n' $2 | median)
  s=$(printf '%s\n' $3 | median)
  printf '| %-40s | %8.3f s | %8.3f s | %6.2f |\n' "$1" "$k" "$s" "$(echo "$k / $s" | bc -l)"
}
times() { local i; for i in $(seq 1 "$runs"); do "$@"; done; }

new_index=$(times korvel_run big c "ALL DONE!" 100000)
reindex=$(times sqlite_run big "REINDEX;")
rebuild=$(times korvel_run big by "ALL DONE!" 100000)
vacuum=$(times sqlite_run big "VACUUM;")
reorder=$(times korvel_run tray "o7<Enter><Enter>" "Re-ordering completed" 25500)
peer_reorder=$(times sqlite_run tray "$reorder_sql")

# The re-order's result: disk numbers 1 to 500 in title order.
fresh tray
"$driver" "$work/run" d "o7<Enter><Enter>" "Re-ordering completed" >/dev/null
"$db" dump "$work/run/KORVEL" --index Idex3 | awk -F'\t' '$26 == "H" { n++; if ($1 != n) bad = 1 } END { exit bad || n != 500 }' ||
  { echo "korvel: the re-ordered tray is not numbered 1-500 in title order" >&2; exit 1; }

echo "| work (median of $runs) | Korvel | SQLite | ratio |"
echo "|---|---|---|---|"
row "Create New Index file / REINDEX" "$new_index" "$reindex"
row "Rebuild Data file / VACUUM" "$rebuild" "$vacuum"
row "Reorder Tray 500 x 50 / UPDATE" "$reorder" "$peer_reorder"
