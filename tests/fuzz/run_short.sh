#!/usr/bin/env bash
# A short fuzzing run of the GIF walker under AddressSanitizer and
# UndefinedBehaviorSanitizer: replays every kept crashing input, then fuzzes
# from the test builder's pictures and the kept corpus (tests/fuzz/corpus,
# the merged result of earlier long runs) for FUZZ_SECONDS (default 60).
# Then the same for /V's verifier against the full decoder, for
# VERIFY_FUZZ_SECONDS (default 45), from the same pictures.
# Skips (exit 0) when clang is missing. A crash leaves its input in
# build-fuzz/artifacts/ and fails the run; keep it in tests/fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: skipped (clang++ not installed)"
  exit 0
fi

build="$root/build-fuzz"
cmake --preset fuzz >/dev/null
cmake --build "$build" --target gif_walker_fuzz gif_verify_fuzz gif_fuzz_seeds -j"$(nproc)" >/dev/null
fuzzer="$build/gif_walker_fuzz"

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
"$build/gif_fuzz_seeds" "$corpus"

# The fuzzer works in a folder of its own, so every path it gets is absolute.
regressions=("$root"/tests/fuzz/regressions/*.gif)
if [ -e "${regressions[0]}" ]; then
  echo "fuzz: replaying ${#regressions[@]} kept inputs"
  "$fuzzer" -runs=1 "${regressions[@]}" >/dev/null 2>&1 || {
    "$fuzzer" -runs=1 "${regressions[@]}"
    exit 1
  }
fi

mkdir -p "$build/artifacts"
echo "fuzz: ${FUZZ_SECONDS:-60} s from $(ls "$corpus" | wc -l) seeds and $(ls "$root/tests/fuzz/corpus" | wc -l) kept inputs"
"$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$corpus" "$root/tests/fuzz/corpus" "$root/tests/fuzz/regressions" 2>"$build/fuzz.log" || {
  tail -40 "$build/fuzz.log"
  exit 1
}
grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz.log" || true

verifier="$build/gif_verify_fuzz"
if [ -e "${regressions[0]}" ]; then
  "$verifier" -runs=1 "${regressions[@]}" >/dev/null 2>&1 || {
    "$verifier" -runs=1 "${regressions[@]}"
    exit 1
  }
fi
echo "fuzz: the verifier, ${VERIFY_FUZZ_SECONDS:-45} s"
"$verifier" -max_total_time="${VERIFY_FUZZ_SECONDS:-45}" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$corpus" "$root/tests/fuzz/corpus" "$root/tests/fuzz/regressions" 2>"$build/verify_fuzz.log" || {
  tail -40 "$build/verify_fuzz.log"
  exit 1
}
grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/verify_fuzz.log" || true
echo "fuzz: no failures"
