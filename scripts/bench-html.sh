#!/usr/bin/env bash
# The HTML catalogue of a million files: a made-up catalogue of FILES index lines (150
# categories, 50 files a diskette) exported with `export --format html`, then opened in
# headless Chromium, which reports the page's own figures: the time from the start of the
# navigation to the list drawn (load) and the time of a search as typed (patterns compiled,
# every entry tested, the rows in sight drawn). Each figure is the median of RUNS openings.
# Usage: scripts/bench-html.sh [BINARY [FILES [RUNS]]]  (defaults: build/dizoruz 1000000 5)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/dizoruz}
files=${2:-1000000}
runs=${3:-5}
[ -x "$binary" ] || make >/dev/null
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "bench-html: no chromium (scripts/install-deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dizoruz-html-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# FILTYPS.DAT: 150 records of 30 bytes, record 1's second field the DiskCounter.
disks=$(( (files + 49) / 50 ))
awk -v disks="$disks" 'BEGIN {
  for (c = 1; c <= 150; c++) {
    name = sprintf("CATEGORY %d", c)
    second = c == 1 ? sprintf(" %d", disks) : ""
    printf "%-20s%-10s", name, second
  } }' > "$work/FILTYPS.DAT"
# DISK1.IDX: category in a 14-column zone, the 23-character directory entry, the DiskId.
awk -v files="$files" 'BEGIN {
  split("BAS EXE COM TXT DOC ZIP DAT", ext, " ")
  split("GAME LETTER UTIL DATA README MUSIC PIC", stem, " ")
  for (i = 0; i < files; i++) {
    name = sprintf("%s%d", substr(stem[i % 7 + 1], 1, 3), i % 99991)
    entry = sprintf("%-8s %-3s%10d ", name, ext[int(i / 7) % 7 + 1], (i * 7919) % 400000)
    printf "%-14s%-28sDSK100- %d\r\n", sprintf(" %d", i % 150 + 1), entry, int(i / 50) + 1
  } }' > "$work/DISK1.IDX"

start=$(date +%s.%N)
"$binary" -C "$work" export --format html > "$work/catalogue.html"
end=$(date +%s.%N)
size=$(stat -c %s "$work/catalogue.html")

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
figure() {  # URL ATTRIBUTE: the attribute of the body after the page's script ran, RUNS times
  for _ in $(seq "$runs"); do
    "$browser" --headless --no-sandbox --disable-gpu --no-first-run --window-size=1200,900 \
      --dump-dom "$1" 2>/dev/null | grep -o "$2=\"[0-9.]*\"" | head -1 | tr -dc '0-9.'
    echo
  done | median
}
url="file://$work/catalogue.html"
load=$(figure "$url" data-load-ms)
# Wall clock of a whole browser run that opens the page and takes a screenshot once it has
# loaded: browser start and exit included (a --dump-dom run also serialises the data block).
wall() {
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$browser" --headless --no-sandbox --disable-gpu --no-first-run --window-size=1200,900 \
      --screenshot="$work/shot.png" "$url" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "($end - $start) * 1000" | bc -l | cut -d. -f1
  done | median
}
shot=$(wall)
printf 'HTML catalogue of %d files on %d diskettes: %.1f MB written in %.2f s\n' "$files" \
  "$disks" "$(echo "$size / 1000000" | bc -l)" "$(echo "$end - $start" | bc -l)"
printf '%-44s %10s\n' "figure (median of $runs)" "ms"
printf '%-44s %10s   (goal: under 3000)\n' "page load, navigation to list drawn" "$load"
printf '%-44s %10s   (browser start and exit included)\n' "browser run to a screenshot of the page" "$shot"
for query in '*.BAS' 'GAME*' 'LET1*.T?T' 'm%C3%BC*%20*.ZIP' 'NOSUCH'; do
  printf '%-44s %10s   (goal: under 200)\n' "search '$(printf '%b' "${query//%/\\x}")'" \
    "$(figure "$url#q=$query" data-search-ms)"
done
