#!/usr/bin/env bash
# Times branding a GIF of about 200 MB in place with Vexlo against adding the
# same comment with gifsicle --comment, which writes the whole picture anew.
#
#   bash bench/brand_bench.sh [BUILD_DIR] [MEGABYTES] [OTHER_VEXLO]
#
# With OTHER_VEXLO (another build's program, say of an earlier commit) its
# runs are timed the same way, each right after the matching run of
# BUILD_DIR's Vexlo on the same fresh copy, and the difference is shown: the
# cost of what changed between the two.
#
# The picture is made by the test builder's writer (gif_writer wide): one
# image of 3952 x H pixels whose LZW data is a clear code and 247 literal
# codes of 9 bits, over and over, so any decoder reads it. Every run gets a
# fresh copy of the picture (the copy is not timed). Vexlo's whole run also
# walks the file and works out its CRC-32 for the report; the run that stops
# at the description (Esc) shows that part, and the difference is the brand
# itself.
set -eu

build=${1:-build}
megabytes=${2:-200}
other=${3:-}
[ -x "$build/vexlo" ] || { echo "no $build/vexlo: build it first"; exit 1; }
[ -x "$build/gif_writer" ] || { echo "no $build/gif_writer: build the tests' tools first"; exit 1; }
vexlo="$(cd "$build" && pwd)/vexlo"
writer="$(cd "$build" && pwd)/gif_writer"
if [ -n "$other" ]; then
  [ -x "$other" ] || { echo "no program $other"; exit 1; }
  other="$(cd "$(dirname "$other")" && pwd)/$(basename "$other")"
fi
# Nothing is installed here: the tools come from the Debian packages named.
command -v gifsicle >/dev/null || { echo "gifsicle is not installed (package gifsicle)"; exit 1; }
command -v bc >/dev/null || { echo "bc is not installed (package bc)"; exit 1; }
runs=${BENCH_RUNS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/brand-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$writer" wide "$work/big.gif" "$megabytes"
size=$(stat -c %s "$work/big.gif")
echo "picture: $((size / 1024 / 1024)) MB ($size bytes)"

comment="Nice picture"
mkdir -p "$work/run"

# Seconds of one command, to the millisecond.
seconds_of() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

# The copy is forced to the disk, so that Vexlo's flushes time its own
# writes and not the copy's.
fresh_copy() { cp "$work/big.gif" "$work/run/PIC.GIF" && sync "$work/run/PIC.GIF"; }
vexlo_report() { (cd "$work/run" && printf '\x1b' | "$vexlo" pic.gif); }
vexlo_brand() { (cd "$work/run" && printf '%s\x1b\r' "$comment" | "$vexlo" pic.gif); }
other_report() { (cd "$work/run" && printf '\x1b' | "$other" pic.gif); }
other_brand() { (cd "$work/run" && printf '%s\x1b\r' "$comment" | "$other" pic.gif); }
gifsicle_comment() { gifsicle --comment "$comment" "$work/run/PIC.GIF" -o "$work/run/OUT.GIF"; }

# The median of `runs` timings of a step, each on a fresh copy.
median_of() {
  local step=$1 times=()
  for _ in $(seq "$runs"); do
    fresh_copy
    cat "$work/run/PIC.GIF" >/dev/null  # the picture is in the page cache for every contender
    times+=("$(seconds_of "$step")")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

# Two steps timed in turn, each on its own fresh copy: the medians of both.
median_pair() {
  local first=$1 second=$2 a=() b=()
  for _ in $(seq "$runs"); do
    fresh_copy
    cat "$work/run/PIC.GIF" >/dev/null
    a+=("$(seconds_of "$first")")
    fresh_copy
    cat "$work/run/PIC.GIF" >/dev/null
    b+=("$(seconds_of "$second")")
  done
  echo "$(printf '%s\n' "${a[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")" \
    "$(printf '%s\n' "${b[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")"
}

if [ -n "$other" ]; then
  read -r report other_report_time <<<"$(median_pair vexlo_report other_report)"
  read -r brand other_brand_time <<<"$(median_pair vexlo_brand other_brand)"
else
  report=$(median_of vexlo_report)
  brand=$(median_of vexlo_brand)
fi
fresh_copy
vexlo_brand >/dev/null 2>&1
branded_size=$(stat -c %s "$work/run/PIC.GIF")
gifsicle_time=$(median_of gifsicle_comment)

echo "median of $runs runs, seconds:"
echo "  vexlo test and report only (Esc)  $report"
echo "  vexlo whole run with the brand    $brand"
echo "  the brand itself (difference)     $(echo "scale=3; $brand - $report" | bc)"
echo "  gifsicle --comment                $gifsicle_time"
echo "gifsicle / vexlo whole run: $(echo "scale=1; $gifsicle_time / $brand" | bc)x"
if [ -n "$other" ]; then
  echo "$other, timed in turn with the runs above:"
  echo "  test and report only (Esc)        $other_report_time  (this build $(echo "scale=3; $report - $other_report_time" | bc) more)"
  echo "  whole run with the brand          $other_brand_time  (this build $(echo "scale=3; $brand - $other_brand_time" | bc) more)"
fi
echo "the file grew by $((branded_size - size)) bytes in place"
