#!/usr/bin/env bash
# What /D costs a Vexlo run: whole runs on the sample picture, each ended at
# the description (Esc, so nothing changes and every run sees the same
# file), with no index and with each of three indexes:
#
#   RANDOM.TRE  Sylvane's tree of NODES random CRCs (10 million: 160 MB)
#   CHAIN.TRE   the tree of NODES ascending CRCs, a chain; the picture's CRC
#               lies above them all, so the descent reads every node
#   BOARD.LOG   a Vexlo /L log of LINES lines (1 million) without the CRC
#
# and `grep -F` finding the picture's CRC text in the log, as a whole run
# too. Shows the median of RUNS runs of each (in ms), what the index adds to
# Vexlo's median, and the peak memory (maximum resident set, /usr/bin/time)
# of a run of each kind.
#
#   bash bench/board_index_bench.sh [BUILD_DIR]   (NODES, LINES, RUNS)
set -euo pipefail

build=${1:-build}
nodes=${NODES:-10000000}
lines=${LINES:-1000000}
runs=${RUNS:-41}
[ -x "$build/vexlo" ] || { echo "no $build/vexlo: build it first"; exit 1; }
[ -x "$build/board_index_files" ] || { echo "no $build/board_index_files: build it first"; exit 1; }
vexlo="$(cd "$build" && pwd)/vexlo"
source_tree=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/index-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$source_tree/samples/WELCOME.GIF" "$work/PIC.GIF"
cd "$work"
crc=$("$vexlo" PIC.GIF /CRC </dev/null | sed -n 's/.* is \([0-9A-F]*\)H.*/\1/p')
echo "picture CRC $crc; making $nodes-node trees and a $lines-line log..."
"$(cd "$OLDPWD" && cd "$build" && pwd)/board_index_files" . "$nodes" "$lines" "$crc"
ls -l RANDOM.TRE CHAIN.TRE BOARD.LOG | awk '{ printf "  %-11s %11d bytes\n", $9, $5 }'

# The median wall time of RUNS runs of a command, in milliseconds.
median() {
  local times=()
  for ((k = 0; k < runs; k++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.3f", $1 / 1000 }'
}

run_vexlo() { printf '\033' | "$vexlo" PIC.GIF "$@"; }
peak() { printf '\033' | /usr/bin/time -f %M "$vexlo" PIC.GIF "$@" 2>&1 >/dev/null | tail -n 1; }

# Warm the page cache: the runs time the look-up, not the disk.
cat RANDOM.TRE CHAIN.TRE BOARD.LOG >/dev/null

# The look-up alone, in-process (Google Benchmark), when it is built.
if [ -x "$OLDPWD/$build/board_index_bench" ] || [ -x "$build/board_index_bench" ]; then
  bench_program=$(cd "$OLDPWD" && cd "$build" && pwd)/board_index_bench
  BOARD_INDEX_DIR=$work BOARD_INDEX_CRC=$crc "$bench_program" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^LookUp|^Benchmark|^-'
fi
run_vexlo /D:RANDOM.TRE >/dev/null 2>&1 || true

base=$(median run_vexlo)
printf '\n%-28s %10s %10s %12s\n' "run" "median ms" "added ms" "peak RSS KB"
printf '%-28s %10s %10s %12s\n' "vexlo, no index" "$base" "" "$(peak)"
for index in RANDOM.TRE CHAIN.TRE BOARD.LOG; do
  t=$(median run_vexlo "/D:$index")
  printf '%-28s %10s %10s %12s\n' "vexlo /D:$index" "$t" "$(echo "$t - $base" | bc -l | sed 's/^\./0./;s/^-\./-0./')" \
    "$(peak "/D:$index")"
done
g=$(median grep -F -q -- "$crc" BOARD.LOG)
printf '%-28s %10s\n' "grep -F -q CRC BOARD.LOG" "$g"
gc=$(median grep -F -c -- "$crc" BOARD.LOG)
printf '%-28s %10s\n' "grep -F -c CRC BOARD.LOG" "$gc"
