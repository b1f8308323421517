#!/usr/bin/env bash
# vexlo --check on a terminal (under tmux), rows and progress on the same
# screen: the progress line on standard error is wiped before each batch of
# rows is written, so that no row starts after the progress text, and none
# is left when the run ends.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require
echo "set -g history-limit 10000" >>"$TMUX_TEST_DIR/tmux.conf"

vexlo=$(built vexlo) || exit 1
make_work

# Enough pictures that the rows are written in more than one batch.
mkdir "$work/d"
small_gif "$work/d/0000.gif"
for n in $(seq 1 999); do cp "$work/d/0000.gif" "$work/d/$(printf %04d "$n").gif"; done

case_name="rows and progress on one terminal"
tmux_start check "$work" "$vexlo" --check d
code=$(tmux_wait_exit check 60) || fail "vexlo --check did not end"
[ "$code" = 1 ] || fail "exit code $code, expected 1 (duplicates)"
history=$(tmux_capture_history check)
grep -q -E '^1000 pictures: 1 good, 0 damaged, 0 not GIFs, 999 duplicates, ' <<<"$history" || fail "no summary"
grep -q -E '^good +[0-9]+  4x2x4 +1  [0-9A-F]{8}  d/0000\.gif$' <<<"$history" || fail "the first row is not whole"
if grep -q 'pictures checked' <<<"$history"; then
  fail "the progress line is mixed into the rows:"
  grep 'pictures checked' <<<"$history" | head -n 3
fi
tmux_kill check

finish "vexlo --check keeps its progress line out of the rows on a terminal"
