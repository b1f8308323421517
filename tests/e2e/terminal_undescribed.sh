#!/usr/bin/env bash
# A terminal that no terminal description knows (the descriptions are hidden
# in a mount namespace of the run's own, TERM names nothing): each program
# runs on it all the same, with its screen as lines and its keys read from
# the terminal, and ends as it would anywhere else.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
for tool in unshare script; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
unshare -m true 2>/dev/null || { echo "cannot make a mount namespace here (needs root): skipped"; exit 77; }

make_work
hide='for d in /usr/share/terminfo /lib/terminfo /etc/terminfo; do [ -d "$d" ] && mount -t tmpfs none "$d"; done'

# program | arguments | keys typed | exit code | a line the terminal must show
cases=(
  "vexlo|PIC.GIF||1|PIC.GIF File Not Found!"
  "sylvane|NOPE.LOG||1|Log file: NOPE.LOG doesn't exist!"
  "pradel||\r\r\r\r\r\r\r\r\r\r\r\r|0|Writing Configuration file...."
)

for entry in "${cases[@]}"; do
  IFS='|' read -r program arguments keys expected_code expected_line <<<"$entry"
  case_name=$program
  binary=$(built "$program") || continue
  # script gives the run a terminal for standard input and output; the keys
  # reach it through that terminal. The pause keeps the terminal open until
  # the run has read them.
  (printf "$keys"; sleep 1) | (cd "$work" && env -u TERMINFO -u TERMINFO_DIRS HOME="$work" TERM=nonsense-term \
    timeout 20 script -qec "unshare -m sh -c '$hide; exec $binary $arguments'" /dev/null) >"$work/shown" 2>&1
  code=$?
  # As a terminal shows it: what follows a carriage return writes over the line.
  shown=$(sed -e 's/\r*$//' -e 's/.*\r//' -e 's/ *$//' "$work/shown")
  [ "$code" = "$expected_code" ] || fail "exit code $code, not $expected_code: $shown"
  grep -qx -F "$expected_line" <<<"$shown" || fail "no line '$expected_line': $shown"
  ! grep -q $'\e' <<<"$shown" || fail "escape sequences written to a terminal that knows none: $(cat -v "$work/shown")"
  rm -f "$work/shown"
done

case_name=pradel
[ "$(cat "$work/NORVATH.CFG" 2>/dev/null)" = $'/M:0X0X0/R:1/T:1\r' ] || fail "NORVATH.CFG not written as answered"
rm -f "$work/NORVATH.CFG"
case_name=
[ -z "$(ls -A "$work")" ] || fail "files left behind: $(ls -A "$work")"
finish "a terminal without a description gets every program as lines"
