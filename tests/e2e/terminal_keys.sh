#!/usr/bin/env bash
# Keys typed on a real terminal (tmux) reach the programs as DOS key texts,
# whatever terminfo entry is in use; the screen shows code page 437 as its
# glyphs even when the locale is not UTF-8; the cursor follows the model; and
# the terminal is given back in order with the final screen left on it.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require

tool=$(built key_echo) || exit 1

# What tmux sends for each key | the key text's bytes the program must get.
# "hex:" sends raw bytes: 08 is what xterm sends for Ctrl-Backspace. Keys
# DOS has no code for (Ctrl-Home, Alt-Up, Shift-F1) are dropped whole: only
# the x sent after them arrives.
key_cases=(
  "Up|0 72" "Down|0 80" "Left|0 75" "Right|0 77"
  "Home|0 71" "End|0 79" "DC|0 83" "PPage|0 73" "NPage|0 81"
  "F1|0 59" "F5|0 63" "F10|0 68" "C-Left|0 115" "C-Right|0 116"
  "Escape|27" "BSpace|8" "hex:08|127" "Tab|9" "C-a|1" "C-s|19" "C-z|26"
  "hex:c3 a9|130" "x|120"
  "C-Home x|120" "M-Up x|120" "S-F1 x|120" "hex:1b 5b 31 3b 38 51 78|120"
)

# What the tool wrote to the terminal, escape bytes shown as "E".
written() {
  tmux_output echo | tr -d '\000' | tr '\033' 'E'
}

# Waits until what the tool wrote matches a shell pattern (the recording
# follows the terminal by a moment).
wait_written() {
  local tries=100
  # shellcheck disable=SC2053
  until [[ "$(written)" == $1* ]]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.02
  done
}

# The cursor's visibility is sent just after the screen; give it a moment.
expect_cursor_shown() {
  local tries=100
  until [ "$(tmux_cursor echo | cut -d' ' -f3)" = "$1" ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.02
  done
}

# Sends one key and checks the row the tool prints for it.
check_key() {
  local number=$1 key=$2 expected=$3
  if [ "${key#hex:}" != "$key" ]; then
    # shellcheck disable=SC2086
    tmux_send_hex echo ${key#hex:}
  else
    # shellcheck disable=SC2086
    tmux_send echo $key
  fi
  tmux_wait_for echo "key $number: " 5 || { fail "no row for key $key"; return; }
  local row
  row=$(tmux_capture echo | grep -F "key $number: ")
  [ "$row" = "key $number: $expected" ] || fail "key $key gave '$row', expected '$expected'"
}

for TMUX_TEST_TERM in tmux-256color screen xterm-256color; do
  export TMUX_TEST_TERM
  case_name=$TMUX_TEST_TERM
  # No UTF-8 locale on purpose: the back end must switch to one itself.
  tmux_start echo "$TMUX_TEST_DIR" env LC_ALL=C LANG=C "$tool"
  tmux_wait_for echo "key echo ready" || { fail "tool did not start"; tmux_kill echo; continue; }
  tmux_capture echo | grep -q -F "glyphs: ■▒☺╔═╗" || fail "code page 437 glyphs not shown"

  number=0
  for entry in "${key_cases[@]}"; do
    number=$((number + 1))
    check_key "$number" "${entry%%|*}" "${entry#*|}"
  done

  # The cursor stands where the model has it (column 1 below the last row,
  # rows 0-based, the screen scrolled at the bottom).
  row=$((number + 2 > 24 ? 24 : number + 2))
  [ "$(tmux_cursor echo)" = "0 $row 1" ] || fail "cursor at $(tmux_cursor echo), expected 0 $row 1"

  # Ins makes the cursor taller: a block; F2 hides it and shows it again,
  # still a block; Ins again brings back the normal underline.
  number=$((number + 1))
  check_key "$number" IC "0 82"
  wait_written '*E[2 q' || fail "no block cursor in insert mode"
  for visible in 0 1; do
    number=$((number + 1))
    check_key "$number" F2 "0 60"
    expect_cursor_shown "$visible" || fail "cursor visibility is not $visible after F2"
  done
  number=$((number + 1))
  check_key "$number" IC "0 82"
  wait_written '*E[2 q*E[4 q' || fail "no underline cursor after insert mode"

  tmux_send echo Enter Enter
  code=$(tmux_wait_exit echo) || { fail "tool did not end"; tmux_kill echo; continue; }
  [ "$code" = 0 ] || fail "exit code $code"

  # The cursor style is reset last, the final screen stays readable, the terminal
  # is back in its normal modes and the shell works on it.
  wait_written '*E[4 q*E[0 q' || fail "cursor style not reset"
  tmux_wait_for echo "key echo done: ■▒☺╔═╗" 5 || fail "final screen not left behind"
  for setting in icanon echo isig icrnl opost; do
    tmux_stty echo | grep -q -E "(^| )$setting( |;|$)" || fail "terminal left with -$setting"
  done
  tmux_send_text echo 'echo alive-$((6 * 7))'
  tmux_send echo Enter
  tmux_wait_for echo "alive-42" 5 || fail "shell does not work after the run"
  tmux_kill echo
done

# The same keys on a terminal that cannot address the cursor: the line back
# end reads them from the terminal and decodes them itself; its screen comes
# as lines, and the terminal is given back in its normal modes.
TMUX_TEST_TERM=dumb
export TMUX_TEST_TERM
case_name=dumb
tmux_start echo "$TMUX_TEST_DIR" env LC_ALL=C LANG=C "$tool"
if tmux_wait_for echo "key echo ready"; then
  tmux_capture echo | grep -q -x -F "glyphs: ■▒☺╔═╗" || fail "code page 437 glyphs not shown on a row of their own"
  number=0
  for entry in "${key_cases[@]}"; do
    number=$((number + 1))
    check_key "$number" "${entry%%|*}" "${entry#*|}"
  done
  tmux_send echo Enter Enter
  code=$(tmux_wait_exit echo) || fail "tool did not end"
  [ "$code" = 0 ] || fail "exit code $code"
  tmux_wait_for echo "key echo done: ■▒☺╔═╗" 5 || fail "final row not written"
  for setting in icanon echo isig icrnl; do
    tmux_stty echo | grep -q -E "(^| )$setting( |;|$)" || fail "terminal left with -$setting"
  done
else
  fail "tool did not start"
fi
tmux_kill echo
case_name=

# A terminal that hangs up while the run waits for a key (with the hang-up
# signal ignored, as under nohup) ends the run with error 57 instead of
# leaving it to spin on a dead terminal.
TMUX_TEST_TERM=tmux-256color
case_name=$TMUX_TEST_TERM
code_file="$TMUX_TEST_DIR/hangup.code"
tmux_start hangup "$TMUX_TEST_DIR" bash -c 'trap "" HUP; "$1"; echo $? >"$2"' hangup "$tool" "$code_file"
if tmux_wait_for hangup "key echo ready"; then
  tmux_kill hangup
  for _ in $(seq 250); do
    [ -s "$code_file" ] && break
    sleep 0.02
  done
  [ "$(cat "$code_file" 2>/dev/null)" = 57 ] || fail "after a hang-up: exit code '$(cat "$code_file" 2>/dev/null)', expected 57"
else
  fail "tool did not start for the hang-up"
fi

finish "all terminal key checks passed"
