#!/usr/bin/env bash
# Makes the demo diskette: a labelled 1.44 MB FAT12 image holding demo/disk/.
# Git keeps no file times, so every entry gets a fixed date here, and the
# image is the same whenever and wherever it is built: the files and
# directories are copied with their times (mcopy -m, from a copy whose
# times were set), the tools run in UTC, mkfs.fat --invariant writes a fixed
# label date and the serial number is given.
set -euo pipefail
out="$1"
src="$(cd "$(dirname "$0")" && pwd)/disk"
tmp="$out.tmp"
work="$(mktemp -d)"
trap 'rm -rf "$work" "$tmp"' EXIT
PATH="$PATH:/sbin:/usr/sbin"
export TZ=UTC LC_ALL=C MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
# Anything mtools would still stamp with the current time gets this one.
export SOURCE_DATE_EPOCH=668946150  # 1991-03-14 10:22:30 UTC
cp -r "$src"/. "$work"/
find "$work" -exec touch -d '1991-03-14 10:22:30 UTC' {} +
rm -f "$tmp"
mkfs.fat --invariant -C -F 12 -n KORVELDEMO -i 19870704 "$tmp" 1440 >/dev/null
for f in "$work"/*; do
  if [ -d "$f" ]; then
    # An empty directory with the fixed time, then its files in name order.
    empty="$work/.empty-$(basename "$f")"
    mkdir "$empty"
    touch -d '1991-03-14 10:22:30 UTC' "$empty"
    mcopy -s -m -i "$tmp" "$empty" "::$(basename "$f")"
    for g in "$f"/*; do mcopy -m -i "$tmp" "$g" "::$(basename "$f")/"; done
  else
    mcopy -m -i "$tmp" "$f" ::
  fi
done
mv "$tmp" "$out"
trap 'rm -rf "$work"' EXIT
