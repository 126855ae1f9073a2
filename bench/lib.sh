# Sourced by the benchmark scripts: the build they measure, the tools they
# need, clocks and medians, peak memory, the benchmarks' catalogue and its
# SQLite copy, and korvel driven in a real terminal (tmux).
#
#   source "$(dirname "$0")/lib.sh"
#   bench_setup "$@"              # here, build, runs (RUNS, default 3)
#   bench_build korvel korvel-db  # a Release build unless they are there
#   bench_need tmux sqlite3
#
# Every figure is printed by the script; nothing here prints to standard
# output except the functions whose value is their output.
# shellcheck shell=bash
# The variables set here are the scripts' (shellcheck sees one file):
# shellcheck disable=SC2034

# shellcheck source=bench/catalogue_schema.sh
source "$(dirname "${BASH_SOURCE[0]}")/catalogue_schema.sh"

# --- build and tools ----------------------------------------------------------

# bench_setup [BUILD_DIR]: here (the source tree), build (BUILD_DIR, else
# $BENCH_DEFAULT_BUILD, else a build in $TMPDIR), db (its korvel-db) and
# runs (RUNS, default 3).
bench_setup() {
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="${1:-${BENCH_DEFAULT_BUILD:-${TMPDIR:-/tmp}/korvel-bench-build}}"
  runs="${RUNS:-3}"
  db="$build/korvel-db"
}

# bench_build [-DOPTION=VALUE ...] TARGET...: configures and builds the
# targets in $build (Release, no sanitizers, no tests, and the options
# given) unless each is there already: $build/TARGET, or
# $build/bench/TARGET for a benchmark program (bench_*).
bench_build() {
  local options=() targets=() t missing=0
  for t in "$@"; do
    case "$t" in -D*) options+=("$t") ;; *) targets+=("$t") ;; esac
  done
  for t in "${targets[@]}"; do
    case "$t" in bench_*) [ -x "$build/bench/$t" ] || missing=1 ;; *) [ -x "$build/$t" ] || missing=1 ;; esac
  done
  [ "$missing" = 1 ] || return 0
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF "${options[@]}" >/dev/null
  cmake --build "$build" -j8 --target "${targets[@]}" >/dev/null
}

# bench_need TOOL...: stops the script when a tool is missing.
bench_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "needs $tool (bash tools/install-deps.sh)" >&2; exit 1; }
  done
}

# --- clocks, medians, memory --------------------------------------------------

now() { date +%s.%N; }
# since START: the seconds from START (a now) to now.
since() { echo "$(now) - $1" | bc -l; }
# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# stats: "MEDIAN FASTEST" of the numbers on standard input.
stats() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1] }'; }
# proc_kb PID FIELD: a memory figure of a running process in KB, from
# /proc/PID/status (VmHWM: its peak resident memory, VmRSS: the present).
proc_kb() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null || true; }

# --- the benchmarks' catalogue ------------------------------------------------

# catalogue_rows DISKS [TRAY] [FILE_COMMENT] [DISK_COMMENT]: records for
# `korvel-db add`, one a line: DISKS diskettes numbered d % 1000 for d = 1
# .. DISKS, each 99 file records (FILE1.TXT .. FILE99.TXT) then its disk
# record.  TRAY is every diskette's tray; without it tray 1 holds d 1-999,
# tray 2 d 1000-1999 and so on.  FILE_COMMENT, its "#" the file's number,
# is each file record's comment; DISK_COMMENT each disk record's.
catalogue_rows() {
  awk -v disks="$1" -v tray="${2:-}" -v file_comment="${3:-}" -v disk_comment="${4:-}" 'BEGIN {
    OFS = "\t"
    for (d = 1; d <= disks; d++) {
      t = tray != "" ? tray : int(d / 1000) + 1
      for (f = 1; f <= 99; f++) {
        c = file_comment
        gsub(/#/, f, c)
        print d % 1000, t, "", "", "", "", "", "", "", "", "", "", "",
              "FILE" f ".TXT", "File", "03/07/91", "01:05 pm", "00000100", "", "", "", "*", "",
              "", c, "", "R"
      }
      print d % 1000, t, "Disk " d, "Bench", "Bench", "03", "14", "15", "BENCH",
            "99", "0", "9900", "1000", "", "", "", "", "", "", "", "", "", "01/01/91",
            disk_comment, "", "H", "D"
    }
  }'
}

# The catalogue's 27 fields in their order.
catalogue_fields="diskno disktray disktitle disk_cat disk_sub datemo dateda dateyr volumeid no_files
  no_dir used avail filename type date time size read hidden system archive labeldate comment1
  comment2 header rec_type"

# sqlite_columns TYPE: the fields as SQLite column definitions, "diskno
# TYPE, disktray TYPE, ...".
sqlite_columns() {
  local cols="" f
  for f in $catalogue_fields; do cols="$cols${cols:+, }$f $1"; done
  echo "$cols"
}

# sqlite_indexes TABLE [KEY_SUFFIX]: the catalogue's eleven indexes as
# SQLite statements on TABLE, one a line, KEY_SUFFIX (such as "COLLATE
# NOCASE") after each key column.
sqlite_indexes() {
  local table="$1" suffix="${2:+ $2}" name keys key cols
  while read -r name keys; do
    cols=""
    for key in $keys; do cols="$cols${cols:+, }$key$suffix"; done
    echo "CREATE INDEX $name ON $table ($cols);"
  done <<'INDEXES'
Idex1 diskno disktray header
Idex1a diskno disktray rec_type
Idex6 disk_cat header
Idex6a disk_cat rec_type
Idex7 disk_sub header
Idex7a disk_sub rec_type
Idex4 filename rec_type
Idex8 header
Idex2 disktray header
Idex3 disktitle header
Idex5 labeldate header
INDEXES
}

# --- korvel in a real terminal --------------------------------------------------
# One tmux server per script, on the socket $socket (set it, and kill the
# server in the script's EXIT trap); its one window is 80 x 25.

# korvel_session DIR ARGUMENTS: starts korvel in DIR with the arguments (a
# shell text) in the session's window.
# shellcheck disable=SC2154
korvel_session() {
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$1' && TERM=xterm-256color exec '$build/korvel' $2"
}
screen() { tmux -L "$socket" capture-pane -p; }
# wait_for TEXT [SECONDS]: until the screen shows TEXT (default 600 s).
wait_for() {
  local text="$1" until=$((SECONDS + ${2:-600}))
  while ! screen | grep -qF -- "$text"; do
    [ "$SECONDS" -lt "$until" ] || { echo "timed out waiting for: $text" >&2; screen >&2; exit 1; }
  done
}
# wait_gone TEXT [SECONDS]: until the screen no longer shows TEXT.
wait_gone() {
  local text="$1" until=$((SECONDS + ${2:-600}))
  while screen | grep -qF -- "$text"; do
    [ "$SECONDS" -lt "$until" ] || { echo "timed out waiting for the end of: $text" >&2; exit 1; }
    sleep 0.005
  done
}
# keys KEY...: tmux key names, then a pause as a typist makes.
keys() { tmux -L "$socket" send-keys "$@"; sleep 0.1; }

# report_ready ITEM PROMPTS: from the main menu to the Reports Menu item
# ITEM (its key), Enter on each of its PROMPTS questions, up to "Please
# Ready Your Printer".
report_ready() {
  wait_for "Index Reports" 30
  keys i
  wait_for "Reports Menu"
  keys "$1"
  local _
  for _ in $(seq 1 "$2"); do wait_for "BLANK selects ALL"; keys Enter; done
  wait_for "Please Ready Your Printer"
}

# korvel_quit: from the Reports Menu out of the program, and the session
# ended.
korvel_quit() {
  keys r
  wait_for "QUIT To DOS"
  keys q
  while tmux -L "$socket" has-session 2>/dev/null; do sleep 0.05; done
}

# --- bulk cataloguing -----------------------------------------------------------

# bulk_catalogue_run FIRST IMAGES: in $work/run (holding the catalogue to
# add to), `korvel catalogue --tray 2 --first FIRST --detail $work/images`
# under /usr/bin/time, its resident memory read when a tenth and nine
# tenths of the IMAGES are done (one line of its standard output each).
# Sets run_seconds, run_peak_kb, run_tenth_kb and run_nine_kb ("?" when
# the run was too short to see); exits the script when the run fails.
bulk_catalogue_run() {
  local first="$1" count="$2"
  cd "$work/run"
  local start
  start=$(now)
  /usr/bin/time -f '%M' -o "$work/peak" "$build/korvel" catalogue --tray 2 --first "$first" --detail \
    "$work/images" >"$work/out" 2>"$work/err" &
  local timer=$! pid="" tenth="" nine=""
  while kill -0 "$timer" 2>/dev/null; do
    [ -n "$pid" ] || pid=$(pgrep -P "$timer" korvel || true)
    if [ -n "$pid" ] && [ -r "/proc/$pid/status" ]; then
      local done_count rss
      done_count=$(wc -l <"$work/out")
      rss=$(proc_kb "$pid" VmRSS)
      [ -z "$tenth" ] && [ "$done_count" -ge $((count / 10)) ] && tenth="$rss"
      [ -z "$nine" ] && [ "$done_count" -ge $((count * 9 / 10)) ] && nine="$rss"
    fi
    sleep 0.02
  done
  wait "$timer" || { echo "korvel catalogue failed:" >&2; cat "$work/err" >&2; exit 1; }
  run_seconds=$(since "$start")
  run_peak_kb=$(cat "$work/peak")
  run_tenth_kb="${tenth:-?}"
  run_nine_kb="${nine:-?}"
}
