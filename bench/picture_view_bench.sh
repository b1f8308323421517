#!/usr/bin/env bash
# Times the picture view (F2 in the description entry, vexlo --show) and
# measures its memory, then its quality against chafa:
#
#   bash bench/picture_view_bench.sh [BUILD_DIR]
#
# 1. build/picture_view_bench: the first view (open, decode and compose the
#    first image, count the images, make the 80 x 48 half cells) of every
#    sample of ../shared/samples/gif and of a 200 MB single image (gif_writer
#    wide, 191 MiB: 9-bit codes, a clear code every 247 literals), made in a
#    scratch folder.
# 2. vexlo --show in tmux (80 x 25, TERM=xterm-256color) on the 200 MB
#    image and on bug00005_2.gif (frames that declare 65535 x 65535): the
#    wall time from the start of the run to the status line on the screen
#    (polled every 5 ms), and the run's peak memory (VmHWM) while it shows.
# 3. F2 in the description entry of a run in tmux on three samples: the
#    time from sending the key to the status line on the screen.
# 4. bench/picture_quality.py: the mean colour error of the view and of
#    chafa in 256 and full colours (needs chafa and Pillow).
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
samples="$source_dir/../shared/samples/gif"
for tool in vexlo gif_writer picture_view_bench; do
  [ -x "$build_dir/$tool" ] || { echo "no $build_dir/$tool: build the project with its tests and benchmarks" >&2; exit 1; }
done
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

work="$(mktemp -d)"
socket="$work/tmux"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
"$build_dir/gif_writer" wide "$work/WIDE.GIF" 191
echo "WIDE.GIF: $(stat -c %s "$work/WIDE.GIF") bytes"

pictures=("$work/WIDE.GIF")
[ -d "$samples" ] && pictures=("$samples"/*.gif "${pictures[@]}")
"$build_dir/picture_view_bench" --benchmark_min_time=0.2 "${pictures[@]}"

echo
echo "vexlo --show in tmux: start to status line, peak memory while shown"
for picture in "$work/WIDE.GIF" "$samples/bug00005_2.gif" "$samples/harvesters.gif"; do
  [ -f "$picture" ] || continue
  tmux -S "$socket" -f /dev/null kill-session -t bench 2>/dev/null || true
  start=$EPOCHREALTIME
  tmux -S "$socket" -f /dev/null new-session -d -s bench -x 80 -y 25 \
    "env TERM=xterm-256color '$build_dir/vexlo' --show '$picture'; sleep 30"
  until tmux -S "$socket" capture-pane -p -t bench | grep -q "Image 1 of"; do sleep 0.005; done
  end=$EPOCHREALTIME
  shell=$(tmux -S "$socket" display-message -p -t bench '#{pane_pid}')
  pid=$(pgrep -P "$shell" vexlo | head -n 1)
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  awk -v a="$start" -v b="$end" -v n="$(basename "$picture")" -v p="$peak" \
    'BEGIN { printf "%-20s %8.1f ms to the view, %6d KB peak\n", n, (b - a) * 1000, p }'
  tmux -S "$socket" kill-session -t bench
done

echo
echo "F2 in the description entry in tmux: the key sent to the status line on the screen"
echo "(polled with capture-pane, which itself takes a few milliseconds)"
for picture in "$samples/harvesters.gif" "$samples/flanimatedimage-demo-player.gif" "$samples/porsche.gif"; do
  [ -f "$picture" ] || continue
  cp "$picture" "$work/PIC.GIF"
  chmod u+w "$work/PIC.GIF"
  tmux -S "$socket" -f /dev/null kill-session -t bench 2>/dev/null || true
  tmux -S "$socket" -f /dev/null new-session -d -s bench -x 80 -y 25 -c "$work" \
    "env TERM=xterm-256color '$build_dir/vexlo' PIC.GIF; sleep 30"
  until tmux -S "$socket" capture-pane -p -t bench | grep -q "Line:  1 of  1"; do sleep 0.005; done
  start=$EPOCHREALTIME
  tmux -S "$socket" send-keys -t bench F2
  until tmux -S "$socket" capture-pane -p -t bench | grep -q "Image 1 of"; do :; done
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" -v n="$(basename "$picture")" 'BEGIN { printf "%-34s %6.1f ms\n", n, (b - a) * 1000 }'
  tmux -S "$socket" kill-session -t bench
done

echo
if command -v chafa >/dev/null && /usr/bin/python3 -c 'import PIL' 2>/dev/null && [ -d "$samples" ]; then
  /usr/bin/python3 "$source_dir/bench/picture_quality.py" "$build_dir" "$samples"
else
  echo "(chafa or Pillow is missing: no quality table)"
fi
