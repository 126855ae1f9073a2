#!/usr/bin/env bash
# Speed, memory and size of the web catalogue: `korvel-db export --format
# html` of a 100,000-record catalogue (1,000 diskettes of 99 files, each
# with its label picture), next to what it does drawn from other tools:
# sqlite3 writing the same rows as one HTML table (.mode html, from the
# catalogue's SQLite copy made by korvel-db export --format sqlite), and
# korvel-print drawing the same labels (the label walk by tray of ALL,
# printed by korvel itself to a file) to PNG label sheets.  The goal: the
# export no slower than those two together, with peak memory under 64 MB.
# Then the site's size on disk and, in headless Chromium, the time the
# search index takes to load and the time of searches on it (the median
# of the page's own figures).
#
#   bash bench/web_bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to a Release build (no sanitizers) in build-bench/,
# made here when it lacks korvel, korvel-db or korvel-print.  RUNS=N runs
# of each (default 3); the table shows the median.
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

BENCH_DEFAULT_BUILD="$(cd "$(dirname "$0")/.." && pwd)/build-bench"
bench_setup "$@"
bench_build korvel korvel-db korvel-print
bench_need tmux sqlite3 bc chromium /usr/bin/time
work="$(mktemp -d)"
socket="korvel-web-bench-$$"
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

dir="$work/c"
mkdir -p "$dir"
(cd "$dir" && make_catalogue "$db" ./KORVEL)
catalogue_rows 1000 "" "comment #" "label comment" | "$db" add "$dir/KORVEL"
"$db" export "$dir/KORVEL" --format sqlite "$dir/copy.db"

# The labels of every diskette, as korvel prints them.
korvel_session "$dir" "--printer '$dir/labels.prn'"
wait_for "Label Utilities" 30
keys l
wait_for "Print Label Menu"
keys t
wait_for "BLANK selects ALL"
keys Enter
wait_for "Please Ready Your Printer"
keys Enter
until [ -s "$dir/labels.prn" ] && [ "$(tail -c 1 "$dir/labels.prn" | od -An -c | tr -d ' ')" = '\f' ] &&
  ! screen | grep -qF 'Record(s) printed'; do sleep 0.05; done
wait_for "Print Label Menu"
korvel_quit

# timed PREFIX COMMAND...: PREFIX.t gets "SECONDS PEAK_KB".
timed() {
  local prefix="$1"
  shift
  /usr/bin/time -f "%e %M" -o "$prefix.t" "$@"
}

e_times=() s_times=() r_times=() e_peak=0
for i in $(seq 1 "$runs"); do
  rm -rf "$dir/site"
  timed "$work/e" "$db" --quiet export "$dir/KORVEL" --format html "$dir/site"
  read -r t kb <"$work/e.t"
  e_times+=("$t")
  [ "$kb" -gt "$e_peak" ] && e_peak=$kb
  timed "$work/s" sh -c "sqlite3 '$dir/copy.db' '.mode html' 'SELECT * FROM records' > '$work/rows.html'"
  s_times+=("$(cut -d' ' -f1 "$work/s.t")")
  rm -f "$work"/sheet*.png
  timed "$work/r" "$build/korvel-print" --paper labels -o "$work/sheet.png" "$dir/labels.prn"
  r_times+=("$(cut -d' ' -f1 "$work/r.t")")
done
e=$(printf '%s\n' "${e_times[@]}" | median)
s=$(printf '%s\n' "${s_times[@]}" | median)
r=$(printf '%s\n' "${r_times[@]}" | median)
sheets=$(find "$work" -maxdepth 1 -name 'sheet*.png' | wc -l)
labels=$(find "$dir/site/l" -name '*.png' | wc -l)

# The search in the browser: a page of the site loads the index and times
# its own searches (performance.now, the median of 5 runs of each query).
cat >"$dir/site/bench.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="utf-8"><script src="s/parts.js"></script>
<script src="korvel.js"></script></head><body data-root=""><pre id="out"></pre><script>
var queries = ["README*", "FILE99.TXT", "*.TXT", "comment 42", "zzz", "disk 5"], out = [];
var started = performance.now();
document.addEventListener("DOMContentLoaded", function () {
  korvel_search("", function () {
    out.push("load " + (performance.now() - started).toFixed(1));
    queries.forEach(function (q) {
      var ms = [], total = 0;
      for (var i = 0; i < 5; i++) korvel_search(q, function (r) { ms.push(r.ms); total = r.total; });
      ms.sort(function (a, b) { return a - b; });
      out.push(q + " " + total + " " + ms[2].toFixed(1));
    });
    document.getElementById("out").textContent = out.join("\n");
  });
});
</script></body></html>
HTML
chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" --no-first-run \
  --host-resolver-rules="MAP * ~NOTFOUND" --dump-dom "file://$dir/site/bench.html" 2>/dev/null |
  sed -n '/<pre id="out">/,/<\/pre>/p' | sed -e 's/<[^>]*>//g' >"$work/search.txt"
rm -f "$dir/site/bench.html"

echo "korvel-db export --format html, 100,000 records (1,000 diskettes, labels), median of $runs"
printf '  %-44s %8s s\n' "export (korvel-db)" "$e"
printf '  %-44s %8s s\n' "sqlite3 .mode html of the same rows" "$s"
printf '  %-44s %8s s   (%s labels on %s sheets)\n' "korvel-print, the same labels to PNG" "$r" "$labels" "$sheets"
printf '  %-44s %8s\n' "export / (sqlite3 + korvel-print)" "$(echo "$e / ($s + $r)" | bc -l | cut -c1-5)"
printf '  %-44s %8s MB\n' "export peak memory" "$(echo "$e_peak / 1024" | bc)"
printf '  %-44s %8s MB in %s files\n' "site on disk" "$(du -sm "$dir/site" | cut -f1)" "$(find "$dir/site" -type f | wc -l)"
printf '  %-44s %8s MB (search index %s MB)\n' "site, bytes" "$(echo "$(du -sb --apparent-size "$dir/site" | cut -f1) / 1048576" | bc -l | cut -c1-5)" \
  "$(echo "$(du -sb --apparent-size "$dir/site/s" | cut -f1) / 1048576" | bc -l | cut -c1-5)"
echo "  in the browser (headless Chromium): ms"
sed -e '/^$/d' -e 's/^/    /' "$work/search.txt"
