#!/usr/bin/env bash
# --help and --version typed at a real terminal (tmux): the text goes to the
# terminal as it is, and not one byte besides it. No screen is taken over or
# cleared, no key is waited for, and the shell gets the terminal straight back.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require

make_work

for program in vexlo pradel sylvane; do
  for argument in --help --version; do
    case_name="$program $argument"
    binary="$BUILD_DIR/$program"
    [ -x "$binary" ] || { fail "$binary is not built"; continue; }
    # The terminal turns each line feed into CR LF.
    "$binary" "$argument" </dev/null | sed 's/$/\r/' >"$work/expected"
    tmux_start info "$work" "$binary" "$argument"
    code=$(tmux_wait_exit info 5) || { fail "did not end without a key"; tmux_kill info; continue; }
    [ "$code" = 0 ] || fail "exit code $code"
    tmux_wait_for info '$' 5 || fail "no shell prompt after the run"
    size=$(stat -c %s "$work/expected")
    tmux_output info | head -c "$size" >"$work/shown"
    cmp -s "$work/expected" "$work/shown" ||
      fail "the terminal got other bytes: $(diff <(od -c "$work/expected") <(od -c "$work/shown") | head -5)"
    tmux_kill info
  done
done

case_name="working folder"
[ "$(ls -A "$work")" = "$(printf 'expected\nshown')" ] || fail "files left in the working folder: $(ls -A "$work")"

finish "--help and --version on a terminal: all checks passed"
