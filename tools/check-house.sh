#!/usr/bin/env bash
# The house rules that the build alone cannot keep, checked over the tree:
#
#   - a program file (brander/, setup/, logconv/) includes no internal header
#     of the platform, no POSIX, ncurses or <chrono> header, and no header of
#     another program: its includes are the standard library, its own
#     folder and shared/;
#   - every place that names its number after "pgm-ctr:" (a constant
#     `constexpr int atSomething = N;`) names one no other place names, and
#     Vexlo's lie in 300-399, Pradel's in 400-499, the platform's below 300;
#   - every C++ file is laid out as .clang-format says (clang-format 14,
#     --dry-run --Werror); HOUSE_CHECK_FORMAT=0 leaves this part out.
#
#   bash tools/check-house.sh [TREE]     (TREE: the source tree, default this one)
#
# Prints every finding and exits 1 when there is any.
set -uo pipefail
tree=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$tree"

findings=0
finding() {
  echo "$1"
  findings=$((findings + 1))
}

# The platform's own headers that programs must not see: those under
# shared/internal/.
internal=$(ls shared/internal/*.h 2>/dev/null | xargs -r -n1 basename)
# Headers of the host (POSIX), of the terminal library and of the clock:
# the platform is the programs' only road to them.
host='^(aio|cpio|dirent|dlfcn|fcntl|fmtmsg|fnmatch|ftw|glob|grp|iconv|langinfo|libgen|monetary|mqueue|ndbm|netdb|nl_types|poll|pthread|pwd|regex|sched|search|semaphore|spawn|strings|stropts|syslog|tar|termios|trace|ulimit|unistd|utime|utmpx|wordexp|curses|ncurses|ncursesw|term|panel|menu|form|unctrl)\.h$|^(sys|arpa|net|netinet|linux|asm|ncursesw)/|^chrono$'

for folder in brander setup logconv; do
  for file in "$folder"/*.cpp "$folder"/*.h; do
    [ -f "$file" ] || continue
    while IFS=: read -r line text; do
      name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$text")
      if [[ $text =~ \#[[:space:]]*include[[:space:]]*\< ]]; then
        if [[ $name =~ $host ]]; then
          finding "$file:$line: includes <$name>: a program reaches the host only through the platform"
        fi
        continue
      fi
      if grep -qx -F "$name" <<<"$internal"; then
        finding "$file:$line: includes \"$name\", an internal header of the platform"
      elif [ ! -f "$folder/$name" ] && [ ! -f "shared/$name" ]; then
        finding "$file:$line: includes \"$name\", which is neither in $folder/ nor in shared/"
      fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file")
  done
done

# The failure locations: one number, one place.
declare -A locationAt=()
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  number=$(sed -E 's/.*= *([0-9]+);.*/\1/' <<<"$rest")
  if [ -n "${locationAt[$number]:-}" ]; then
    finding "$file:$line: location $number is also named at ${locationAt[$number]}"
  else
    locationAt[$number]="$file:$line"
  fi
  case $file in
    shared/internal/file_sites.h) range="100 199" ;;
    brander/*) range="300 399" ;;
    setup/*) range="400 499" ;;
    logconv/*) range="500 599" ;;
    shared/*) range="200 299" ;;
    *) range="" ;;
  esac
  if [ -n "$range" ]; then
    read -r low high <<<"$range"
    if [ "$number" -lt "$low" ] || [ "$number" -gt "$high" ]; then
      finding "$file:$line: location $number lies outside $low-$high, the range of ${file%%/*}/"
    fi
  fi
done < <(grep -n -E '^\s*constexpr int at[A-Z][A-Za-z0-9]* = [0-9]+;' shared/*.cpp shared/internal/*.cpp brander/*.cpp \
  setup/*.cpp logconv/*.cpp 2>/dev/null
  grep -n -E '^\s*constexpr int site[A-Z][A-Za-z0-9]* = [0-9]+;' shared/internal/file_sites.h 2>/dev/null)

if [ "${HOUSE_CHECK_FORMAT:-1}" != 0 ]; then
  if ! command -v clang-format >/dev/null 2>&1; then
    finding "clang-format is not installed (package clang-format): the layout is not checked"
  else
    sources=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
    for file in $sources; do
      clang-format --dry-run --Werror "$file" >/dev/null 2>&1 ||
        finding "$file: not laid out as .clang-format says (clang-format -i $file)"
    done
  fi
fi

if [ "$findings" -gt 0 ]; then
  echo "check-house: $findings finding(s)"
  exit 1
fi
echo "check-house: the tree keeps the house rules"
