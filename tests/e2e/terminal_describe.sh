#!/usr/bin/env bash
# Vexlo's description entry on a real terminal (tmux): the operator types a
# description with the terminal's own arrow, Home, End, Ins and Ctrl-arrow
# sequences, the password shows masks only, and the picture gets exactly the
# brand the screen showed.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require

vexlo=$(built vexlo) || exit 1
python=$(command -v python3 || true)
if [ -z "$python" ]; then
  echo "python3 is not installed: skipped"
  exit 77
fi

make_work

# The test picture: a GIF87a of 4 x 2 pixels with a table of 4 colours.
small_gif "$work/pic.gif"
cp "$work/pic.gif" "$work/original.gif"

# Waits until the screen shows TEXT, else records the failure.
expect_screen() {
  tmux_wait_for vexlo "$1" 10 || fail "screen never showed '$1'"
}

tmux_start vexlo "$work" env VEXLO_BOARD="Tmux Board" "$vexlo" pic.gif
expect_screen "Line:  1 of  1"

# Line 1: WORLD, then Home and Ins to put HELLO and a blank in front of it,
# End and "!" after it; Ctrl-Left twice to the start, Ctrl-Right to the blank
# after HELLO, and "," inserted there (insert mode lasts for the line).
tmux_send_text vexlo "WORLD"
tmux_send vexlo Home IC
tmux_send_text vexlo "HELLO "
expect_screen "HELLO WORLD"
tmux_send vexlo End
tmux_send_text vexlo "!"
tmux_send vexlo C-Left C-Left C-Right
tmux_send_text vexlo ","
expect_screen "HELLO, WORLD!"
# Line 2, then up to line 1 and down again, End and "." after the text.
tmux_send vexlo Enter
expect_screen "Line:  2 of  2"
tmux_send_text vexlo "LINE TWO"
tmux_send vexlo Up
expect_screen "Line:  1 of  2"
tmux_send vexlo Down
expect_screen "Line:  2 of  2"
tmux_send vexlo End
tmux_send_text vexlo "."
expect_screen "| LINE TWO."
tmux_send vexlo Escape
expect_screen "Password:"
tmux_send_text vexlo "secret"
expect_screen "Password: ******"
tmux_send vexlo Enter

code=$(tmux_wait_exit vexlo) || fail "Vexlo did not end"
[ "$code" = "0" ] || fail "exit code $code, expected 0"
expect_screen "Branding PIC.GIF...Succesful!"
screen=$(tmux_capture vexlo)
grep -q -F "secret" <<<"$screen" && fail "the password shows in the clear"
grep -q -E "^PIC\.GIF {11}44  [0-9]{2}-[0-9]{2}-[0-9]{2}  HELLO, WORLD!$" <<<"$screen" ||
  fail "file row wrong: $(grep -F PIC.GIF <<<"$screen" | tail -n 1)"
grep -q -E "^ {30}\| LINE TWO\.$" <<<"$screen" || fail "line 2 row wrong"

# The file: the picture marked GIF89a, the brand block in place of the old
# trailer (its date is the one of the run: taken from the block and checked
# for its form), a new trailer.
"$python" - "$work/original.gif" "$work/pic.gif" <<'EOF' || fail "brand bytes differ"
import re, sys, zlib
original = open(sys.argv[1], "rb").read()
branded = open(sys.argv[2], "rb").read()
date = re.search(rb"Date: (\d\d-\d\d-\d\d\d\d)\r\n", branded)
if not date:
    sys.exit("no date line")
crc = b"%08X" % zlib.crc32(original)
def sub(data):
    return bytes([len(data)]) + data
block = (b"\x21\xfe" + sub(b"VX12") + sub(crc) + sub(b"\r\n\r\n") + sub(b"Name: PIC.GIF\r\n") +
         sub(b"Rez : 4x2x4\r\n") + sub(b"From: Tmux Board\r\n") + sub(b"Date: " + date.group(1) + b"\r\n") +
         sub(b"DIG:\r\n\r\n") + sub(b"HELLO, WORLD!\r\n") + sub(b"LINE TWO.\r\n") + sub(b"\r\n") + b"\x00\x3b")
want = original[:4] + b"9" + original[5:-1] + block
if branded != want:
    sys.exit("got %r\nwant %r" % (branded, want))
EOF

finish "all terminal checks of the description entry passed"
