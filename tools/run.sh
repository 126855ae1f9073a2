#!/usr/bin/env bash
# Builds Korvel and runs it on its defaults, with the demo diskette in A:.
# C: is the directory you run this from: korvl.ini and the catalogue
# (KORVEL.DB, KORVEL.IDX) are made there.  KORVEL_BUILD_DIR chooses the
# build directory (default: build/ in the source tree).
set -euo pipefail
here="$(pwd)"
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVEL_BUILD_DIR:-$src/build}"
bash "$src/tools/install-deps.sh"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvel korvel-db korvel-print demo_image >/dev/null
cd "$here"
exec "$build/korvel" --drive "A:=$build/demo.img" "$@"
