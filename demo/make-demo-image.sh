#!/usr/bin/env bash
# Makes the demo diskette: a labelled 1.44 MB FAT12 image holding demo/disk/.
# Git keeps no file times, so the files get fixed dates here.
set -euo pipefail
out="$1"
src="$(cd "$(dirname "$0")" && pwd)/disk"
tmp="$out.tmp"
work="$(mktemp -d)"
trap 'rm -rf "$work" "$tmp"' EXIT
PATH="$PATH:/sbin:/usr/sbin"
cp -r "$src"/. "$work"/
find "$work" -type f -exec touch -d '1991-03-14 10:22:30' {} +
rm -f "$tmp"
mkfs.fat -C -F 12 -n KORVELDEMO -i 19870704 "$tmp" 1440 >/dev/null
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
for f in "$work"/*; do
  if [ -d "$f" ]; then
    mmd -i "$tmp" "::$(basename "$f")"
    for g in "$f"/*; do mcopy -m -i "$tmp" "$g" "::$(basename "$f")/"; done
  else
    mcopy -m -i "$tmp" "$f" ::
  fi
done
mv "$tmp" "$out"
trap 'rm -rf "$work"' EXIT
