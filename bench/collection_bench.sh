#!/usr/bin/env bash
# The questions a whole catalogue asks, at 1,000,000 file records:
# korvel-db find with a fixed first part (GAME*) and with a full name, and
# korvel-db duplicates --by name-size, next to sqlite3 running the same
# queries on the catalogue's SQLite export (korvel-db export --format
# sqlite: the eleven indexes, COLLATE NOCASE), with the peak memory of
# each run.
#
#   bash bench/collection_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers) in $TMPDIR, made
# here when it has no korvel-db yet.  RUNS=N runs of each (default 3); the
# table shows the median and the fastest (of a find: the mean of REPS runs
# back to back, default 20).  DISKS=N diskettes of 99 file
# records and a disk record each (default 10102: 1,000,098 file records).
#
# The catalogue: file record i (0, 1, ...) is named by k = i * 7919 mod
# 800,000 -- "GAME%04d.EXE" for every hundredth k, "F%06d.DAT" otherwise
# -- with a size of 1000 + k mod 50000.  So 200,000 names (and sizes) are
# on two diskettes, 8,000 names begin with GAME.
#   find GAME*    korvel-db find KORVEL 'GAME*' --format csv
#                 sqlite3: the file records with filename LIKE 'GAME%', each
#                 with its diskette's title (a join on the disk record)
#   find a name   the same for GAME0042.EXE (LIKE 'GAME0042.EXE')
#   duplicates    korvel-db duplicates KORVEL --format csv (the groups and
#                 every copy with its title)
#                 sqlite3: GROUP BY filename, size HAVING COUNT(DISTINCT
#                 disk) > 1 ORDER BY the wasted size (the groups only)
#   start         korvel-db --version and sqlite3 "SELECT 1;": what a run
#                 costs before it looks at anything (loading the programs)
# Goals: no slower than sqlite3; peak memory under 32 MB.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

bench_setup "$@"
disks="${DISKS:-10102}"
bench_build korvel-db
bench_need sqlite3
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (bash tools/install-deps.sh)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- fixtures ---------------------------------------------------------------
awk -v disks="$disks" 'BEGIN {
  OFS = "\t"; i = 0
  for (d = 1; d <= disks; d++) {
    t = int(d / 1000) + 1
    for (f = 1; f <= 99; f++) {
      k = (i * 7919) % 800000; i++
      name = k % 100 == 0 ? sprintf("GAME%04d.EXE", k / 100) : sprintf("F%06d.DAT", k)
      print d % 1000, t, "", "", "", "", "", "", "", "", "", "", "",
            name, "File", "03/07/91", "01:05 pm", sprintf("%08d", 1000 + k % 50000), "", "", "", "*", "",
            "", "", "", "R"
    }
    print d % 1000, t, "Disk " d, "Bench", "Bench", "03", "14", "15", "BENCH",
          "99", "0", "9900", "1000", "", "", "", "", "", "", "", "", "", "01/01/91",
          "", "", "H", "D"
  }
}' >"$work/rows.tsv"
mkdir -p "$work/cat"
make_catalogue "$db" "$work/cat/KORVEL"
"$db" --quiet add "$work/cat/KORVEL" <"$work/rows.tsv"
"$db" --quiet export "$work/cat/KORVEL" --format sqlite "$work/cat.sqlite"
records=$(sqlite3 "$work/cat.sqlite" "SELECT count(*) FROM records WHERE rec_type = 'R'")
echo "catalogue: $records file records on $disks diskettes; $runs runs each"

find_sql() {  # find_sql LIKE-PATTERN
  echo "SELECT f.diskno, f.disktray, d.disktitle, f.filename, f.size, f.date, f.comment2
        FROM records f LEFT JOIN records d
          ON d.diskno = f.diskno AND d.disktray = f.disktray AND d.header = 'H'
        WHERE f.filename LIKE '$1' AND f.rec_type = 'R';"
}
dup_sql="SELECT filename, size, COUNT(*), COUNT(DISTINCT disktray || '/' || diskno),
                SUM(CAST(size AS INTEGER)) - MAX(CAST(size AS INTEGER)) AS wasted
         FROM records WHERE rec_type = 'R' AND type = 'File'
         GROUP BY filename, size HAVING COUNT(DISTINCT disktray || '/' || diskno) > 1
         ORDER BY wasted DESC, filename;"

# run NAME REPS COMMAND...: REPS runs back to back, their mean seconds
# to NAME.t (the finds take milliseconds, so one run would mostly time the
# clock), the peak KB of one more run to NAME.m
run() {
  local name="$1" reps="$2" t0 i
  shift 2
  t0=$(now)
  for ((i = 0; i < reps; i++)); do "$@" >"$work/$name.out"; done
  echo "$(since "$t0") / $reps" | bc -l >>"$work/$name.t"
  /usr/bin/time -f %M -o "$work/mem" "$@" >"$work/$name.out"
  cat "$work/mem" >>"$work/$name.m"
}
reps="${REPS:-20}"
for _ in $(seq 1 "$runs"); do
  run kg "$reps" "$db" --quiet find "$work/cat/KORVEL" 'GAME*' --format csv
  run sg "$reps" sqlite3 -csv "$work/cat.sqlite" "$(find_sql 'GAME%')"
  run kn "$reps" "$db" --quiet find "$work/cat/KORVEL" GAME0042.EXE --format csv
  run sn "$reps" sqlite3 -csv "$work/cat.sqlite" "$(find_sql 'GAME0042.EXE')"
  run kv "$reps" "$db" --version
  run sv "$reps" sqlite3 -csv "$work/cat.sqlite" "SELECT 1;"
  run kd 1 "$db" --quiet duplicates "$work/cat/KORVEL" --format csv
  run sd 1 sqlite3 -csv "$work/cat.sqlite" "$dup_sql"
done
# The same answers: hits, and groups.
[ "$(($(wc -l <"$work/kg.out") - 1))" -eq "$(wc -l <"$work/sg.out")" ] || { echo "find GAME* differs" >&2; exit 1; }
[ "$(($(wc -l <"$work/kn.out") - 1))" -eq "$(wc -l <"$work/sn.out")" ] || { echo "find a name differs" >&2; exit 1; }
groups=$(tail -n +2 "$work/kd.out" | cut -d, -f1 | sort -u | wc -l)
[ "$groups" -eq "$(wc -l <"$work/sd.out")" ] || { echo "duplicates differ: $groups groups" >&2; exit 1; }
echo "hits: GAME* $(($(wc -l <"$work/kg.out") - 1)), GAME0042.EXE $(($(wc -l <"$work/kn.out") - 1)); duplicate groups $groups"

row() {  # row LABEL KORVEL PEER
  read -r km kb < <(stats <"$work/$2.t")
  read -r sm sb < <(stats <"$work/$3.t")
  printf '| %s | %.3f s (%.3f) | %.1f MB | %.3f s (%.3f) | %.1f MB | %.2f |\n' "$1" "$km" "$kb" \
    "$(echo "$(sort -g "$work/$2.m" | tail -1) / 1024" | bc -l)" "$sm" "$sb" \
    "$(echo "$(sort -g "$work/$3.m" | tail -1) / 1024" | bc -l)" "$(echo "$km / $sm" | bc -l)"
}
echo
echo "| question | korvel-db | its peak memory | sqlite3 | its peak memory | ratio |"
echo "|---|---|---|---|---|---|"
row "find 'GAME*'" kg sg
row "find GAME0042.EXE" kn sn
row "duplicates --by name-size" kd sd
row "(start and end alone: --version, SELECT 1)" kv sv
