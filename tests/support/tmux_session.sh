# Helpers for tests that drive the programs on a real terminal under tmux.
# Source this file, then call tmux_require first. Every test script gets a
# private tmux server (its own socket and config), so tests never touch the
# user's sessions and may run side by side.
#
#   tmux_require                       skip the test (exit 77) when tmux is missing;
#                                      set up the private server, clean up at exit
#   tmux_start NAME DIR CMD [ARG...]   run CMD in DIR in a detached 80x25 session NAME
#                                      (TERM is $TMUX_TEST_TERM, default tmux-256color)
#   tmux_send NAME KEY...              tmux key names: Up, Home, IC, DC, PPage, F1,
#                                      C-Left, Escape, BSpace, Enter, C-c, Space ...
#   tmux_send_text NAME TEXT           TEXT typed literally
#   tmux_send_hex NAME XX...           raw bytes, in hexadecimal
#   tmux_capture NAME                  the pane's 25 rows as text (UTF-8)
#   tmux_capture_history NAME          the rows scrolled off the top, then the 25 rows
#   tmux_wait_for NAME TEXT [SECONDS]  wait until TEXT is on the screen (default 10 s);
#                                      on time-out print the screen and return 1
#   tmux_wait_exit NAME [SECONDS]      wait until CMD has ended, print its exit code;
#                                      return 1 on time-out
#   tmux_stty NAME                     `stty -a` of the terminal right after CMD ended
#   tmux_output NAME                   every byte CMD wrote to the terminal
#   tmux_cursor NAME                   the cursor as "column row visible" (0-based, 1 = shown)
#   tmux_program_pid NAME              process id of CMD while it runs
#   tmux_kill NAME                     end the session
#
# When CMD ends, its exit code and the terminal settings are recorded and an
# interactive shell with the prompt "$ " takes over the pane, so a test can
# also check that the shell works on the terminal CMD left behind.

tmux_require() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is not installed: skipped"
    exit 77
  fi
  TMUX_TEST_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tmux-test.XXXXXX")
  cat >"$TMUX_TEST_DIR/tmux.conf" <<'EOF'
set -g status off
set -g history-limit 2000
set -g remain-on-exit on
# The server stays when a test ends its last session, so that the next
# session a test starts never meets a server that is just shutting down.
set -g exit-empty off
# Like most terminals, keep a cleared screen out of the history (tmux 3.3+).
set -gq scroll-on-clear off
EOF
  trap tmux_cleanup EXIT
}

# Ends the private server and removes its files; a test that sets its own
# EXIT trap calls this from it.
tmux_cleanup() {
  if [ -n "${TMUX_TEST_DIR:-}" ]; then
    _tmux kill-server >/dev/null 2>&1
    rm -rf "$TMUX_TEST_DIR"
    TMUX_TEST_DIR=
  fi
}

_tmux() {
  env -u TMUX tmux -u -S "$TMUX_TEST_DIR/socket" -f "$TMUX_TEST_DIR/tmux.conf" "$@"
}

# Runs in the pane: waits until the output recording is on, runs the command,
# records how it ended, then hands the terminal to a plain shell.
_tmux_wrapper='go=$1 status=$2 settings=$3 term=$4; shift 4
export TERM="$term"
while [ ! -e "$go" ]; do sleep 0.01; done
"$@"
code=$?
stty -a >"$settings" 2>&1
echo "$code" >"$status.part" && mv "$status.part" "$status"
PS1="$ " exec bash --norc --noprofile -i'

tmux_start() {
  local name=$1 dir=$2
  shift 2
  local base="$TMUX_TEST_DIR/$name"
  rm -f "$base.go" "$base.status" "$base.stty" "$base.out"
  _tmux new-session -d -s "$name" -x 80 -y 25 -c "$dir" \
    bash --norc --noprofile -c "$_tmux_wrapper" wrapper \
    "$base.go" "$base.status" "$base.stty" "${TMUX_TEST_TERM:-tmux-256color}" "$@" || return 1
  _tmux pipe-pane -O -t "$name" "cat >'$base.out'" || return 1
  touch "$base.go"
}

tmux_send() {
  local name=$1
  shift
  _tmux send-keys -t "$name" "$@"
}

tmux_send_text() {
  _tmux send-keys -t "$1" -l -- "$2"
}

tmux_send_hex() {
  local name=$1
  shift
  _tmux send-keys -t "$name" -H "$@"
}

tmux_capture() {
  _tmux capture-pane -p -t "$1"
}

tmux_capture_history() {
  _tmux capture-pane -p -S - -t "$1"
}

tmux_wait_for() {
  local name=$1 text=$2 seconds=${3:-10}
  local tries=$((seconds * 50))
  while [ "$tries" -gt 0 ]; do
    if tmux_capture "$name" | grep -F -q -- "$text"; then return 0; fi
    sleep 0.02
    tries=$((tries - 1))
  done
  echo "timed out waiting for '$text'; the screen shows:" >&2
  tmux_capture "$name" >&2
  return 1
}

tmux_wait_exit() {
  local name=$1 seconds=${2:-10}
  local status="$TMUX_TEST_DIR/$name.status"
  local tries=$((seconds * 50))
  while [ ! -e "$status" ]; do
    if [ "$tries" -le 0 ]; then
      echo "timed out waiting for the program of '$name' to end; the screen shows:" >&2
      tmux_capture "$name" >&2
      return 1
    fi
    sleep 0.02
    tries=$((tries - 1))
  done
  cat "$status"
}

tmux_stty() {
  cat "$TMUX_TEST_DIR/$1.stty"
}

tmux_output() {
  cat "$TMUX_TEST_DIR/$1.out"
}

tmux_cursor() {
  _tmux display-message -p -t "$1" '#{cursor_x} #{cursor_y} #{cursor_flag}'
}

tmux_program_pid() {
  local shell_pid
  shell_pid=$(_tmux display-message -p -t "$1" '#{pane_pid}') || return 1
  pgrep -P "$shell_pid" | head -n 1
}

tmux_kill() {
  _tmux kill-session -t "$1" >/dev/null 2>&1
}
