# Helpers for the script tests under tests/e2e (run by ctest, which sets
# BUILD_DIR and SOURCE_DIR). Source this file first.
#
#   built NAME        prints the path of the built program NAME; fails the
#                     test (exit 1) when it is not built: vexlo=$(built vexlo) || exit 1
#   fail TEXT...      one finding: printed, with [$case_name] when that is set,
#                     and counted
#   finish SUMMARY    exit 1 after any finding, else prints SUMMARY
#   make_work [TEMPLATE]  makes the scratch folder $work (mktemp -d TEMPLATE),
#                     removed at exit, and with it the private tmux server of
#                     tmux_session.sh
#   small_gif PATH    writes the test picture: a GIF87a of 4 x 2 pixels with a
#                     table of 4 colours, made by the test builder (gif_writer)

failures=0
case_name=

built() {
  local path="$BUILD_DIR/$1"
  if [ ! -x "$path" ]; then
    echo "FAIL: $path is not built" >&2
    return 1
  fi
  echo "$path"
}

fail() {
  if [ -n "${case_name:-}" ]; then
    echo "FAIL [$case_name]: $*"
  else
    echo "FAIL: $*"
  fi
  failures=$((failures + 1))
}

finish() {
  [ "$failures" = 0 ] || exit 1
  echo "$1"
}

_remove_work() {
  if declare -F tmux_cleanup >/dev/null; then tmux_cleanup; fi
  rm -rf "$work"
}

make_work() {
  work=$(mktemp -d "$@")
  trap _remove_work EXIT
}

small_gif() {
  local writer
  writer=$(built gif_writer) || exit 1
  "$writer" small "$1" || { echo "FAIL: gif_writer could not write $1"; exit 1; }
}
