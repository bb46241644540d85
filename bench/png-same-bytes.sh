#!/usr/bin/env bash
# Checks that two builds of quillora-cli write the same PNG bytes: saves a set
# of pictures (photo-like, flat, grey, paletted, transparent; 1x1 to 12 MP)
# with both and compares the files with cmp. Run it before landing a change
# to the PNG writer, with main's build as the first argument.
#
#   bench/png-same-bytes.sh OLD-quillora-cli NEW-quillora-cli
set -euo pipefail

old=$(realpath "$1")
new=$(realpath "$2")
python=${PYTHON:-/usr/bin/python3}
"$python" -c 'import PIL' 2>/dev/null || {
  echo "needs Pillow (apt-get install python3-pil)" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir in old new
"$python" - <<'PY'
import os, random
from PIL import Image, ImageFilter
random.seed(7)
def photo(w, h):
    cw, ch = max(1, w // 50), max(1, h // 50)
    small = Image.frombytes("RGB", (cw, ch), os.urandom(cw * ch * 3))
    base = small.resize((w, h), Image.BICUBIC)
    grain = Image.frombytes("L", (w, h), os.urandom(w * h)).filter(ImageFilter.GaussianBlur(1))
    return Image.merge("RGB", [Image.blend(c, grain, 0.15) for c in base.split()])
for w, h in ((1, 1), (1, 9), (9, 1), (2, 2), (333, 1), (1, 333), (640, 480), (4000, 3000)):
    photo(w, h).save(f"in/photo-{w}x{h}.ppm")
Image.new("RGB", (1999, 1001), (10, 200, 30)).save("in/flat.ppm")
photo(1200, 800).convert("L").save("in/grey.pgm")
photo(800, 600).convert("P", palette=Image.ADAPTIVE, colors=256).save("in/paletted.gif")
photo(801, 3).convert("P", palette=Image.ADAPTIVE, colors=16).save("in/paletted16.bmp")
photo(64, 1).convert("1").save("in/mono.bmp")
rgba = photo(900, 700).convert("RGBA")
alpha = Image.new("L", rgba.size, 255)
alpha.paste(0, (100, 100, 400, 300))
rgba.putalpha(alpha)
rgba.save("in/transparent.png")
photo(6000, 2000).save("in/wide.ppm")
PY

failed=0
for picture in in/*; do
  name=$(basename "${picture%.*}")
  "$old" -q "$picture" -o "old/$name.png" >/dev/null
  "$new" -q "$picture" -o "new/$name.png" >/dev/null
  if cmp -s "old/$name.png" "new/$name.png"; then
    echo "same      $name ($(stat -c %s "new/$name.png") bytes)"
  else
    echo "DIFFERENT $name"
    failed=1
  fi
done
exit $failed
