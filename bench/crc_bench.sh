#!/usr/bin/env bash
# Times "vexlo /CRC FILE" on a large file in the page cache against reading
# the file once with dd (and against cksum when it is there), in the same run.
#
#   bash bench/crc_bench.sh [path/to/vexlo]
#
# Settings: CRC_BENCH_MB (file size, default 1024), CRC_BENCH_RUNS (default 11),
# CRC_BENCH_DIR (where the file is made, default /tmp). The file is removed
# at the end. Figures are milliseconds, best and median of the runs; runs of
# the tools are interleaved so that a noisy moment hits all of them alike.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
vexlo="${1:-${BUILD_DIR:-$here/build}/vexlo}"
size_mb="${CRC_BENCH_MB:-1024}"
runs="${CRC_BENCH_RUNS:-11}"
[ -x "$vexlo" ] || { echo "no vexlo at $vexlo (build it, or pass its path)" >&2; exit 1; }
vexlo="$(realpath "$vexlo")"

work="$(mktemp -d "${CRC_BENCH_DIR:-/tmp}/crc_bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
file="$work/BIG.BIN"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom > "$file"
cat "$file" > /dev/null
cat "$file" > /dev/null

echo "file: $size_mb MiB in the page cache; $runs runs each"
(cd "$work" && "$vexlo" /CRC BIG.BIN < /dev/null | grep "CRC-32 for") || { echo "vexlo gave no CRC line" >&2; exit 1; }

# Microseconds taken by one run of the command (output discarded).
run_us() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1 < /dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

if command -v hyperfine > /dev/null; then
  cd "$work"
  commands=("dd if=BIG.BIN of=/dev/null bs=1M" "$vexlo /CRC BIG.BIN")
  command -v cksum > /dev/null && commands+=("cksum BIG.BIN")
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" > /dev/null
  python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
names = ["dd", "vexlo", "cksum"]
medians = {}
for name, r in zip(names, results):
    medians[name] = r["median"] * 1000
    print(f"{name:6} best {min(r['times']) * 1000:8.1f} ms   median {medians[name]:8.1f} ms")
print(f"vexlo / dd (median): {medians['vexlo'] / medians['dd']:.2f}")
PY
  exit 0
fi

tools=(dd vexlo)
command -v cksum > /dev/null && tools+=(cksum)
declare -A times
for tool in "${tools[@]}"; do times[$tool]=""; done
cd "$work"
for ((i = 0; i < runs; i++)); do
  times[dd]+="$(run_us dd if=BIG.BIN of=/dev/null bs=1M) "
  times[vexlo]+="$(run_us "$vexlo" /CRC BIG.BIN) "
  [ -n "${times[cksum]+set}" ] && times[cksum]+="$(run_us cksum BIG.BIN) "
done

# "best median" of a list of microsecond figures.
best_and_median() {
  tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "%d %d", v[1], v[int((NR + 1) / 2)] }'
}

declare -A medians
for tool in "${tools[@]}"; do
  read -r best median <<< "$(best_and_median "${times[$tool]}")"
  medians[$tool]=$median
  awk -v t="$tool" -v b="$best" -v m="$median" 'BEGIN { printf "%-6s best %8.1f ms   median %8.1f ms\n", t, b / 1000, m / 1000 }'
done
awk -v v="${medians[vexlo]}" -v d="${medians[dd]}" 'BEGIN { printf "vexlo / dd (median): %.2f\n", v / d }'
