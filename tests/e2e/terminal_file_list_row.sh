#!/usr/bin/env bash
# The file-list row on a real terminal (tmux): for names of 13, 31 and 70
# characters, a name beyond ASCII and a short one, the 12-column name field
# and after it the size, the date and the description stand where a short
# name puts them, and the line counter stays on the header row.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require

vexlo=$(built vexlo) || exit 1
make_work
small_gif "$work/small.gif"
size=$(stat -c %s "$work/small.gif")
export LC_ALL=C.UTF-8

seventy=$(printf 'n%.0s' $(seq 66)).gif
# name on disk | the field as the row shows it
cases=(
  "pic.gif|PIC.GIF"
  "abcdefghi.gif|ABCDEFG~.GIF"
  "flanimatedimage-demo-player.gif|FLANIMA~.GIF"
  "$seventy|NNNNNNN~.GIF"
  "Ärger über.gif|ÄRGER ü~.GIF"
  "日本.gif|■■.GIF"
)

n=0
for entry in "${cases[@]}"; do
  name=${entry%%|*} field=${entry#*|}
  case_name=$name
  n=$((n + 1))
  cp "$work/small.gif" "$work/$name"
  tmux_start "row$n" "$work" "$vexlo" "$name"
  tmux_wait_for "row$n" "Description" 10 >/dev/null || fail "no file list"
  tmux_send_text "row$n" "x"
  tmux_wait_for "row$n" "  x" 10 >/dev/null || fail "the description did not show"
  screen=$(tmux_capture "row$n")
  grep -q -x -F "Filename     Size     Date      Description             Line:  1 of  1" <<<"$screen" ||
    fail "the line counter left the header row: $(grep -F Filename <<<"$screen")"
  grep -q -x -F -- "------------ -------  --------  ---------------------------------------------" <<<"$screen" ||
    fail "the ruler is broken"
  # The row: the field padded to 12 columns, the size right-aligned in 7, the date, x at column 33.
  pad=$((12 - ${#field}))
  expected=$(printf '%s%*s %7s  ' "$field" "$pad" "" "$size")
  row=$(grep -F -- "$field" <<<"$screen" | tail -n 1)
  [ "${row:0:${#expected}}" = "$expected" ] || fail "row '$row', expected it to start with '$expected'"
  [ "${#row}" = 33 ] && [ "${row: -3}" = "  x" ] || fail "the description is not at column 33: '$row'"
  tmux_send "row$n" Escape
  tmux_wait_for "row$n" "Password:" 10 >/dev/null || fail "no password field"
  tmux_send "row$n" Escape
  code=$(tmux_wait_exit "row$n") || fail "Vexlo did not end"
  [ "$code" = 1 ] || fail "exit code $code, expected 1 (aborted)"
  cmp -s "$work/small.gif" "$work/$name" || fail "the picture was changed"
  tmux_kill "row$n"
done
case_name=

finish "the file-list row keeps its columns for every name on a real terminal"
