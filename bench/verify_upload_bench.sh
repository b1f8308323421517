#!/usr/bin/env bash
# /V on one upload against the same run without it, on every picture of
# ../shared/samples/gif that decodes whole:
#
#   bash bench/verify_upload_bench.sh [BUILD_DIR] [ROUNDS]
#
# Each picture is copied into a scratch folder (writable, as an upload is)
# and run once, so that the bytes after its trailer are cut; then the two
# runs, `vexlo PIC.GIF /V </dev/null` and `vexlo PIC.GIF </dev/null`, are
# timed in pairs, ROUNDS pairs (default 41) after 5 warm-ups, the order
# within each pair alternating, so that a busy machine slows both alike.
# Each run stops at the description for want of keys (exit 57), so nothing
# more is written. The table gives each run's median wall time and the
# ratio of the medians. Needs python3.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
rounds="${2:-41}"
vexlo="$build_dir/vexlo"
samples="$source_dir/../shared/samples/gif"
[ -x "$vexlo" ] || { echo "no $vexlo: build the project first" >&2; exit 1; }
[ -d "$samples" ] || { echo "no $samples" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
ok=()
for sample in "$samples"/*.gif; do
  name="$(basename "$sample")"
  cp "$sample" "$work/$name" && chmod u+w "$work/$name"
  code=0
  "$vexlo" "$name" /V </dev/null >/dev/null 2>&1 || code=$?
  [ "$code" = 57 ] && ok+=("$name")  # decodes whole: the run reached the description
done
python3 - "$vexlo" "$rounds" "${ok[@]}" <<'PY'
import os, statistics, subprocess, sys, time
vexlo, rounds, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
null = open(os.devnull, "rb")
out = open(os.devnull, "wb")
def once(args):
    start = time.perf_counter_ns()
    subprocess.run(args, stdin=null, stdout=out, stderr=out)
    return (time.perf_counter_ns() - start) / 1e6
print(f"{'picture':<40} {'bytes':>9} {'no /V ms':>9} {'/V ms':>8} {'ratio':>6}")
worst = 0
for name in names:
    plain, verify = [vexlo, name], [vexlo, name, "/V"]
    for _ in range(5):
        once(plain), once(verify)
    a, b = [], []
    for r in range(rounds):
        if r % 2:
            a.append(once(plain)); b.append(once(verify))
        else:
            b.append(once(verify)); a.append(once(plain))
    ma, mb = statistics.median(a), statistics.median(b)
    worst = max(worst, mb / ma)
    print(f"{name:<40} {os.path.getsize(name):>9} {ma:>9.2f} {mb:>8.2f} {mb / ma:>6.2f}")
print(f"largest ratio {worst:.2f}")
PY
