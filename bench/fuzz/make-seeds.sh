#!/usr/bin/env bash
# Makes the seed inputs of the three fuzz harnesses in OUT_DIR:
#   OUT_DIR/fat       FAT12 images made by mkfs.fat and mtools (64 and 160
#                     KB, with files and sub-directories) and one cut short
#   OUT_DIR/catalogue .DB/.IDX pairs made by korvel-db (0, 5, 40 and 150
#                     records, two indexes, some deleted), each as the
#                     harness reads it: a 4-byte length, the .DB, the .IDX
#   OUT_DIR/image     the FAT images as ImageDisk and TeleDisk files (dsktrans),
#                     and one of each cut short
#   OUT_DIR/keys      a few terminal input sequences
#
#   bash bench/fuzz/make-seeds.sh BUILD_DIR OUT_DIR
# BUILD_DIR holds korvel-db (any build).
set -euo pipefail
build="$(cd "${1:?usage: make-seeds.sh BUILD_DIR OUT_DIR}" && pwd)"
out="${2:?usage: make-seeds.sh BUILD_DIR OUT_DIR}"
mkdir -p "$out/fat" "$out/image" "$out/catalogue" "$out/keys"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PATH="$PATH:/sbin:/usr/sbin" MTOOLS_SKIP_CHECK=1
cd "$work"

echo hello >a.txt
head -c 3000 /dev/zero | tr '\0' 'x' >b.bin
for k in 64 160; do
  mkfs.fat -C "img$k" "$k" >/dev/null
  mmd -i "img$k" ::SUB ::SUB/DEEP
  mcopy -i "img$k" a.txt ::README.TXT
  mcopy -i "img$k" b.bin ::SUB/B.BIN
  mcopy -i "img$k" a.txt ::SUB/DEEP/C.TXT
  mlabel -i "img$k" "::LABEL$k"
done
cp img64 img160 "$out/fat/"
head -c 20000 img64 >"$out/fat/cut64"
for k in 64 160; do
  dsktrans -itype raw "img$k" "$out/image/img$k.imd" -otype imd >/dev/null
  dsktrans -itype raw "img$k" "$out/image/img$k.td0" -otype tele >/dev/null
done
head -c 3000 "$out/image/img160.imd" >"$out/image/cut160.imd"
head -c 3000 "$out/image/img160.td0" >"$out/image/cut160.td0"

db="$build/korvel-db"
pair() {  # name records deletes
  rm -f S.DB S.IDX
  "$db" create ./S name kind note
  "$db" index-create ./S byname name
  "$db" index-create ./S bykind kind name
  awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "N%03d%s\tK%d\tnote %d\n", (i * 37) % n, substr("abcdefghij", 1, i % 10), i % 3, i }' |
    "$db" add ./S
  for i in $(seq 1 "$3"); do "$db" delete ./S --index byname "N$(printf %03d $((i * 5)))" >/dev/null 2>&1 || true; done
  python3 -c "
import struct
d = open('S.DB', 'rb').read(); x = open('S.IDX', 'rb').read()
open('$out/catalogue/$1', 'wb').write(struct.pack('<I', len(d)) + d + x)"
}
pair empty 0 0
pair small 5 0
pair mid 40 5
pair big 150 20

printf 'abc\033[A\033[1;5B\033OP\033[200~pasted\033[201~\xc3\xa9\033x\033[15~' >"$out/keys/1"
printf '\033' >"$out/keys/2"
printf '\033[<0;10;10M\033[?1;2c' >"$out/keys/3"
