#!/usr/bin/env bash
# Vexlo on a real terminal (tmux): its key pause takes a key from the
# keyboard, and however the run ends (normally, by Ctrl-C, by a signal) the
# terminal is given back in its normal modes with the final screen on it.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require

vexlo=$(built vexlo) || exit 1

# The terminal after the run: line discipline, echo, signals and output
# processing back on, and a shell that works on it.
check_terminal_restored() {
  local name=$1 setting
  for setting in icanon echo isig icrnl opost; do
    tmux_stty "$name" | grep -q -E "(^| )$setting( |;|$)" || fail "terminal left with -$setting"
  done
  tmux_send_text "$name" 'echo shell-$((40 + 2))'
  tmux_send "$name" Enter
  tmux_wait_for "$name" "shell-42" 5 || fail "shell does not work after the run"
}

make_work

# How the key pause ends | terminal type | expected exit code | text the final
# screen must show. vt100 has no alternate screen: the screen drawn during
# the run stays, and the final screen must not appear a second time.
cases=(
  "key|tmux-256color|255|Usage: Vexlo filename.gif [option1 option2] etc.."
  "key|vt100|255|Usage: Vexlo filename.gif [option1 option2] etc.."
  "ctrl-c|tmux-256color|130|Press any key to continue"
  "sigterm|tmux-256color|143|Press any key to continue"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r case_name TMUX_TEST_TERM expected_code expected_text <<<"$entry"
  export TMUX_TEST_TERM
  case_name="$case_name, $TMUX_TEST_TERM"
  tmux_start vexlo "$work" "$vexlo" /crc
  if ! tmux_wait_for vexlo "Press any key to continue"; then
    fail "no key pause"
    tmux_kill vexlo
    continue
  fi
  tmux_capture vexlo | grep -q -F "Error: Invalid Filename!" || fail "no error message"
  case "${case_name%%,*}" in
    key) tmux_send vexlo Space ;;
    ctrl-c) tmux_send vexlo C-c ;;
    sigterm) kill -TERM "$(tmux_program_pid vexlo)" ;;
  esac
  code=$(tmux_wait_exit vexlo) || { fail "Vexlo did not end"; tmux_kill vexlo; continue; }
  [ "$code" = "$expected_code" ] || fail "exit code $code, expected $expected_code"
  tmux_wait_for vexlo "$expected_text" 5 || fail "final screen does not show '$expected_text'"
  banners=$(tmux_capture_history vexlo | grep -c -F "Copyright (c)")
  [ "$banners" = 1 ] || fail "the banner is on the terminal $banners times"
  check_terminal_restored vexlo
  tmux_kill vexlo
done

# Nothing was written into the working folder.
case_name="working folder"
[ -z "$(ls -A "$work")" ] || fail "files left in the working folder: $(ls -A "$work")"

finish "all terminal checks of Vexlo passed"
