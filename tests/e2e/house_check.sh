#!/usr/bin/env bash
# tools/check-house.sh finds what it is there to find: a small tree that
# keeps the rules passes; each planted breach of them fails the check with a
# line naming the file and what it did.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"
check="$SOURCE_DIR/tools/check-house.sh"

make_work

# A tree laid out like the project's: the platform with one internal header,
# a program that includes what it may.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/shared/internal" "$work/tree/brander" "$work/tree/setup" "$work/tree/logconv" "$work/tree/tools"
  cp "$SOURCE_DIR/.clang-format" "$work/tree/"
  printf '#pragma once\n' >"$work/tree/shared/internal/host_calls.h"
  printf '#pragma once\n' >"$work/tree/shared/files.h"
  printf '#pragma once\n' >"$work/tree/logconv/convert.h"
  printf '#pragma once\n' >"$work/tree/brander/run.h"
  printf '#include "run.h"\n\n#include <string>\n\n#include "files.h"\n\nint Run() { return 0; }\n' >"$work/tree/brander/run.cpp"
}

# Runs the check on the tree; "pass" or the exit code and output.
outcome() { HOUSE_CHECK_FORMAT=${format:-0} bash "$check" "$work/tree" 2>&1; }

case_name="a tree that keeps the rules"
make_tree
out=$(outcome) || fail "$out"

plant() {  # case, line to add to brander/run.cpp, text the finding must hold
  case_name=$1
  make_tree
  printf '%s\n' "$2" >>"$work/tree/brander/run.cpp"
  out=$(outcome) && fail "passed: $out"
  grep -q -F "$3" <<<"$out" || fail "no finding naming it: $out"
}
plant "internal header" '#include "host_calls.h"' 'brander/run.cpp:8: includes "host_calls.h", an internal header'
plant "POSIX header" '#include <unistd.h>' 'brander/run.cpp:8: includes <unistd.h>'
plant "POSIX folder" '#include <sys/stat.h>' 'includes <sys/stat.h>'
plant "ncurses" '#include <curses.h>' 'includes <curses.h>'
plant "clock header" '#include <chrono>' 'includes <chrono>'
plant "another program" '#include "convert.h"' 'includes "convert.h", which is neither in brander/ nor in shared/'

# Failure locations: one number names one place, in its folder's range.
locations() {  # case, brander/run.cpp's locations, setup/questionnaire.cpp's
  case_name=$1
  make_tree
  printf "$2" >>"$work/tree/brander/run.cpp"
  printf "$3" >"$work/tree/setup/questionnaire.cpp"
}
locations "locations of their own" 'constexpr int atOne = 300;\nconstexpr int atTwo = 301;\n' 'constexpr int atThree = 400;\n'
out=$(outcome) || fail "$out"
for entry in \
  "a location named twice|constexpr int atOne = 300;\\n|constexpr int atTwo = 400;\\nconstexpr int atThree = 400;\\n|setup/questionnaire.cpp:2: location 400 is also named at setup/questionnaire.cpp:1" \
  "across folders|constexpr int atOne = 300;\\n|constexpr int atTwo = 300;\\n|location 300 is also named at" \
  "outside its range|constexpr int atOne = 300;\\n|constexpr int atTwo = 399;\\n|setup/questionnaire.cpp:1: location 399 lies outside 400-499, the range of setup/"; do
  IFS='|' read -r name branderLines setupLines expected <<<"$entry"
  locations "$name" "$branderLines" "$setupLines"
  out=$(outcome) && fail "passed: $out"
  grep -q -F "$expected" <<<"$out" || fail "no finding naming it: $out"
done

if command -v clang-format >/dev/null 2>&1; then
  format=1
  case_name="laid out as .clang-format says"
  make_tree
  out=$(outcome) || fail "$out"
  case_name="laid out otherwise"
  printf 'int  Other( ){return 1;}\n' >"$work/tree/brander/run.cpp"
  out=$(outcome) && fail "passed: $out"
  grep -q -F "brander/run.cpp: not laid out as .clang-format says" <<<"$out" || fail "no finding naming it: $out"
else
  echo "clang-format is not installed: the layout part was not tried"
fi

finish "check-house finds every planted breach"
