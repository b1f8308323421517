#!/usr/bin/env bash
# The picture view on a real terminal (tmux, 80 x 25), in 256 colours
# (TERM=xterm-256color) and in direct colours (COLORTERM=truecolor): the
# cells' colours read back from tmux are those of the builder's animation as
# Pillow composes its frames, Right, Left and Home step through them, and F2
# in the description entry shows the view while any other key brings the
# entry back byte for byte. vexlo --show on samples, the 65535 x 65535 one
# within the memory bound, a picture cut short; no terminal, or a dumb one:
# a sentence and exit 255.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require
export TMUX_TEST_TERM=xterm-256color

vexlo=$(built vexlo) || exit 1
writer=$(built gif_writer) || exit 1
python=/usr/bin/python3
if ! "$python" -c 'import PIL' 2>/dev/null; then
  echo "Pillow (python3-pil) is not installed: skipped"
  exit 77
fi
samples="$SOURCE_DIR/../shared/samples/gif"
# The most memory a view may take (peak resident size, kB): what the view
# of the 8 x 4 animation takes (measured below, so that a sanitizer build's
# own cost counts alike), and 4 MB more.
memory_bound_kb=
memory_margin_kb=4096

make_work
"$writer" view "$work/anim.gif" || exit 1

capture_colours() {
  _tmux capture-pane -e -p -t "$1"
}

# Holds the colours tmux shows against frame FRAME of PICTURE (Pillow's
# composition) scaled as the view scales it: 8 x 4 pixels to 80 x 40 half
# cells, centred on the 80 x 48 (four half rows of black above and below).
check_frame() {
  local name=$1 frame=$2 depth=$3
  capture_colours "$name" >"$work/capture"
  "$python" - "$work/anim.gif" "$frame" "$depth" "$work/capture" <<'EOF' || fail "frame $frame in $depth colours differs"
import re, sys
from PIL import Image, ImageSequence

picture, frame, depth, capture = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
with Image.open(picture) as image:
    frames = [f.convert("RGB") for f in ImageSequence.Iterator(image)]
pixels = frames[frame - 1]

def expected(grid_x, grid_y):
    row = grid_y - 4
    if row < 0 or row >= 40:
        return (0, 0, 0)
    return pixels.getpixel((grid_x // 10, row // 10))

levels = [0, 95, 135, 175, 215, 255]
def shown(colour):
    if depth == "direct":
        return ("rgb",) + colour
    index = [levels.index(v) for v in colour]  # the fixture's colours lie on the cube
    return ("256", 16 + 36 * index[0] + 6 * index[1] + index[2])

# tmux writes a colour only where it changes, from one row to the next too.
fg = bg = None
def cells(line):
    global fg, bg
    out = []
    for sgr, char in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
        if char:
            out.append((char, fg, bg))
            continue
        params = [int(p) if p else 0 for p in sgr.split(";")]
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                fg = bg = None
            elif p in (38, 48) and params[i + 1] == 5:
                value = ("256", params[i + 2]); i += 2
                if p == 38: fg = value
                else: bg = value
            elif p in (38, 48) and params[i + 1] == 2:
                value = ("rgb",) + tuple(params[i + 2:i + 5]); i += 4
                if p == 38: fg = value
                else: bg = value
            elif p == 39: fg = None
            elif p == 49: bg = None
            i += 1
    return out

lines = open(capture, encoding="utf-8").read().split("\n")
bad = []
for row in range(24):
    got = cells(lines[row])
    if len(got) < 80:
        bad.append("row %d has %d cells" % (row + 1, len(got)))
        continue
    for column in range(80):
        char, fg, bg = got[column]
        want = ("\u2580", shown(expected(column, 2 * row)), shown(expected(column, 2 * row + 1)))
        if (char, fg, bg) != want:
            bad.append("row %d column %d: %r, expected %r" % (row + 1, column + 1, (char, fg, bg), want))
if bad:
    print("\n".join(bad[:5]))
    sys.exit(1)
EOF
}

# Two colour captures show the same: every cell's character and background,
# and the foreground of every cell that is not blank (a blank that curses
# wrote and one that a clear left differ only in a colour nobody sees).
same_colours() {
  "$python" - "$1" "$2" <<'EOF'
import re, sys

def cells(path):
    fg = bg = None
    out = []
    for line in open(path, encoding="utf-8").read().split("\n"):
        row = []
        for sgr, char in re.findall(r"\x1b\[([0-9;]*)m|(.)", line):
            if char:
                row.append((char, fg if char != " " else None, bg))
                continue
            params = [int(p) if p else 0 for p in sgr.split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                elif p in (38, 48):
                    size = 3 if params[i + 1] == 5 else 5
                    value = tuple(params[i:i + size])[1:]
                    if p == 38: fg = value
                    else: bg = value
                    i += size - 1
                elif 30 <= p <= 37 or 90 <= p <= 97: fg = p
                elif 40 <= p <= 47 or 100 <= p <= 107: bg = p
                elif p == 39: fg = None
                elif p == 49: bg = None
                i += 1
        out.append(row)
    return out

before, after = cells(sys.argv[1]), cells(sys.argv[2])
for number, (a, b) in enumerate(zip(before, after), 1):
    if a != b:
        print("row %d: %r\n   now %r" % (number, a, b))
        sys.exit(1)
sys.exit(0 if len(before) == len(after) else 1)
EOF
}

# The peak memory of the program in the session, in kB.
peak_kb() {
  local pid
  pid=$(tmux_program_pid "$1") || return 1
  awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"
}

check_memory() {
  local name=$1 what=$2 kb
  kb=$(peak_kb "$name")
  [ -n "$kb" ] || { fail "$what: no peak memory read"; return; }
  [ "$kb" -le "$memory_bound_kb" ] || fail "$what: peak memory $kb kB, more than $memory_bound_kb kB"
}

for depth in 256 direct; do
  case_name="--show, $depth colours"
  if [ "$depth" = direct ]; then colour_term=truecolor; else colour_term=; fi
  tmux_start show "$work" env COLORTERM="$colour_term" "$vexlo" --show "$work/anim.gif"
  tmux_wait_for show "Image 1 of 3" || fail "no view"
  status=$(tmux_capture show | sed -n 25p)
  [ "$status" = "anim.gif  8x4  Image 1 of 3  Right/Left/Home: step  Any other key returns" ] ||
    fail "status line: '$status'"
  check_frame show 1 "$depth"
  if [ -z "$memory_bound_kb" ]; then
    base_kb=$(peak_kb show)
    memory_bound_kb=$((${base_kb:-0} + memory_margin_kb))
  fi
  tmux_send show Right
  tmux_wait_for show "Image 2 of 3" || fail "Right did not step"
  check_frame show 2 "$depth"
  tmux_send show Right
  tmux_wait_for show "Image 3 of 3" || fail "Right did not step again"
  check_frame show 3 "$depth"
  tmux_send show Right
  sleep 0.2
  tmux_wait_for show "Image 3 of 3" || fail "Right stepped past the last frame"
  tmux_send show Left
  tmux_wait_for show "Image 2 of 3" || fail "Left did not step back"
  check_frame show 2 "$depth"
  tmux_send show Home
  tmux_wait_for show "Image 1 of 3" || fail "Home did not go back to the first frame"
  check_frame show 1 "$depth"
  tmux_send show x
  code=$(tmux_wait_exit show) || fail "--show did not end on a key"
  [ "$code" = 0 ] || fail "exit code $code, expected 0"
  tmux_kill show
done

# F2 in the description entry: the view, then the entry exactly as it was,
# the typed line and the cursor too; the entry goes on.
for depth in 256 direct; do
  case_name="F2 in the entry, $depth colours"
  if [ "$depth" = direct ]; then colour_term=truecolor; else colour_term=; fi
  cp "$work/anim.gif" "$work/pic.gif"
  tmux_start entry "$work" env COLORTERM="$colour_term" VEXLO_BOARD="Tmux Board" "$vexlo" pic.gif
  tmux_wait_for entry "Line:  1 of  1" || fail "no entry"
  tmux_send_text entry "A PICTURE"
  tmux_send entry Enter
  tmux_send_text entry "SECOND"
  tmux_wait_for entry "| SECOND" || fail "second line not typed"
  tmux_send entry Left Left
  sleep 0.2
  tmux_capture entry >"$work/before"
  capture_colours entry >"$work/before.colours"
  cursor_before=$(tmux_cursor entry)
  tmux_send entry F2
  tmux_wait_for entry "PIC.GIF  8x4  Image 1 of 3" || fail "F2 did not show the view"
  check_frame entry 1 "$depth"
  tmux_send entry Right
  tmux_wait_for entry "Image 2 of 3" || fail "Right did not step in the view"
  check_frame entry 2 "$depth"
  tmux_send entry Space
  tmux_wait_for entry "Line:  2 of  2" || fail "the entry did not come back"
  sleep 0.2
  tmux_capture entry >"$work/after"
  capture_colours entry >"$work/after.colours"
  same_colours "$work/before.colours" "$work/after.colours" || fail "the colours after the view differ"
  cmp -s "$work/before" "$work/after" || {
    fail "the screen after the view differs:"
    diff "$work/before" "$work/after" | cat -v | head -20
  }
  [ "$(tmux_cursor entry)" = "$cursor_before" ] || fail "cursor $(tmux_cursor entry), was $cursor_before"
  # The key that ended the view went nowhere; the editor takes the next one.
  tmux_send_text entry "X"
  tmux_wait_for entry "| SECOXD" || fail "the entry does not go on where it was"
  tmux_send entry Escape
  tmux_wait_for entry "Password:" || fail "no password field"
  tmux_send entry Escape
  code=$(tmux_wait_exit entry) || fail "Vexlo did not end"
  [ "$code" = 1 ] || fail "exit code $code, expected 1"
  cmp -s "$work/anim.gif" "$work/pic.gif" || fail "the picture changed"
  tmux_kill entry
done

# Samples: one ordinary, the one whose frames declare 65535 x 65535 (F2 and
# --show within the memory bound), one cut short inside its data.
if [ -d "$samples" ]; then
  for sample in porsche.gif bug00005_2.gif truncated.gif; do
    case_name="--show $sample"
    [ -f "$samples/$sample" ] || continue
    tmux_start show "$work" "$vexlo" --show "$samples/$sample"
    tmux_wait_for show "Image 1 of" || fail "no view"
    check_memory show "--show $sample"
    tmux_send show Right Right Right
    sleep 0.3
    tmux_send show Enter
    code=$(tmux_wait_exit show) || fail "--show did not end"
    [ "$code" = 0 ] || fail "exit code $code, expected 0"
    tmux_kill show
  done
  case_name="F2 on the 65535 x 65535 sample"
  cp "$samples/bug00005_2.gif" "$work/huge.gif"
  chmod u+w "$work/huge.gif"
  tmux_start entry "$work" "$vexlo" huge.gif
  tmux_wait_for entry "Line:  1 of  1" || fail "no entry"
  tmux_send entry F2
  tmux_wait_for entry "HUGE.GIF  400x331  Image 1 of 6" || fail "F2 did not show the view"
  check_memory entry "F2 on bug00005_2.gif"
  tmux_send entry Escape
  tmux_wait_for entry "Line:  1 of  1" || fail "the entry did not come back"
  tmux_send entry Escape
  tmux_wait_exit entry >/dev/null || fail "Vexlo did not end"
  tmux_kill entry
fi

# A picture cut short inside its second frame's data: the first frame as it
# is, the second as far as its data goes (the rest as the first left it).
case_name="--show on a picture cut short"
head -c 120 "$work/anim.gif" >"$work/cut.gif"
tmux_start show "$work" "$vexlo" --show cut.gif
tmux_wait_for show "cut.gif  8x4  Image 1 of 2" || fail "no view of the cut picture"
check_frame show 1 256
tmux_send show Right
tmux_wait_for show "Image 2 of 2" || fail "Right did not step to the cut frame"
tmux_send show Escape
code=$(tmux_wait_exit show) || fail "--show did not end"
[ "$code" = 0 ] || fail "exit code $code, expected 0"
tmux_kill show

# The picture is only read: a read-only file shows as any other.
case_name="--show on a read-only picture"
cp "$work/anim.gif" "$work/locked.gif"
chmod a-w "$work/locked.gif"
tmux_start show "$work" "$vexlo" --show locked.gif
tmux_wait_for show "locked.gif  8x4  Image 1 of 3" || fail "no view of a read-only picture"
tmux_send show q
tmux_wait_exit show >/dev/null || fail "--show did not end"
tmux_kill show

# A picture of one image: its status line says any key returns, Right too.
case_name="--show on a still picture"
"$writer" small "$work/still.gif" || exit 1
tmux_start show "$work" "$vexlo" --show still.gif
tmux_wait_for show "still.gif  4x2  Image 1 of 1  Any key returns" || fail "no view of the still picture"
tmux_send show Right
code=$(tmux_wait_exit show 5) || fail "Right did not end the view of a still picture"
[ "$code" = 0 ] || fail "exit code $code, expected 0"
tmux_kill show

case_name="--show on a dumb terminal"
TMUX_TEST_TERM=dumb tmux_start dumb "$work" bash -c "'$vexlo' --show anim.gif 2>err; echo \$? >code"
tmux_wait_exit dumb >/dev/null || fail "--show did not end"
[ "$(cat "$work/code")" = 255 ] || fail "exit code $(cat "$work/code"), expected 255"
grep -q -F "vexlo --show needs a terminal that can place the cursor, which this one (TERM=dumb) cannot." "$work/err" ||
  fail "no sentence: $(cat "$work/err")"
tmux_kill dumb

case_name="--show without a terminal"
"$vexlo" --show "$work/anim.gif" </dev/null >"$work/out" 2>"$work/err"
code=$?
[ "$code" = 255 ] || fail "exit code $code, expected 255"
grep -q -x -F "vexlo --show needs a terminal: standard input and output are not one." "$work/err" ||
  fail "no sentence: $(cat "$work/err")"
[ -s "$work/out" ] && fail "standard output not empty"

finish "picture view on a terminal: all checks passed"
