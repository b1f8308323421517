#!/usr/bin/env bash
# Vexlo and Pradel on a terminal that cannot address the cursor (TERM=dumb,
# under tmux): the screen arrives as lines, each row on a row of its own, and
# the field being edited stands on the last line, rewritten after every key,
# so that the user sees the description and the answers while typing them.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require
export TMUX_TEST_TERM=dumb

vexlo=$(built vexlo) || exit 1
pradel=$(built pradel) || exit 1
make_work

# The whole line TEXT stands on a row of the terminal.
row_shown() {
  tmux_capture "$1" | grep -q -x -F -- "$2"
}

wait_for_row() {
  local name=$1 row=$2 tries=250
  while [ "$tries" -gt 0 ]; do
    row_shown "$name" "$row" && return 0
    sleep 0.02
    tries=$((tries - 1))
  done
  fail "no row '$row'; the terminal shows:"
  tmux_capture "$name"
  return 1
}

check_terminal_restored() {
  local setting
  for setting in icanon echo isig; do
    tmux_stty "$1" | grep -q -E "(^| )$setting( |;|$)" || fail "terminal left with -$setting"
  done
}

case_name="vexlo, dumb"
small_gif "$work/PIC.GIF"
tmux_start vexlo "$work" "$vexlo" PIC.GIF
wait_for_row vexlo "Testing File: PIC.GIF..."
for row in "   Version: GIF87a" "Resolution: 4x2x4" " File Size: 44 bytes"; do wait_for_row vexlo "$row"; done
tmux_capture vexlo | grep -q -x -E '32-bit CRC: [0-9A-F]{8}H' || fail "no CRC row"
# The description as it is typed: the file-list row with what is typed so far.
tmux_send_text vexlo "Hello sys"
tmux_wait_for vexlo "Hello sys" 5 || fail "the description is not shown while it is typed"
tmux_capture vexlo | grep -q -x -E 'PIC\.GIF +44 +[0-9-]{8} +Hello sys' || fail "the typed text is not on the file-list row"
# A key that takes a character back: the line is written anew without it.
tmux_send_text vexlo "opX"
tmux_wait_for vexlo "Hello sysopX" 5 || fail "the rest of the description is not shown"
tmux_send vexlo BSpace
sleep 0.2
tmux_capture vexlo | grep -q -x -E 'PIC\.GIF +44 +[0-9-]{8} +Hello sysop' || fail "Backspace did not show on the row"
tmux_send vexlo Escape
sleep 0.2
tmux_send vexlo Enter
wait_for_row vexlo "Branding PIC.GIF...Succesful!"
code=$(tmux_wait_exit vexlo) || fail "Vexlo did not end"
[ "$code" = 0 ] || fail "exit code $code, expected 0"
grep -q -a "Hello sysop" "$work/PIC.GIF" || fail "the brand does not hold the description"
# Nothing but text, carriage returns, line feeds and the bell reached the terminal.
if tmux_output vexlo | grep -q -a $'\e'; then fail "escape sequences sent to a dumb terminal"; fi
check_terminal_restored vexlo
tmux_kill vexlo

case_name="pradel, dumb"
tmux_start pradel "$work" "$pradel"
wait_for_row pradel "         Make all GIF uploads private? ▒"
tmux_send_text pradel "y"
wait_for_row pradel "         Make all GIF uploads private? y"
tmux_send pradel Enter
wait_for_row pradel "                   Erase Invalid GIFs? ▒"
for _ in $(seq 10); do
  tmux_send pradel Enter
  sleep 0.05
done
wait_for_row pradel "                  Name of Config File: NORVATH.CFG▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒"
tmux_send pradel Enter
wait_for_row pradel "Writing Configuration file...."
code=$(tmux_wait_exit pradel) || fail "Pradel did not end"
[ "$code" = 0 ] || fail "exit code $code, expected 0"
for row in "                   Erase Invalid GIFs?" "                      Number of nodes?" \
  "                  Name of Config File: NORVATH.CFG"; do
  row_shown pradel "$row" || fail "no row '$row'"
done
[ "$(cat -v "$work/NORVATH.CFG")" = "/A/M:0X0X0/R:1/T:1^M" ] || fail "NORVATH.CFG holds $(cat -v "$work/NORVATH.CFG")"
check_terminal_restored pradel
tmux_kill pradel

finish "Vexlo and Pradel show their screens as lines on a dumb terminal"
