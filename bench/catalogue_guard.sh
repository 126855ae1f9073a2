#!/usr/bin/env bash
# A fixed sequence of database operations through korvel-db, for checking
# that a change to the engine leaves the files it writes byte for byte the
# same: run it before and after the change and compare the checksums.
#
#   bash bench/catalogue_guard.sh BUILD_DIR [OUT_DIR] [BUFFERS]
#
# Builds the catalogue's 27 fields and eleven indexes, adds 30,000 records
# of varied key lengths (a fixed pseudo-random sequence), deletes 300 of
# them one by one through three different indexes, adds 5,000 more, drops
# and re-creates an index, and prints the MD5 of KORVEL.DB and KORVEL.IDX
# after each stage.  OUT_DIR (default: a temporary directory, also when
# given as "") keeps the files.  BUFFERS runs every korvel-db command with
# that buffer pool (--buffers); the sums must be the same with any count.
set -euo pipefail
# shellcheck source=bench/catalogue_schema.sh
source "$(dirname "$0")/catalogue_schema.sh"
build="${1:?usage: catalogue_guard.sh BUILD_DIR [OUT_DIR] [BUFFERS]}"
out="${2:-$(mktemp -d)}"
tool="$build/korvel-db"
buffers="${3:-}"
db() { if [ -n "$buffers" ]; then "$tool" --buffers "$buffers" "$@"; else "$tool" "$@"; fi; }
mkdir -p "$out"
cd "$out"
rm -f KORVEL.DB KORVEL.IDX
make_catalogue db ./KORVEL
sums() { echo "$1 $(md5sum KORVEL.DB | cut -c1-32) $(md5sum KORVEL.IDX | cut -c1-32)"; }
sums created
# records: awk's own generator with a fixed seed and a linear one of our
# own for the values, so the sequence does not depend on awk's version
records() {
  awk -v n="$1" -v s="$2" 'BEGIN {
    OFS = "\t"; x = s
    for (i = 1; i <= n; i++) {
      x = (x * 1103515245 + 12345) % 2147483648; a = int(x / 65536)
      x = (x * 1103515245 + 12345) % 2147483648; b = int(x / 65536)
      name = sprintf("F%0*d.%s", 1 + a % 7, b % 100000, substr("TXTDATEXECOMBAS", 1 + 3 * (a % 5), 3))
      title = substr("Diskette of assorted programs and letters", 1, 1 + b % 40)
      print a % 600, 1 + b % 40, title, "Cat" (a % 13), "Sub" (b % 17), "03", "14", "91", "VOL" (a % 50),
            "", "", "", "", name, "File", "03/07/91", "01:05 pm", sprintf("%08d", b), "", "", "", "*",
            (a % 3 == 0 ? "" : sprintf("%02d/%02d/9%d", 1 + a % 12, 1 + b % 28, a % 10)),
            "", "", (b % 5 == 0 ? "H" : ""), (b % 5 == 0 ? "D" : "R")
    }
  }'
}
records 30000 7 | db add ./KORVEL
sums added
# deletes: values taken from the records themselves
db dump ./KORVEL --index Idex4 | awk -F'\t' 'NR % 100 == 1 { print $14 "\t" $27 }' |
  while IFS=$'\t' read -r f r; do db delete ./KORVEL --index Idex4 "$f" "$r"; done >/dev/null
db dump ./KORVEL --index Idex1 | awk -F'\t' 'NR % 300 == 7 { print $1 "\t" $2 "\t" $26 }' |
  while IFS=$'\t' read -r d t h; do db delete ./KORVEL --index Idex1 "$d" "$t" "$h"; done >/dev/null
db dump ./KORVEL --index Idex3 | awk -F'\t' 'NR % 1000 == 3 { print $3 "\t" $26 }' |
  while IFS=$'\t' read -r t h; do db delete ./KORVEL --index Idex3 "$t" "$h"; done >/dev/null
sums deleted
records 5000 99 | db add ./KORVEL
sums added-again
db index-drop ./KORVEL Idex6
db index-create ./KORVEL Idex6 disk_cat header
sums reindexed
db check ./KORVEL >/dev/null && echo "check passed"
