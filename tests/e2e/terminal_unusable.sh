#!/usr/bin/env bash
# A terminal that no terminal description can drive (the descriptions are
# hidden in a mount namespace of the run's own): each program says so on
# standard error, then ends through the failure path like any run whose
# device is not there, with error 68 on the screen and as its exit code.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
for tool in unshare script; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
unshare -m true 2>/dev/null || { echo "cannot make a mount namespace here (needs root): skipped"; exit 77; }

make_work
# The terminal library keeps what it allocated for a terminal it could not
# open until the process ends; in a sanitizer build that is not the
# program's leak.
printf 'leak:libtinfo.so\n' >"$work/lsan.supp"
hide='for d in /usr/share/terminfo /lib/terminfo /etc/terminfo; do [ -d "$d" ] && mount -t tmpfs none "$d"; done'

for program in vexlo pradel sylvane; do
  case_name=$program
  binary="$BUILD_DIR/$program"
  [ -x "$binary" ] || { fail "$binary is not built"; continue; }
  # script gives the run a terminal for standard input and output.
  (cd "$work" && env -u TERMINFO -u TERMINFO_DIRS HOME="$work" TERM=nonsense-term \
    LSAN_OPTIONS="suppressions=$work/lsan.supp" script -qec "unshare -m sh -c '$hide; exec $binary PIC.GIF'" /dev/null) >"$work/shown" 2>&1
  code=$?
  shown=$(tr -d '\r' <"$work/shown")
  [ "$code" = 68 ] || fail "exit code $code, not 68: $shown"
  grep -qx "Cannot use this terminal (TERM=nonsense-term)." <<<"$shown" || fail "no message naming the terminal: $shown"
  grep -q "^Error 68 at pgm-ctr: [0-9]*$" <<<"$shown" || fail "no failure path line: $shown"
done

[ -z "$(ls -A "$work" | grep -v '^shown$\|^lsan.supp$')" ] || fail "files left behind: $(ls -A "$work")"
finish "an unusable terminal ends every program through the failure path"
