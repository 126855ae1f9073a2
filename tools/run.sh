#!/usr/bin/env bash
# Builds Korvel and runs it on its defaults, with the demo diskette in A:.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
exec ./build/korvel --drive A:=build/demo.img "$@"
