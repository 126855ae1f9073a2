#!/usr/bin/env bash
# Runs every test under other clocks, time zones and locales, and on two
# cores, to find tests that pass only at some hour, on some date, in some
# zone or with some language.
#
#   bash tools/test-clocks.sh            # every case (the list below)
#   bash tools/test-clocks.sh NAME...    # only these cases (--list names them)
#   bash tools/test-clocks.sh -R REGEX   # only the tests CTest's -R selects
#
# The clock is moved with libfaketime (LD_PRELOAD): every process of a run
# (ctest, the tests, korvel, tmux, mtools) sees the same offset from the real
# time, so the clock still runs and processes agree on it.  File times that
# stat returns are left real (NO_FAKE_STAT), as the monotonic clock is, so
# timeouts keep their length.  AddressSanitizer wants to be first in the
# library list and clashes with the preloaded library, so the runs use a
# build without sanitizers of their own, in build-clocks/ (KORVEL_CLOCKS_BUILD
# chooses another).  KORVEL_JOBS sets the parallel jobs (default: all
# cores).  Logs: build-clocks/clock-logs/NAME.log.  Exit status 1 when any
# case failed.
set -euo pipefail
cd "$(dirname "$0")/.."

# name | TZ | the moment the run starts (GNU date -d, read in that zone) | LC_ALL | cores (0: all)
cases=(
  "utc-0030|UTC|00:30|C.UTF-8|0"
  "la-0300|America/Los_Angeles|03:00|C.UTF-8|0"
  "kolkata-0959|Asia/Kolkata|09:59:30|C.UTF-8|0"
  "kiritimati-noon|Pacific/Kiritimati|12:00|C.UTF-8|0"
  "utc-midnight|UTC|23:59:30|C.UTF-8|0"
  "la-dst-start|America/Los_Angeles|2027-03-14 01:59:30|C.UTF-8|0"
  "berlin-dst-end|Europe/Berlin|2027-10-31 00:59:30 UTC|de_DE.UTF-8|0"
  "kolkata-year-end|Asia/Kolkata|2026-12-31 23:59:30|C.UTF-8|0"
  "utc-2038|UTC|2038-01-19 03:13:30|C.UTF-8|0"
  "la-2099|America/Los_Angeles|2099-12-31 23:59:30|C.UTF-8|0"
  "german-0800|Europe/Berlin|08:00|de_DE.UTF-8|0"
  "c-two-cores|Asia/Kolkata|09:00|C|2"
)

regex=""
wanted=()
while [ $# -gt 0 ]; do
  case "$1" in
    -R) regex="$2"; shift 2 ;;
    --list) for c in "${cases[@]}"; do echo "${c%%|*}"; done; exit 0 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) wanted+=("$1"); shift ;;
  esac
done

bash tools/install-deps.sh clocks
jobs="${KORVEL_JOBS:-$(nproc)}"
build="${KORVEL_CLOCKS_BUILD:-build-clocks}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

faketime_lib="$(find /usr/lib /usr/local/lib -name libfaketime.so.1 2>/dev/null | head -n 1)"
[ -n "$faketime_lib" ] || { echo "libfaketime.so.1 not found (apt-get install faketime)" >&2; exit 2; }

# The German locale, made when it is missing (it needs root).
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 ||
    echo "note: cannot make the de_DE.UTF-8 locale; those cases run in C.UTF-8" >&2
fi

logs="$build/clock-logs"
mkdir -p "$logs"
failed=()
started=$(date +%s)
for c in "${cases[@]}"; do
  IFS='|' read -r name zone moment lang cores <<<"$c"
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " =~ " $name " ]]; then continue; fi
  if ! locale -a 2>/dev/null | grep -qix "$(echo "$lang" | sed 's/UTF-8/utf-\\?8/')"; then lang=C.UTF-8; fi
  target=$(TZ="$zone" date -d "$moment" +%s)
  offset=$((target - $(date +%s)))
  sign="+"
  [ "$offset" -lt 0 ] && sign=""
  pin=()
  run_jobs="$jobs"
  if [ "$cores" -gt 0 ]; then
    pin=(taskset -c "0-$((cores - 1))")
    run_jobs=$((cores * 2))  # more jobs than cores: load as well
  fi
  args=(--test-dir "$build" -j"$run_jobs" --timeout 900 --output-on-failure)
  [ -n "$regex" ] && args+=(-R "$regex")
  printf '%-18s %-20s %s (%s)%s ... ' "$name" "$zone" "$(TZ="$zone" date -d "@$target" '+%Y-%m-%d %H:%M:%S %Z')" \
    "$lang" "$([ "$cores" -gt 0 ] && echo ", $cores cores")"
  t0=$(date +%s)
  if env TZ="$zone" LC_ALL="$lang" LANG="$lang" LD_PRELOAD="$faketime_lib" FAKETIME="$sign$offset" \
      FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 "${pin[@]}" ctest "${args[@]}" </dev/null >"$logs/$name.log" 2>&1; then
    echo "passed ($(( $(date +%s) - t0 )) s)"
  else
    echo "FAILED ($(( $(date +%s) - t0 )) s), see $logs/$name.log"
    sed -n '/The following tests FAILED:/,$p' "$logs/$name.log" | grep -E '^\s+[0-9]+ - ' || true
    failed+=("$name")
  fi
done
echo "$(( $(date +%s) - started )) s in all"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "every case passed"
