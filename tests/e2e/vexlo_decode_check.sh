#!/usr/bin/env bash
# Branded pictures are still good GIFs for real decoders: every frame decodes
# to the same pixels as before the brand (Pillow), and GIF tools read the
# brand back as the picture's comment (gifsicle -I, and exiftool when it is
# installed). Runs on the script tests' small picture and on every sample picture
# that Vexlo accepts. Skipped (77) when gifsicle or Pillow is missing.
set -u
source "$SOURCE_DIR/tests/support/script_test.sh"

vexlo=$(built vexlo) || exit 1
if ! command -v gifsicle >/dev/null 2>&1; then
  echo "gifsicle is not installed: skipped"
  exit 77
fi
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import PIL" >/dev/null 2>&1; then
    python=$candidate
    break
  fi
done
if [ -z "$python" ]; then
  echo "Pillow (python3-pil) is not installed: skipped"
  exit 77
fi

checked=0

make_work

# Frame by frame, the decoded pixels of two files must be the same.
same_pixels() {
  "$python" - "$1" "$2" <<'EOF'
import sys
from PIL import Image, ImageSequence
def frames(path):
    with Image.open(path) as image:
        return [frame.convert("RGBA").tobytes() for frame in ImageSequence.Iterator(image)]
before, after = frames(sys.argv[1]), frames(sys.argv[2])
if before != after:
    sys.exit("%d frames before, %d after; the first differing frame: %s" % (
        len(before), len(after),
        next((i for i, (a, b) in enumerate(zip(before, after)) if a != b), "none")))
EOF
}

decodes() {
  "$python" -c "
import sys
from PIL import Image, ImageSequence
with Image.open(sys.argv[1]) as image:
    for frame in ImageSequence.Iterator(image):
        frame.convert('RGBA')
" "$1" >/dev/null 2>&1
}

# Brands a copy of the picture with a one-line description and checks it.
check_picture() {
  local source=$1
  case_name=$(basename "$source")
  local dir="$work/run"
  rm -rf "$dir"
  mkdir "$dir"
  cp "$source" "$dir/PIC.GIF"
  chmod u+w "$dir/PIC.GIF"
  # A first run that stops at the description shows whether Vexlo accepts
  # the picture, and cuts any bytes after its trailer as the brand run would.
  (cd "$dir" && printf '\x1b' | "$vexlo" pic.gif >"$work/out.txt" 2>&1)
  grep -q -a "Vexlo Aborted!" "$work/out.txt" || return 0  # rejected: nothing to brand
  cp "$dir/PIC.GIF" "$work/before.gif"
  decodes "$work/before.gif" || return 0  # the decoder cannot read the picture itself
  (cd "$dir" && printf 'DECODE CHECK\x1b\r' | VEXLO_BOARD="Decode Board" "$vexlo" pic.gif >"$work/out.txt" 2>&1)
  local code=$?
  checked=$((checked + 1))
  [ "$code" = 0 ] || { fail "Vexlo exit code $code: $(tail -n 3 "$work/out.txt")"; return 0; }
  same_pixels "$work/before.gif" "$dir/PIC.GIF" || fail "pixels changed by the brand"
  local info
  info=$(gifsicle -I "$dir/PIC.GIF" 2>&1) || fail "gifsicle cannot read the branded picture: $info"
  grep -q -F 'Name: PIC.GIF\r\n' <<<"$info" && grep -q -F 'From: Decode Board\r\n' <<<"$info" &&
    grep -q -F 'DIG:\r\n\r\nDECODE CHECK\r\n\r\n' <<<"$info" ||
    fail "gifsicle does not show the brand comment: $(grep -F comment <<<"$info" | tail -n 1)"
}

# The small picture: a GIF87a of 4 x 2 pixels with a global table of 4
# colours, one image and the trailer; it carries no other comment, so the
# brand is the comment every tool reports.
small_gif "$work/tiny.gif"
check_picture "$work/tiny.gif"
if command -v exiftool >/dev/null 2>&1; then
  case_name="exiftool"
  comment=$(exiftool -b -Comment "$work/run/PIC.GIF" | od -An -c | tr -s ' \n' ' ')
  crc=$(cd "$work" && "$python" -c "import zlib,sys; print('%08X' % zlib.crc32(open('tiny.gif','rb').read()))")
  grep -q -F "V X 1 2 ${crc:0:1} ${crc:1:1} ${crc:2:1} ${crc:3:1} ${crc:4:1} ${crc:5:1} ${crc:6:1} ${crc:7:1} \r \n \r \n N a m e :" <<<"$comment" ||
    fail "exiftool reads another comment: $comment"
fi

samples="$SOURCE_DIR/../shared/samples/gif"
if [ -d "$samples" ]; then
  for picture in "$samples"/*.gif; do
    check_picture "$picture"
  done
else
  echo "no sample pictures at $samples: only the small picture was checked"
fi

finish "$checked branded pictures decode unchanged and show their brand"
