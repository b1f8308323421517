#!/usr/bin/env bash
# /V on one upload against the same run without it, on every picture of
# ../shared/samples/gif that decodes whole:
#
#   bash bench/verify_upload_bench.sh [BUILD_DIR] [RUNS]
#
# Each picture is copied into a scratch folder (writable, as an upload is),
# run once so that the bytes after its trailer are cut, then timed with
# hyperfine (RUNS runs, default 30, after 5 warm-ups) as a batch file runs
# it (hyperfine gives it an empty standard input): `vexlo PIC.GIF /V` and
# `vexlo PIC.GIF`; the run stops at the description for want of keys (exit
# 57), so nothing more is written.
# The table gives the medians and their ratio. Needs hyperfine and python3.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
runs="${2:-30}"
vexlo="$build_dir/vexlo"
samples="$source_dir/../shared/samples/gif"
[ -x "$vexlo" ] || { echo "no $vexlo: build the project first" >&2; exit 1; }
[ -d "$samples" ] || { echo "no $samples" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
median() { python3 -c 'import json,sys; print("%.3f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$1"; }
printf '%-42s %10s %9s %9s %6s\n' picture bytes "no /V ms" "/V ms" ratio
worst=0
for sample in "$samples"/*.gif; do
  name="$(basename "$sample")"
  cp "$sample" "$work/$name" && chmod u+w "$work/$name"
  # Only pictures that decode whole: the run reaches the description (57: no keys).
  code=0
  "$vexlo" "$name" /V </dev/null >/dev/null 2>&1 || code=$?
  [ "$code" = 57 ] || continue
  hyperfine -N -i -w 5 -r "$runs" --export-json plain.json "$vexlo $name" >/dev/null 2>&1
  hyperfine -N -i -w 5 -r "$runs" --export-json verify.json "$vexlo $name /V" >/dev/null 2>&1
  plain="$(median plain.json)"
  verify="$(median verify.json)"
  ratio="$(python3 -c "print('%.2f' % ($verify / $plain))")"
  printf '%-42s %10s %9s %9s %6s\n' "$name" "$(stat -c %s "$name")" "$plain" "$verify" "$ratio"
done
