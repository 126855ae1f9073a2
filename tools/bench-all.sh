#!/usr/bin/env bash
# One run of every benchmark, one after another, each with its peer in the
# same run, its output kept in OUT_DIR/<name>.txt (default bench-run/ in
# the build directory).  What each figure covers is said at the top of each
# script and in docs/performance.md.
#
#   bash tools/bench-all.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR: a Release build with the benchmarks (made here when it has no
# korvel yet: -DKORVEL_TESTS=OFF -DKORVEL_BENCH=ON).  Takes about an hour on
# the development machine, most of it the engine's 1,000,000-record rows.
set -uo pipefail
cd "$(dirname "$0")/.."
build="$(realpath -m "${1:-build-rel}")"
out="$(realpath -m "${2:-$build/bench-run}")"
if [ ! -x "$build/korvel" ] || [ ! -x "$build/bench/bench_engine_vs_sqlite" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF -DKORVEL_BENCH=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null || exit 1
fi
mkdir -p "$out"
export LC_ALL=C TZ=UTC

run() {
  local name="$1"
  shift
  echo "== $name: $*" >&2
  local start=$SECONDS
  { echo "# $*"; "$@"; } >"$out/$name.txt" 2>&1
  echo "   exit $?, $((SECONDS - start)) s" >&2
}

# Start-up: 300 runs of each in turn, the mean of each loop.
startup() {
  local i t0 t1
  for round in 1 2 3; do
    for cmd in "$build/korvel --version" "$build/korvel-db --version" "sqlite3 -version"; do
      t0=$(date +%s%N)
      for i in $(seq 300); do $cmd >/dev/null; done
      t1=$(date +%s%N)
      printf 'round %d  %-40s %.3f ms\n' "$round" "${cmd##*/}" "$(echo "($t1 - $t0) / 300000000" | bc -l)"
    done
  done
}

run startup startup
run screen_paint "$build/bench/bench_screen_paint" "$build/korvel"
run terminal_paint "$build/bench/bench_terminal_paint_bench"
run catalogue bash bench/catalogue_bench.sh "$build"
run bulk bash bench/bulk_bench.sh "$build"
run container bash bench/container_bench.sh "$build"
run browse "$build/bench/bench_browse_bench"
run filemgr "$build/bench/bench_filemgr_listing" "$build/korvel"
run print bash bench/print_bench.sh "$build"
run render bash bench/render_bench.sh "$build"
run exchange bash bench/exchange_bench.sh "$build"
run maintenance bash bench/maintenance_bench.sh "$build"
run collection bash bench/collection_bench.sh "$build"
run dat bash bench/dat_bench.sh "$build"
run web bash bench/web_bench.sh "$build"
run engine "$build/bench/bench_engine_vs_sqlite" --sizes 10000,100000,1000000 --reps 3
echo "outputs in $out" >&2
