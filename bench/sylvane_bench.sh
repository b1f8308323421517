#!/usr/bin/env bash
# Times whole Sylvane conversions against cp and sort on the same logs.
#
#   bench/sylvane_bench.sh [build folder]     (LOG_LINES=1000000 RUNS=5 by default)
#
# COMPARE_SYLVANE=/path/to/an/earlier/sylvane times that program too, in the
# same rounds, so that a change can be held against the build before it.
#
# The runs take place in a folder under BENCH_DIR (else TMPDIR, else /tmp): on a
# disk, not a memory file system, for the syncs to cost what they cost.
#
# Two logs of LOG_LINES records each: random CRCs with 10% of the lines repeating
# an earlier CRC, and CRCs in ascending order (the order that makes the tree a
# chain). For each log it shows the best and the median of RUNS runs of
#   cp LOG COPY
#   cp LOG COPY && sync COPY           (the copy on the disk: Sylvane's durability)
#   LC_ALL=C sort -s -u LOG > SORTED   (writes neither a tree nor duplicates)
#   echo y | sylvane LOG                (headless: the transcript to a file)
# (TIMES_ONLY=1 stops there, for quick rounds on large logs)
# with the share of Sylvane's run that its syncs take (fsync calls timed by
# strace, which traces only them), then Sylvane's peak memory (maximum
# resident set, /usr/bin/time) and CPU time, each against a run on an empty
# log, headless and under a pseudo-terminal (`script`), where the terminal
# back end draws the progress. The disk is synced before every timed run, so
# that no run pays for the writes of the one before.
set -euo pipefail

build=${1:-${BUILD_DIR:-$(dirname "$0")/../build}}
sylvane=$(cd "$build" && pwd)/sylvane
lines=${LOG_LINES:-1000000}
runs=${RUNS:-5}
[[ -x $sylvane ]] || { echo "no sylvane in $build" >&2; exit 1; }

work=$(mktemp -d -p "${BENCH_DIR:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$work"' EXIT

# The logs come from the same writer as the one-pass bench's.
make_log() {  # kind file
  python3 "$(dirname "$0")/bench_logs.py" log "$2" "$lines" "$1"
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

fresh_copy() { rm -rf "$work/run" && mkdir "$work/run" && cp "$1" "$work/run/NORVATH.LOG" && sync; }

report() {  # label best median cpBest syncedCpBest
  awk -v l="$1" -v b="$2" -v m="$3" -v c="$4" -v s="$5" 'BEGIN {
    printf "  %-28s best %6d ms  median %6d ms  %5.2f x cp  %5.2f x cp+sync\n", l, b, m, (c > 0 ? b / c : 0), (s > 0 ? b / s : 0) }'
}

# Milliseconds of one run and of its syncs (fsync and fdatasync, as strace
# times them), for the median run of $runs.
sync_share() {  # log
  local i start end
  for ((i = 0; i < runs; i++)); do
    fresh_copy "$1"
    start=$(now_ns)
    (cd "$work/run" && echo y | strace -f -qq --seccomp-bpf -T -e trace=fsync,fdatasync -o "$work/strace.out" \
      "$sylvane" NORVATH.LOG > transcript)
    end=$(now_ns)
    awk -v total=$(((end - start) / 1000000)) -F'<' '
      /fsync|fdatasync/ { gsub(/>/, "", $NF); s += $NF; n++ }
      END { printf "%d %.1f %d\n", total, s * 1000, n }' "$work/strace.out"
  done | sort -n | awk '{ a[NR] = $0 } END { print a[int((NR + 1) / 2)] }'
}

# CPU milliseconds (user + system) of one Sylvane run on a fresh copy of the
# log, by bash's own timer; the wait for the answer costs no CPU time. Under a
# pseudo-terminal the program draws through the terminal back end; what
# `script` itself spends is not counted.
cat > "$work/cpu.sh" <<'SH'
out=$1; shift
TIMEFORMAT='%3U %3S'
{ time "$@" 2>&3; } 3>&2 2> "$out.raw"
awk '{ printf "%.1f\n", ($1 + $2) * 1000 }' "$out.raw" > "$out"
SH

cpu_run() {  # log mode
  fresh_copy "$1"
  if [[ $2 == terminal ]]; then
    # The answer comes once the terminal is set up: typed earlier, the tty
    # would still turn its carriage return into a line feed.
    (cd "$work/run" && (sleep 0.5; printf 'y\r') |
      TERM=xterm script -qec "bash '$work/cpu.sh' usage '$sylvane' NORVATH.LOG" /dev/null > terminal.out)
    grep -q 'Done!' "$work/run/terminal.out" || { echo "terminal run did not finish" >&2; exit 1; }
  else
    (cd "$work/run" && echo y | bash "$work/cpu.sh" usage "$sylvane" NORVATH.LOG > transcript)
  fi
  cat "$work/run/usage"
}

best_cpu() {  # log mode -> best CPU ms of $runs runs
  local best=999999 cpu i
  for ((i = 0; i < runs; i++)); do
    cpu=$(cpu_run "$1" "$2")
    best=$(awk -v a="$best" -v b="$cpu" 'BEGIN { print (b < a ? b : a) }')
  done
  echo "$best"
}

peak_kib() {  # log -> maximum resident set of a headless run
  fresh_copy "$1"
  (cd "$work/run" && echo y | /usr/bin/time -f %M -o peak "$sylvane" NORVATH.LOG > /dev/null)
  cat "$work/run/peak"
}

: > "$work/empty.log"
echo "Sylvane conversion, $lines lines, best and median of $runs runs"
for kind in random ascending; do
  log=$work/$kind.log
  make_log "$kind" "$log"
  echo
  echo "$kind CRCs ($(stat -c %s "$log") bytes)"
  read -r cpBest cpMedian < <(time_runs "rm -f '$work/copy' && sync" "cp '$log' '$work/copy'")
  read -r syncBest syncMedian < <(time_runs "rm -f '$work/copy' && sync" "cp '$log' '$work/copy' && sync '$work/copy'")
  report "cp LOG COPY" "$cpBest" "$cpMedian" "$cpBest" "$syncBest"
  report "cp LOG COPY && sync COPY" "$syncBest" "$syncMedian" "$cpBest" "$syncBest"
  read -r sortBest sortMedian < <(time_runs "sync" "LC_ALL=C sort -s -u '$log' > '$work/sorted'")
  report "LC_ALL=C sort -s -u" "$sortBest" "$sortMedian" "$cpBest" "$syncBest"
  read -r best median < <(time_runs "fresh_copy '$log'" "(cd '$work/run' && echo y | '$sylvane' NORVATH.LOG > transcript)")
  report "sylvane (headless)" "$best" "$median" "$cpBest" "$syncBest"
  grep -E "^(Dupe|Worst)" "$work/run/transcript" | sed 's/^/    /'
  if [[ -n ${COMPARE_SYLVANE:-} ]]; then
    read -r best median < <(time_runs "fresh_copy '$log'" \
      "(cd '$work/run' && echo y | '$COMPARE_SYLVANE' NORVATH.LOG > transcript)")
    report "compared sylvane (headless)" "$best" "$median" "$cpBest" "$syncBest"
  fi
  [[ -n ${TIMES_ONLY:-} ]] && continue
  if command -v strace > /dev/null; then
    read -r total syncs count < <(sync_share "$log")
    awk -v t="$total" -v s="$syncs" -v n="$count" 'BEGIN {
      printf "  syncs: %d calls, %.1f ms of a %d ms run (%.1f%%), under strace\n", n, s, t, (t > 0 ? s * 100 / t : 0) }'
  fi
  if [[ -x /usr/bin/time ]]; then
    peak=$(peak_kib "$log")
    emptyPeak=$(peak_kib "$work/empty.log")
    awk -v k="$peak" -v e="$emptyPeak" -v n="$lines" 'BEGIN {
      printf "  peak memory %d KiB (%d KiB for an empty log): %.1f bytes per line over that\n", k, e, (k - e) * 1024 / n }'
  fi
  if command -v script > /dev/null; then
    headlessCpu=$(best_cpu "$log" headless)
    emptyCpu=$(best_cpu "$work/empty.log" headless)
    terminalCpu=$(best_cpu "$log" terminal)
    emptyTerminalCpu=$(best_cpu "$work/empty.log" terminal)
    awk -v h="$headlessCpu" -v t="$terminalCpu" -v he="$emptyCpu" -v te="$emptyTerminalCpu" 'BEGIN {
      d = (t - te) - (h - he)
      printf "  CPU ms: headless %.1f, terminal %.1f (empty log: %.1f, %.1f)\n", h, t, he, te
      printf "  drawing the progress on the terminal costs %.1f ms = %.1f%% of the run\n", d, d * 100 / h }'
  fi
done
