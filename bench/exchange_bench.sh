#!/usr/bin/env bash
# Export and import of a 100,000-record catalogue as CSV with korvel-db,
# next to the sqlite3 shell exporting (`sqlite3 -csv`) and importing
# (`.import --csv`) the same rows.
#
#   bash bench/exchange_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers) in $TMPDIR, made
# here when it has no korvel-db yet.  RUNS=N runs of each (default 3); the
# table shows the median and the fastest.  DISKS=N diskettes of 100
# records each (default 1000).
#
# The catalogue: disks of 99 file records and one disk record, as in the
# other catalogue benchmarks.  Its SQLite copy holds the same rows in one
# table of 27 TEXT columns (COLLATE NOCASE) with the eleven indexes.
#   export  korvel-db export KORVEL --format csv > file
#           sqlite3 -csv -header copy.sqlite 'SELECT * FROM records' > file
#   import  korvel-db import NEW --format csv < file, NEW an empty
#           catalogue with its eleven indexes
#           sqlite3 new.sqlite '.import --csv --skip 1 file records', the
#           table and its eleven indexes made empty before (and, for
#           reference, the indexes made after the rows)
# Each run starts from a fresh copy of the empty target.  The goal: no
# slower than sqlite3 on either.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

bench_setup "$@"
disks="${DISKS:-1000}"
bench_build korvel-db
bench_need sqlite3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

typed=$(sqlite_columns "TEXT COLLATE NOCASE")
indexes=$(sqlite_indexes records)

# --- fixtures ---------------------------------------------------------------
mkdir -p "$work/src" "$work/empty"
(cd "$work/src" && make_catalogue "$db" ./KORVEL)
(cd "$work/empty" && make_catalogue "$db" ./KORVEL)
catalogue_rows "$disks" "" "comment #, with a comma" "label comment" >"$work/rows.tsv"
"$db" --quiet add "$work/src/KORVEL" <"$work/rows.tsv"
sqlite3 "$work/copy.sqlite" <<SQL
CREATE TABLE records ($typed);
.mode tabs
.import $work/rows.tsv records
$indexes
SQL
sqlite3 "$work/empty.sqlite" "CREATE TABLE records ($typed); $indexes"
sqlite3 "$work/bare.sqlite" "CREATE TABLE records ($typed);"
records=$(sqlite3 "$work/copy.sqlite" 'SELECT count(*) FROM records')
echo "catalogue: $records records; $runs runs each"

# --- runs ---------------------------------------------------------------------
time_of() {  # time_of COMMAND...: seconds
  local t0
  t0=$(now)
  "$@"
  since "$t0"
}
korvel_export() { "$db" --quiet export "$work/src/KORVEL" --format csv >"$work/korvel.csv"; }
sqlite_export() { sqlite3 -csv -header "$work/copy.sqlite" 'SELECT * FROM records' >"$work/sqlite.csv"; }
korvel_import() { "$db" --quiet import "$work/new/KORVEL" --format csv <"$work/korvel.csv"; }
sqlite_import() { sqlite3 "$work/new.sqlite" ".import --csv --skip 1 $work/sqlite.csv records"; }
sqlite_import_then_index() { sqlite3 "$work/new.sqlite" ".import --csv --skip 1 $work/sqlite.csv records" "$indexes"; }

: >"$work/t.ke"; : >"$work/t.se"; : >"$work/t.ki"; : >"$work/t.si"; : >"$work/t.sb"
for _ in $(seq 1 "$runs"); do
  time_of korvel_export >>"$work/t.ke"
  time_of sqlite_export >>"$work/t.se"
  rm -rf "$work/new" && cp -r "$work/empty" "$work/new"
  time_of korvel_import >>"$work/t.ki"
  cp "$work/empty.sqlite" "$work/new.sqlite"
  time_of sqlite_import >>"$work/t.si"
  cp "$work/bare.sqlite" "$work/new.sqlite"
  time_of sqlite_import_then_index >>"$work/t.sb"
done
# The import gave the records of the export back.
[ "$("$db" dump "$work/new/KORVEL" | md5sum)" = "$("$db" dump "$work/src/KORVEL" | md5sum)" ] ||
  { echo "the imported catalogue differs" >&2; exit 1; }
[ "$(wc -l <"$work/korvel.csv")" -eq $((records + 1)) ] || { echo "the export has the wrong length" >&2; exit 1; }

row() {  # row LABEL KORVEL_FILE PEER_FILE PEER_LABEL
  read -r km kb < <(stats <"$2")
  read -r sm sb < <(stats <"$3")
  printf '| %s | %.3f s (%.3f) | %s | %.3f s (%.3f) | %.1f |\n' "$1" "$km" "$kb" "$4" "$sm" "$sb" \
    "$(echo "$km / $sm" | bc -l)"
}
echo
echo "| work | korvel-db | peer | sqlite3 | ratio |"
echo "|---|---|---|---|---|"
row "export CSV" "$work/t.ke" "$work/t.se" "sqlite3 -csv SELECT *"
row "import CSV" "$work/t.ki" "$work/t.si" ".import --csv into indexed table"
row "import CSV" "$work/t.ki" "$work/t.sb" ".import --csv, then the indexes"
echo
echo "CSV sizes: korvel-db $(wc -c <"$work/korvel.csv") bytes, sqlite3 $(wc -c <"$work/sqlite.csv") bytes"
