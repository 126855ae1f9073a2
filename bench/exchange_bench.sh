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
# shellcheck source=bench/catalogue_schema.sh
source "$(dirname "$0")/catalogue_schema.sh"

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${TMPDIR:-/tmp}/korvel-bench-build}"
runs="${RUNS:-3}"
disks="${DISKS:-1000}"
if [ ! -x "$build/korvel-db" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF >/dev/null
  cmake --build "$build" -j4 --target korvel-db >/dev/null
fi
command -v sqlite3 >/dev/null || { echo "needs sqlite3 (bash tools/install-deps.sh)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
db="$build/korvel-db"

now() { date +%s.%N; }
stats() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1] }'; }

cols="diskno disktray disktitle disk_cat disk_sub datemo dateda dateyr volumeid no_files no_dir used avail
  filename type date time size read hidden system archive labeldate comment1 comment2 header rec_type"
typed=$(echo $cols | sed 's/\([a-z_0-9][a-z_0-9]*\)/\1 TEXT COLLATE NOCASE,/g; s/,$//')
indexes="CREATE INDEX Idex1 ON records (diskno, disktray, header);
CREATE INDEX Idex1a ON records (diskno, disktray, rec_type);
CREATE INDEX Idex6 ON records (disk_cat, header);
CREATE INDEX Idex6a ON records (disk_cat, rec_type);
CREATE INDEX Idex7 ON records (disk_sub, header);
CREATE INDEX Idex7a ON records (disk_sub, rec_type);
CREATE INDEX Idex4 ON records (filename, rec_type);
CREATE INDEX Idex8 ON records (header);
CREATE INDEX Idex2 ON records (disktray, header);
CREATE INDEX Idex3 ON records (disktitle, header);
CREATE INDEX Idex5 ON records (labeldate, header);"

# --- fixtures ---------------------------------------------------------------
mkdir -p "$work/src" "$work/empty"
(cd "$work/src" && make_catalogue "$db" ./KORVEL)
(cd "$work/empty" && make_catalogue "$db" ./KORVEL)
awk -v disks="$disks" 'BEGIN {
  OFS = "\t"
  for (d = 1; d <= disks; d++) {
    for (f = 1; f <= 99; f++)
      print d % 1000, int(d / 1000) + 1, "", "", "", "", "", "", "", "", "", "", "",
            "FILE" f ".TXT", "File", "03/07/91", "01:05 pm", "00000100", "", "", "", "*", "",
            "", "comment " f ", with a comma", "", "R"
    print d % 1000, int(d / 1000) + 1, "Disk " d, "Bench", "Bench", "03", "14", "15", "BENCH",
          "99", "0", "9900", "1000", "", "", "", "", "", "", "", "", "", "01/01/91",
          "label comment", "", "H", "D"
  }
}' >"$work/rows.tsv"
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
  local t0 t1
  t0=$(now)
  "$@"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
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
