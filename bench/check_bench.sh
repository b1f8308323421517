#!/usr/bin/env bash
# Times `vexlo --check` over a file area of 10,000 pictures against reading
# the same files with `cat` and against two peers that decode every frame,
# on every processor and on two (taskset -c 0,1):
#
#   bash bench/check_bench.sh [BUILD_DIR] [RUNS] [COUNT]
#
# The set (bench/make_check_set.py: the bundled samples that decode whole
# and builder animations, mostly 10 to 500 KB, COUNT pictures, default
# 10,000) is made in a scratch folder and removed at the end; it is read
# once before the timing, so every command finds it in the page cache.
# `cat`, Pillow (every frame loaded, python3-pil) and giflib's `giftool`
# (giflib-tools) get the file list through `xargs -P PROCESSORS`, fifty files
# a process; Vexlo is one `vexlo --check FOLDER`, which spreads the pictures
# over the processors itself. Each command runs RUNS times (default 5); the
# table gives the median wall time and the largest peak memory of one
# process (GNU time). A peer that runs longer than PEER_LIMIT seconds
# (default 60) is stopped and shown as such.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
runs="${2:-5}"
count="${3:-10000}"
peer_limit="${PEER_LIMIT:-60}"
vexlo="$build_dir/vexlo"
samples="$source_dir/../shared/samples/gif"
[ -x "$vexlo" ] || { echo "no $vexlo: build the project first" >&2; exit 1; }
[ -x "$build_dir/gif_writer" ] || { echo "no $build_dir/gif_writer: build the project with its tests" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is not installed (/usr/bin/time, package time)" >&2; exit 1; }
python=/usr/bin/python3

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$python" "$source_dir/bench/make_check_set.py" "$samples" "$build_dir/gif_writer" "$work/area" "$count"
(cd "$work/area" && find . -type f -name '*.gif' | sort) >"$work/list"
cat >"$work/pillow_frames.py" <<'PY'
import sys
from PIL import Image, ImageSequence
for path in sys.argv[1:]:
    try:
        with Image.open(path) as image:
            for frame in ImageSequence.Iterator(image):
                frame.load()
    except Exception:
        pass
PY
cat >"$work/giftool_each.sh" <<'SH'
for f in "$@"; do giftool <"$f" >/dev/null 2>&1 || true; done
SH
cd "$work/area"
xargs -n 50 cat <"$work/list" >/dev/null  # into the page cache

# One timing: median seconds and peak KB over the runs, "stopped" past the limit.
time_command() {
  local limit="$1"
  shift
  local times=() peak=0
  for ((r = 0; r < runs; ++r)); do
    if ! timeout "$limit" /usr/bin/time -o "$work/t" -f '%e %M' "$@" >/dev/null 2>&1; then
      [ "$(tail -n 1 "$work/t" 2>/dev/null | wc -w)" = 2 ] || { echo "stopped"; return; }
    fi
    read -r seconds kb < <(tail -n 1 "$work/t")
    times+=("$seconds")
    ((kb > peak)) && peak=$kb
  done
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" "$peak"
}

processors="$(nproc)"
bytes="$(xargs -n 50 stat -c %s <"$work/list" | awk '{s+=$1} END {print s}')"
echo "$count pictures, $bytes bytes, page cache; median of $runs runs"
printf '%-12s %-28s %10s %12s %10s\n' processors command seconds "x cat" "peak KB"
for cpus in all 2; do
  if [ "$cpus" = all ]; then pin=(); p="$processors"; else pin=(taskset -c 0,1); p=2; fi
  read -r cat_s cat_kb < <(time_command "$peer_limit" "${pin[@]}" xargs -P "$p" -n 50 -a "$work/list" cat)
  read -r check_s check_kb < <(time_command "$peer_limit" "${pin[@]}" "$vexlo" --check .)
  row() { printf '%-12s %-28s %10s %12s %10s\n' "$cpus ($p)" "$1" "$2" \
    "$([ "$2" = stopped ] && echo - || "$python" -c "print('%.2f' % ($2 / max($cat_s, 0.005)))")" "$3"; }
  row "cat (xargs -P)" "$cat_s" "$cat_kb"
  row "vexlo --check" "$check_s" "$check_kb"
  if "$python" -c 'import PIL' 2>/dev/null; then
    read -r s kb < <(time_command "$peer_limit" "${pin[@]}" xargs -P "$p" -n 50 -a "$work/list" "$python" \
      "$work/pillow_frames.py")
    row "Pillow, every frame" "$s" "${kb:-}"
  fi
  if command -v giftool >/dev/null; then
    read -r s kb < <(time_command "$peer_limit" "${pin[@]}" xargs -P "$p" -n 50 -a "$work/list" sh \
      "$work/giftool_each.sh")
    row "giftool" "$s" "${kb:-}"
  fi
done
