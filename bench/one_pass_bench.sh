#!/usr/bin/env bash
# Times Vexlo's test and report (one read of the picture for the walk, the
# report and the CRC) against "vexlo PIC /CRC" and against dd reading the
# file once, and Sylvane's conversion against cp plus sync of the copy,
# whole runs each, in paired rounds: every round runs every command once, in
# an order that turns from round to round, so that a noisy moment falls on
# all of them alike. Figures: the median wall time of each command and the
# median of the per-round ratios.
#
#   bash bench/one_pass_bench.sh [BUILD_DIR]
#
# Settings (environment):
#   BENCH_ROUNDS     rounds per file (default 7)
#   BENCH_PARTS      "vexlo sylvane" (default both)
#   BENCH_SIZES_MB   sizes of the animated pictures (default "20 200 2000")
#   BENCH_FRAMES     frames of the tiny-frame picture (default 2000000)
#   BENCH_BYTES_MB   size of the picture of one-byte sub-blocks (default 200)
#   BENCH_LINES      log lengths for Sylvane (default "1000000 10000000")
#   BENCH_DIR        where the files are made (default /tmp; 2 GB and more)
#   COMPARE_BUILD    a second build folder whose vexlo and sylvane run in the
#                    same rounds (figures marked "before"), to compare builds
#
# Needs the build's gif_writer (makes the pictures), python3 (makes the
# logs with bench/bench_logs.py and works out the figures), dd, cp, sync,
# awk, sort; GNU time at /usr/bin/time for the peak memory (skipped without
# it). Every file is made
# afresh, written out, dropped from the page cache and read back once before
# its timing, and removed at the end.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
rounds="${BENCH_ROUNDS:-7}"
parts="${BENCH_PARTS:-vexlo sylvane}"
sizes="${BENCH_SIZES_MB:-20 200 2000}"
tiny_frames="${BENCH_FRAMES:-2000000}"
bytes_mb="${BENCH_BYTES_MB:-200}"
log_lines="${BENCH_LINES:-1000000 10000000}"
compare=""
[ -n "${COMPARE_BUILD:-}" ] && compare="$(cd "$COMPARE_BUILD" && pwd)"

missing=()
for tool in python3 dd cp sync awk sort; do command -v "$tool" >/dev/null || missing+=("$tool"); done
[ -x "$build_dir/gif_writer" ] || missing+=("$build_dir/gif_writer (built with the tests)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "one_pass_bench: missing tools: ${missing[*]}" >&2
  exit 1
fi
for program in vexlo sylvane; do
  [ -x "$build_dir/$program" ] || { echo "no $build_dir/$program: build the project first" >&2; exit 1; }
  [ -z "$compare" ] || [ -x "$compare/$program" ] || { echo "no $compare/$program" >&2; exit 1; }
done
have_time=0
[ -x /usr/bin/time ] && have_time=1 || echo "(no /usr/bin/time: peak memory not measured)"

work="$(mktemp -d "${BENCH_DIR:-/tmp}/one_pass_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The pictures come from the test builder's writer, the logs from
# bench_logs.py.
make_file() {
  case "$1" in
    frames | tiny | bytes) "$build_dir/gif_writer" "$@" ;;
    *) python3 "$source_dir/bench/bench_logs.py" "$@" ;;
  esac
}
printf '\033' >"$work/esc"  # Vexlo's only key: Esc at the description entry
printf 'y\n' >"$work/yes"   # Sylvane's only key: the confirmation

# Written out, dropped from the page cache and read back once: every timing
# starts from the same clean, cached pages.
settle() {
  sync "$1"
  dd if="$1" iflag=nocache count=0 status=none
  cat "$1" >/dev/null
}

# The commands of one set: labels, commands and untimed set-up commands.
labels=() commands=() setups=()
add() { labels+=("$1"); commands+=("$2"); setups+=("${3:-:}"); }

# Runs the set $rounds times and prints each command's median and the
# median ratio of each command to every command named in the arguments.
run_set() {
  local times="$work/times" n=${#labels[@]} r k i start end
  : >"$times"
  for ((r = 0; r < rounds; r++)); do
    for ((k = 0; k < n; k++)); do
      i=$(((k + r) % n))
      eval "${setups[$i]}"
      start=$EPOCHREALTIME
      eval "${commands[$i]}" >/dev/null 2>&1 || true
      end=$EPOCHREALTIME
      echo "$i $r $start $end" >>"$times"
    done
  done
  python3 - "$times" "$@" -- "${labels[@]}" <<'PY'
import statistics, sys
args = sys.argv[2:]
bases = args[:args.index("--")]
labels = args[args.index("--") + 1:]
runs = {}
for line in open(sys.argv[1]):
    i, r, start, end = line.split()
    runs.setdefault(labels[int(i)], {})[int(r)] = float(end) - float(start)
for label in labels:
    t = runs[label]
    row = f"  {label:30} median {statistics.median(t.values()) * 1000:9.1f} ms  (best {min(t.values()) * 1000:9.1f})"
    for base in bases:
        if base == label:
            continue
        ratio = statistics.median(t[r] / runs[base][r] for r in t)
        row += f"  {ratio:5.2f}x {base}"
    print(row)
PY
}

# The peak resident memory of one run of the command, in KiB.
peak_kib() {
  /usr/bin/time -f %M -o "$work/peak" bash -c "$1" >/dev/null 2>&1 || true
  tail -1 "$work/peak"
}

vexlo_set() {  # name
  local name=$1 v=$build_dir/vexlo
  cd "$work"
  settle "$name"
  ls -l "$name" | awk '{ printf "%s: %d bytes\n", $9, $5 }'
  # The report must have walked to the trailer, cut nothing and shown the
  # same CRC as /CRC.
  local crc report
  crc=$("$v" "$name" /CRC </dev/null | grep -o '[0-9A-F]\{8\}H' | tail -1)
  report=$("$v" "$name" <"$work/esc" || true)
  grep -q "Xtra Bytes: 0 bytes" <<<"$report" || { echo "the report did not walk $name:"; echo "$report"; exit 1; }
  grep -q "32-bit CRC: $crc" <<<"$report" || { echo "the report's CRC is not that of /CRC:"; echo "$report"; exit 1; }
  labels=() commands=() setups=()
  add "dd bs=1M" "dd if=$name of=/dev/null bs=1M status=none"
  add "vexlo /CRC" "'$v' $name /CRC </dev/null"
  add "vexlo test + report" "'$v' $name <'$work/esc'"
  if [ -n "$compare" ]; then
    add "before: vexlo /CRC" "'$compare/vexlo' $name /CRC </dev/null"
    add "before: test + report" "'$compare/vexlo' $name <'$work/esc'"
  fi
  run_set "dd bs=1M" "vexlo /CRC"
  if [ $have_time = 1 ]; then
    echo "  peak memory: test + report $(peak_kib "'$v' $name <'$work/esc'") KiB," \
      "/CRC $(peak_kib "'$v' $name /CRC </dev/null") KiB"
  fi
  rm -f "$work/$name"
}

sylvane_set() {  # log
  local log=$1 s=$build_dir/sylvane lines
  lines=$(($(stat -c %s "$log") / 70))
  settle "$log"
  echo "$(basename "$log"): $lines lines, $(stat -c %s "$log") bytes"
  labels=() commands=() setups=()
  add "cp + sync COPY" "cp '$log' '$work/copy' && sync '$work/copy'" "rm -f '$work/copy'; sync"
  fresh="rm -rf '$work/run'; mkdir '$work/run'; cp '$log' '$work/run/NORVATH.LOG'; sync"
  add "sylvane" "(cd '$work/run' && exec '$s' NORVATH.LOG <'$work/yes')" "$fresh"
  [ -n "$compare" ] && add "before: sylvane" "(cd '$work/run' && exec '$compare/sylvane' NORVATH.LOG <'$work/yes')" "$fresh"
  run_set "cp + sync COPY"
  eval "$fresh"
  (cd "$work/run" && grep -aE "Dupe|Worst" <("$s" NORVATH.LOG <"$work/yes" 2>&1) | sed 's/^/  /') || true
  if [ $have_time = 1 ]; then
    : >"$work/empty.log"
    eval "$fresh"
    local peak empty
    peak=$(peak_kib "cd '$work/run' && exec '$s' NORVATH.LOG <'$work/yes'")
    rm -rf "$work/run" && mkdir "$work/run" && cp "$work/empty.log" "$work/run/NORVATH.LOG"
    empty=$(peak_kib "cd '$work/run' && exec '$s' NORVATH.LOG <'$work/yes'")
    awk -v p="$peak" -v e="$empty" -v n="$lines" 'BEGIN {
      printf "  peak memory %d KiB (%d KiB for an empty log): %.1f bytes a line\n", p, e, (p - e) * 1024 / n }'
  fi
  rm -rf "$work/run" "$work/copy"
}

echo "$rounds paired rounds per file; build $build_dir${compare:+, compared with $compare}"
if [[ " $parts " == *" vexlo "* ]]; then
  for mb in $sizes; do
    echo
    make_file frames "$work/F${mb}MB.GIF" "$mb"
    vexlo_set "F${mb}MB.GIF"
  done
  echo
  make_file tiny "$work/TINY.GIF" "$tiny_frames"
  echo "($tiny_frames frames of 1 x 1 pixels)"
  vexlo_set TINY.GIF
  echo
  make_file bytes "$work/BYTES.GIF" "$bytes_mb"
  echo "(one image of one-byte sub-blocks)"
  vexlo_set BYTES.GIF
fi
if [[ " $parts " == *" sylvane "* ]]; then
  for n in $log_lines; do
    for kind in random ascending; do
      echo
      make_file log "$work/$kind-$n.log" "$n" "$kind"
      sylvane_set "$work/$kind-$n.log"
      rm -f "$work/$kind-$n.log"
    done
  done
fi
