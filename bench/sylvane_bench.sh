#!/usr/bin/env bash
# Times whole Sylvane conversions against cp and sort on the same logs.
#
#   bench/sylvane_bench.sh [build folder]     (LINES=1000000 RUNS=5 by default)
#
# Two logs of LINES records each: random CRCs with 10% of the lines repeating
# an earlier CRC, and CRCs in ascending order (the order that makes the tree a
# chain). For each log it shows the best and the median of RUNS runs of
#   cp LOG COPY
#   LC_ALL=C sort -s -u LOG > SORTED   (writes neither a tree nor duplicates)
#   echo y | sylvane LOG                (headless: the transcript to a file)
#   sylvane LOG under a pseudo-terminal (the terminal back end draws the progress line)
# and Sylvane's peak memory (maximum resident set) against the log's lines.
set -euo pipefail

build=${1:-${BUILD_DIR:-$(dirname "$0")/../build}}
sylvane=$(cd "$build" && pwd)/sylvane
lines=${LINES:-1000000}
runs=${RUNS:-5}
[[ -x $sylvane ]] || { echo "no sylvane in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 60 bytes of entry text, 8 hexadecimal digits, CR LF as the end field.
make_log() {  # kind file
  perl -e '
    my ($kind, $n) = @ARGV;
    srand(20240101);
    my @seen;
    for my $i (1 .. $n) {
      my $crc;
      if ($kind eq "ascending") { $crc = int($i * 4294967295 / ($n + 1)); }
      elsif (@seen && rand() < 0.10) { $crc = $seen[int(rand(@seen))]; }
      else { $crc = int(rand(4294967296)); push @seen, $crc; }
      printf "%-60s%08X\r\n", sprintf("PIC%07d.GIF  uploaded by caller %d", $i, $i % 977), $crc;
    }' "$1" "$lines" > "$2"
}

now_ns() { date +%s%N; }

# Prints "best median" in milliseconds of the command run $runs times; the
# setup command runs before each timed run, untimed.
time_runs() {  # setup command
  local setup=$1 command=$2 times=() start end i
  for ((i = 0; i < runs; i++)); do
    eval "$setup"
    start=$(now_ns)
    eval "$command"
    end=$(now_ns)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%d %d\n", a[1], a[int((NR + 1) / 2)] }'
}

fresh_copy() { rm -rf "$work/run" && mkdir "$work/run" && cp "$1" "$work/run/NORVATH.LOG"; }

report() {  # label best median cpBest
  awk -v l="$1" -v b="$2" -v m="$3" -v c="$4" 'BEGIN { printf "  %-28s best %6d ms  median %6d ms  %5.2f x cp\n", l, b, m, (c > 0 ? b / c : 0) }'
}

# CPU seconds (user + system) and peak resident KiB of one Sylvane run on a
# fresh copy of the log; the wait for the answer costs no CPU time.
measure_run() {  # log mode
  fresh_copy "$1"
  if [[ $2 == terminal ]]; then
    (cd "$work/run" && (sleep 0.3; printf 'y\r') |
      TERM=xterm script -qec "/usr/bin/time -f '%U %S %M' -o usage '$sylvane' NORVATH.LOG" /dev/null > terminal.out)
  else
    (cd "$work/run" && echo y | /usr/bin/time -f '%U %S %M' -o usage "$sylvane" NORVATH.LOG > transcript)
  fi
  awk '{ printf "%d %d\n", ($1 + $2) * 1000, $3 }' "$work/run/usage"
}

best_cpu() {  # log mode -> "best-CPU-ms peak-KiB"
  local best=999999 peak=0 cpu kib i
  for ((i = 0; i < runs; i++)); do
    read -r cpu kib < <(measure_run "$1" "$2")
    ((cpu < best)) && best=$cpu
    ((kib > peak)) && peak=$kib
  done
  echo "$best $peak"
}

echo "Sylvane conversion, $lines lines, best and median of $runs runs"
for kind in random ascending; do
  log=$work/$kind.log
  make_log "$kind" "$log"
  echo
  echo "$kind CRCs ($(stat -c %s "$log") bytes)"
  read -r cpBest cpMedian < <(time_runs "rm -f '$work/copy'" "cp '$log' '$work/copy'")
  report "cp LOG COPY" "$cpBest" "$cpMedian" "$cpBest"
  read -r sortBest sortMedian < <(time_runs ":" "LC_ALL=C sort -s -u '$log' > '$work/sorted'")
  report "LC_ALL=C sort -s -u" "$sortBest" "$sortMedian" "$cpBest"
  read -r best median < <(time_runs "fresh_copy '$log'" "(cd '$work/run' && echo y | '$sylvane' NORVATH.LOG > transcript)")
  report "sylvane (headless)" "$best" "$median" "$cpBest"
  grep -E "^(Dupe|Worst)" "$work/run/transcript" | sed 's/^/    /'
  if [[ -x /usr/bin/time ]]; then
    read -r headlessCpu peak < <(best_cpu "$log" headless)
    awk -v k="$peak" -v n="$lines" 'BEGIN { printf "  peak memory %d KiB = %.1f bytes per line\n", k, k * 1024 / n }'
    if command -v script > /dev/null; then
      read -r terminalCpu _ < <(best_cpu "$log" terminal)
      awk -v h="$headlessCpu" -v t="$terminalCpu" 'BEGIN {
        printf "  CPU time: headless %d ms, terminal %d ms: drawing the progress costs %.1f%%\n", h, t, (t - h) * 100 / h }'
    fi
  fi
done
