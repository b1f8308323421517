#!/usr/bin/env bash
# Ctrl-C on a real terminal (tmux) stops Sylvane in the middle of converting
# a log of several million lines, as SIGINT stops a headless run: exit code
# 130, a row that says Ctrl-C stopped it, and the log is as it was, under its
# own name.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
source "$SOURCE_DIR/tests/support/tmux_session.sh"
tmux_require
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed: skipped"; exit 77; }

sylvane=$(built sylvane) || exit 1
make_work

lines=4000000
python3 "$SOURCE_DIR/bench/bench_logs.py" log "$work/NORVATH.LOG" "$lines" ascending || fail "no log written"
before=$(cksum <"$work/NORVATH.LOG")

case_name="ctrl-c during the conversion"
tmux_start sylvane "$work" "$sylvane" NORVATH.LOG
tmux_wait_for sylvane "Do you want to proceed (y/N)?" 30 || fail "no question"
tmux_send sylvane y Enter
tmux_wait_for sylvane "Working on line:" 30 || fail "the conversion did not start"
tmux_send sylvane C-c
code=$(tmux_wait_exit sylvane 30) || fail "Sylvane did not end"
[ "$code" = 130 ] || fail "exit code $code, expected 130"
screen=$(tmux_capture sylvane)
grep -q "Done!" <<<"$screen" && fail "the conversion ran to its end"
# The run says that Ctrl-C stopped it, on its own row before what it left.
grep -A1 -x -F "Stopped by Ctrl-C." <<<"$screen" |
  grep -q -x -F "Conversion failed; the log is unchanged under its own name: NORVATH.LOG" ||
  fail "no 'Stopped by Ctrl-C.' row before the conversion's end: $(tail -n 5 <<<"$screen")"
[ "$(cksum <"$work/NORVATH.LOG")" = "$before" ] || fail "the log was changed"
[ "$(ls -A "$work")" = NORVATH.LOG ] || fail "files left beside the log: $(ls -A "$work")"
tmux_kill sylvane

finish "Ctrl-C stops a conversion in a terminal with exit code 130 and the log unchanged"
