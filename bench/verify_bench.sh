#!/usr/bin/env bash
# Times Vexlo's /V (every image's LZW data decoded, pixels counted) against
# reading the file once and against two decoders that decode every frame,
# paired on the same pictures, on all processors and on two:
#
#   bash bench/verify_bench.sh [BUILD_DIR] [RUNS]
#
# The pictures: 200 MB of 2,740 frames of 256 x 256 pixels (gif_writer
# frames), one image of 200 MB (gif_writer wide: 9-bit codes, a clear code
# every 247 literals) and ../shared/samples/gif/bug00005_2.gif, whose images
# declare 65535 x 65535 pixels and hold few (left out when absent). Each
# command runs RUNS times (default 3) after a warm-up; the table gives the
# median wall time, the median CPU time (user + system) and the largest peak
# memory (GNU time). Peers that run longer than PEER_LIMIT seconds (default
# 20) are stopped and shown as such. For the single image the script also
# gives /V's CPU time per LZW code: (CPU of /V - CPU of the run without /V)
# / codes, the codes counted from the file (9 bits each).
#
# Vexlo runs the way a batch file runs it, headless with Esc as its only
# key: it tests (with /V), reports and stops at the description entry, so
# nothing is written. Needs the build's vexlo and gif_writer, GNU time
# (package time), gifsicle, python3 with Pillow (python3-pil) and taskset
# (util-linux); a peer that is missing is left out.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
runs="${2:-3}"
peer_limit="${PEER_LIMIT:-20}"
vexlo="$build_dir/vexlo"
[ -x "$vexlo" ] || { echo "no $vexlo: build the project first" >&2; exit 1; }
[ -x "$build_dir/gif_writer" ] || { echo "no $build_dir/gif_writer: build the project with its tests" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is not installed (/usr/bin/time, package time)" >&2; exit 1; }
python=/usr/bin/python3
have_pillow=0
"$python" -c 'import PIL' 2>/dev/null && have_pillow=1 || echo "(Pillow is not installed: left out)" >&2
command -v gifsicle >/dev/null || echo "(gifsicle is not installed: left out)" >&2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build_dir/gif_writer" frames "$work/FRAMES.GIF" 200
"$build_dir/gif_writer" wide "$work/WIDE.GIF" 191
sample="$source_dir/../shared/samples/gif/bug00005_2.gif"
pictures=(FRAMES.GIF WIDE.GIF)
if [ -f "$sample" ]; then
  cp "$sample" "$work/HUGE.GIF"  # a scratch copy, gone with the folder
  chmod u+w "$work/HUGE.GIF"    # writable, as an upload is (a read-only one is refused before /V looks)
  pictures+=(HUGE.GIF)
fi
printf '\033' >"$work/esc"

# Pillow, every frame decoded.
cat >"$work/pillow_frames.py" <<'EOF'
import sys
from PIL import Image, ImageSequence
with Image.open(sys.argv[1]) as image:
    for frame in ImageSequence.Iterator(image):
        frame.load()
EOF

# One command RUNS times: "wall_ms cpu_ms peak_kb" of the median run (by
# wall time), peak the largest. A run stopped by the limit shows its wall
# time with ">".
measure() {
  local limit="$1"; shift
  local rows=() peak=0 start end kb cpu status
  "$@" <"$work/esc" >/dev/null 2>&1 || true  # warm the cache
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    status=0
    /usr/bin/time -f "%U %S %M" -o "$work/time" timeout "$limit" "$@" <"$work/esc" >/dev/null 2>"$work/err" || status=$?
    end=$EPOCHREALTIME
    read -r user system kb < <(tail -1 "$work/time")
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.0f", (u + s) * 1000 }')
    [ "$kb" -gt "$peak" ] && peak=$kb
    rows+=("$(awk -v a="$start" -v b="$end" -v c="$cpu" -v t="$status" \
      'BEGIN { printf "%.1f %s %s", (b - a) * 1000, c, (t == 124 ? ">" : "") }')")
  done
  printf '%s\n' "${rows[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" | awk -v peak="$peak" '{ print $1, $2, peak, $3 }'
}

row() {
  local picture="$1" label="$2" result="$3"
  read -r wall cpu peak stopped <<<"$result"
  printf '%-11s %-26s %s%9.1f ms %8s ms CPU %9s KB peak\n' "$picture" "$label" "${stopped:- }" "$wall" "$cpu" "$peak"
}

cd "$work"
for cores in all "0,1"; do
  pin=()
  [ "$cores" = all ] || pin=(taskset -c "$cores")
  echo "== on ${cores/all/all $(nproc)} cores"
  for picture in "${pictures[@]}"; do
    name=$(tr '[:upper:]' '[:lower:]' <<<"$picture")
    echo "$picture: $(stat -c %s "$picture") bytes"
    row "$picture" "dd bs=1M (read once)" "$(measure 60 "${pin[@]}" dd if="$picture" of=/dev/null bs=1M)"
    row "$picture" "vexlo (no /V)" "$(measure 60 "${pin[@]}" "$vexlo" "$name")"
    verify=$(measure 60 "${pin[@]}" "$vexlo" "$name" /v)
    row "$picture" "vexlo /V" "$verify"
    if [ "$have_pillow" = 1 ]; then
      row "$picture" "Pillow, every frame" "$(measure "$peer_limit" "${pin[@]}" "$python" pillow_frames.py "$picture")"
    fi
    if command -v gifsicle >/dev/null; then
      row "$picture" "gifsicle -o /dev/null" "$(measure "$peer_limit" "${pin[@]}" gifsicle "$picture" -o /dev/null)"
    fi
    if [ "$picture" = WIDE.GIF ]; then
      plain=$(measure 60 "${pin[@]}" "$vexlo" "$name")
      # The image's data less its sub-block size bytes, in 9-bit codes.
      codes=$(stat -c %s "$picture" | awk '{ printf "%.0f", ($1 - 800) * 255 / 256 * 8 / 9 }')
      awk -v v="${verify#* }" -v p="${plain#* }" -v c="$codes" \
        'BEGIN { split(v, a, " "); split(p, b, " "); printf "%-11s /V CPU per LZW code: %.2f ns (%d codes)\n", "WIDE.GIF", (a[1] - b[1]) * 1e6 / c, c }'
    fi
  done
done
# The verdict on each picture, as /V gives it.
for picture in "${pictures[@]}"; do
  name=$(tr '[:upper:]' '[:lower:]' <<<"$picture")
  printf '%s: ' "$picture"
  { "$vexlo" "$name" /v <"$work/esc" || true; } | grep -E "pixels short|invalid code|code size|No image|Invalid|Aborted" | tr '\n' ' ' || true
  echo
done
