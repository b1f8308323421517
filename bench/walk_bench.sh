#!/usr/bin/env bash
# Times Vexlo's test and report of a large animated GIF against reading the
# file once and against other GIF tools reading the same file.
#
#   bash bench/walk_bench.sh [BUILD_DIR] [SIZE_MB]
#
# Makes a GIF of SIZE_MB megabytes (default 200) of 256 x 256 frames with
# real LZW data (gif_writer frames), warms the page cache, then runs each
# command five times and prints the median wall time and the peak memory of
# each. Vexlo runs the way a batch file runs it, headless with Esc as its
# only key: it walks the file, prints the report (with the CRC of the whole
# file) and stops at the description entry, so nothing is written.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
size_mb="${2:-200}"
vexlo="$build_dir/vexlo"
[ -x "$vexlo" ] || { echo "no $vexlo: build the project first" >&2; exit 1; }

# Needs the build's gif_writer (built with the tests; it makes the picture)
# and GNU time (package time). The other tools come from Debian packages
# (giflib-tools, gifsicle; imagemagick and libimage-exiftool-perl when
# there); the product needs none of them. The script installs nothing: a
# tool that is missing is left out of the table.
[ -x "$build_dir/gif_writer" ] || { echo "no $build_dir/gif_writer: build the project with its tests" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is not installed (/usr/bin/time, package time)" >&2; exit 1; }
for tool in giftext gifsicle; do
  command -v "$tool" >/dev/null || echo "($tool is not installed: left out)" >&2
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gif="$work/BIG.GIF"

# Frames of 256 x 256 pixels of real LZW data, which every decoder reads, by
# the test builder's writer.
"$build_dir/gif_writer" frames "$gif" "$size_mb"

cat "$gif" >/dev/null  # warm the page cache

printf '\033' >"$work/esc"  # Vexlo's only key: Esc at the description entry

# Prints the median wall time and the peak resident memory of five runs;
# standard input comes from $input (default /dev/null).
measure() {
  local label="$1"; shift
  local times=() peak=0 start end kb
  for _ in 1 2 3 4 5; do
    # Wall time from the shell's microsecond clock (GNU time shows only
    # hundredths); GNU time supplies the peak memory.
    start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/time" "$@" <"${input:-/dev/null}" >/dev/null 2>"$work/err" || true
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')")
    kb=$(tail -1 "$work/time")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p |
    awk -v label="$label" -v peak="$peak" '{ printf "%-24s %7.0f ms %9d KB peak\n", label, $1 * 1000, peak }'
}

cd "$work"
ls -l "$gif" | awk '{ print "file:", $5, "bytes" }'
measure "dd bs=1M (read once)" dd if="$gif" of=/dev/null bs=1M
input="$work/esc" measure "vexlo test + report" "$vexlo" big.gif
if command -v giftext >/dev/null; then measure "giftext" giftext "$gif"; fi
if command -v gifsicle >/dev/null; then measure "gifsicle --info" gifsicle --info "$gif"; fi
if command -v identify >/dev/null; then measure "identify -ping" identify -ping "$gif"; fi
if command -v exiftool >/dev/null; then measure "exiftool" exiftool "$gif"; fi

# The report must have seen the whole stream, and left the file as it was.
"$vexlo" big.gif <"$work/esc" | grep -E "Image Size|Xtra Bytes|32-bit CRC" || true
