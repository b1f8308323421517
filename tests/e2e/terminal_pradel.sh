#!/usr/bin/env bash
# Pradel on a real terminal (tmux): the questionnaire answered with real keys,
# the field band and the cursor as the operator sees them, and the file that
# the answers give.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require

program=$(built pradel) || exit 1

make_work "${TMPDIR:-/tmp}/pradel-terminal.XXXXXX"

band() { printf '\xe2\x96\x92%.0s' $(seq "$1"); }

# Waits for a prompt, then types the keys that answer it.
answer() {
  local prompt=$1
  shift
  tmux_wait_for pradel "$prompt" 5 || { fail "no question '$prompt'"; return 1; }
  tmux_send pradel "$@"
}

row_of() { tmux_capture pradel | sed -n "$1p"; }

tmux_start pradel "$work" "$program"

tmux_wait_for pradel "Make all GIF uploads private?" 5 || fail "no first question"
[ "$(row_of 1 | cut -c1-25)" = "Pradel 2.0 of Mar-10-93; " ] || fail "banner row is '$(row_of 1)'"
[ "$(row_of 4)" = "         Make all GIF uploads private? $(band 1)" ] || fail "first field shows '$(row_of 4)'"

answer "uploads private?" y Enter
answer "Erase Invalid GIFs?" Enter
answer "Keep a log of GIFs?" y Enter

# The log name's default on its band, the cursor right after it.
tmux_wait_for pradel "Enter Log Filename: GIFLOG" 5 || fail "no log name question"
[ "$(row_of 7)" = "                   Enter Log Filename: GIFLOG$(band 34)" ] || fail "log name field shows '$(row_of 7)'"
cursor=$(tmux_cursor pradel)
[ "${cursor% *}" = "45 6" ] || fail "cursor after the default at '$cursor', expected column 46 of row 7"
# Backspace edits the default: GIFLO, then G2 gives GIFLOG2.
tmux_send pradel BSpace G 2 Enter

answer "Minimum Horizontal Resolution?" 6 4 0 Enter
# 4 0, Left, Ins, 8: inserted before the 0.
answer "Minimum Vertical Resolution?" 4 0 Left IC 8 Enter
answer "Minimum Number of Colors?" 2 5 6 Enter
# Esc, Up and Down on an untouched field accept the (empty) default.
answer "Position of Resolution?" Escape
answer "Type of Resolution to use?" Up
answer "Convert Descr. to UpperCase?" y Enter
answer "Skip GIF testing?" Down
answer "Number of nodes?" 1 Enter
tmux_wait_for pradel "desc file for node 1 ? " 5 || fail "no node question"
tmux_send_text pradel 'c:\desc.txt'
tmux_send pradel Enter
# Home, seven Dels leave .CFG; in insert mode TEST goes in front of it.
answer "Name of Config File: NORVATH.CFG" Home DC DC DC DC DC DC DC IC T E S T Enter

code=$(tmux_wait_exit pradel 10) || fail "Pradel did not end"
[ "$code" = "0" ] || fail "exit code $code"

screen=$(tmux_capture pradel)
for row in \
  "                   Enter Log Filename: GIFLOG2" \
  "          Minimum Vertical Resolution? 480" \
  "Loc and name of desc file for node 1 ? c:\\desc.txt" \
  "                  Name of Config File: TEST.CFG" \
  "Writing Configuration file...."; do
  grep -qxF -- "$row" <<<"$(sed 's/ *$//' <<<"$screen")" || fail "the final screen lacks the row '$row'"
done
grep -qF $'\xe2\x96\x92' <<<"$screen" && fail "a fill character is left on the screen"

expected=$(printf '/A/L:GIFLOG2/M:640X480X256/R:1/T:1/U\r\nC:\\DESC.TXT\r\n' | od -An -c)
if [ ! -f "$work/TEST.CFG" ]; then
  fail "TEST.CFG was not written; the folder holds: $(ls -A "$work")"
else
  actual=$(od -An -c "$work/TEST.CFG")
  [ "$actual" = "$expected" ] || fail "TEST.CFG holds$actual"
  [ "$(ls -A "$work")" = "TEST.CFG" ] || fail "other files left behind: $(ls -A "$work")"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok"
