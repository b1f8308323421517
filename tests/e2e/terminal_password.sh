#!/usr/bin/env bash
# A password typed faster and longer than its field on a real terminal
# (tmux): the field takes what fits, Vexlo brands and ends, and nothing of
# the rest reaches the shell that reads the terminal next. The burst is 19
# characters and an Enter; the field takes the first 11 (it starts on its
# second place and ends when it is full), and the other 8 would make the
# shell run a command if they were left in the terminal's input queue.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require

vexlo=$(built vexlo) || exit 1

make_work

# The test picture: a GIF87a of 4 x 2 pixels with a table of 4 colours.
small_gif "$work/pic.gif"

expect_screen() {
  tmux_wait_for vexlo "$1" 10 || fail "screen never showed '$1'"
}

password="abcdefghijktouch XY"
[ "${#password}" = 19 ] || fail "the burst is ${#password} characters, not 19"

tmux_start vexlo "$work" env VEXLO_BOARD="Tmux Board" "$vexlo" pic.gif
expect_screen "Line:  1 of  1"
tmux_send_text vexlo "HELLO"
tmux_send vexlo Escape
expect_screen "Password:"
# One burst: the 19 characters and the Enter in a single write to the terminal.
tmux_send_hex vexlo $(printf '%s\r' "$password" | od -An -tx1)

code=$(tmux_wait_exit vexlo) || fail "Vexlo did not end"
[ "$code" = "0" ] || fail "exit code $code, expected 0"
expect_screen "Branding PIC.GIF...Succesful!"
expect_screen "Password: ***********"

# The shell now owns the terminal: a command typed now runs on its own.
tmux_send_text vexlo 'echo shell-$((40 + 2))'
tmux_send vexlo Enter
expect_screen "shell-42"
[ -e "$work/XY" ] && fail "the shell ran the rest of the password"
screen=$(tmux_capture vexlo)
grep -q -F "touch" <<<"$screen" && fail "the rest of the password reached the shell: $(grep -F touch <<<"$screen")"
grep -q -E '^\$ echo shell-\$\(\(40 \+ 2\)\)$' <<<"$screen" || fail "the shell's line holds more than the command typed"
grep -q -a -F "abcdef" "$work/pic.gif" && fail "the password is in the picture"

finish "the password field kept its typed-ahead rest from the shell"
