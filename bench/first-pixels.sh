#!/usr/bin/env bash
# Times a 50-megapixel JPEG opened in the window as a user sees it: on an X
# server (Xvfb, with openbox as the window manager), from launching
# `quillora photo.jpg` to the picture's pixels on the screen, less the empty
# window's own start measured the same way, beside `djpeg -outfile /dev/null`
# of the same file (one thread). The three commands alternate; prints the
# medians of RUNS runs (at least 5) and the ratio (goal <= 1.0).
# Not run by CI; installs what it needs when missing.
#
#   bench/first-pixels.sh   (builds ./build-release; BUILD=dir, RUNS=n to change)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/setup.sh"
build=$(realpath -m "${BUILD:-$root/build-release}")
runs=${RUNS:-5}
[ "$runs" -lt 5 ] && runs=5
python=${PYTHON:-/usr/bin/python3}

need=()
command -v djpeg >/dev/null || need+=(libjpeg-turbo-progs)
command -v Xvfb >/dev/null || need+=(xvfb)
command -v openbox >/dev/null || need+=(openbox)
[ -f /usr/include/X11/Xlib.h ] || need+=(libx11-dev)
"$python" -c 'import PIL' 2>/dev/null || need+=(python3-pil)
install_missing "${need[@]}"

build_targets "$build" quillora quillora-first-pixels
window=$build/bin/quillora
timer=$build/bin/quillora-first-pixels

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# Photograph-like and strongly coloured everywhere (red high, green low), so
# that its pixels are told apart from the window's greys.
"$python" - <<'PY'
import os
from PIL import Image, ImageFilter
w, h = 8640, 5760
def field(low, high):
    small = Image.frombytes("L", (w // 60, h // 60), os.urandom((w // 60) * (h // 60)))
    return small.resize((w, h), Image.BICUBIC).point(lambda v: low + v * (high - low) // 255)
grain = Image.frombytes("L", (w, h), os.urandom(w * h)).filter(ImageFilter.GaussianBlur(1))
channels = [Image.blend(field(*r), grain.point(lambda v: r[0] + v * (r[1] - r[0]) // 255), 0.15)
            for r in ((170, 250), (0, 60), (0, 255))]
Image.merge("RGB", channels).save("photo.jpg", quality=92)
PY

# A display of our own; its number comes back on file descriptor 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -br -nolisten tcp 3>display.txt 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 display.txt)
openbox >/dev/null 2>&1 &
sleep 1
# A fresh home: no remembered window place, no settings of the user's.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

empty=() picture=() decoder=()
for _ in $(seq "$runs"); do
  empty+=("$("$timer" window "$window")")
  sleep 0.3
  picture+=("$("$timer" picture "$window" photo.jpg)")
  sleep 0.3
  decoder+=("$("$timer" exit djpeg -outfile /dev/null photo.jpg)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
e=$(median "${empty[@]}")
p=$(median "${picture[@]}")
d=$(median "${decoder[@]}")
shown=$(echo "$p - $e" | bc -l)
echo "50 MP JPEG, $runs runs, $(nproc) processors, load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'empty window on screen:      %7.3f s   (%s)\n' "$e" "${empty[*]}"
printf 'picture on screen:           %7.3f s   (%s)\n' "$p" "${picture[*]}"
printf 'djpeg -outfile /dev/null:    %7.3f s   (%s)\n' "$d" "${decoder[*]}"
printf 'picture beyond window start: %7.3f s, ratio to djpeg %.2f (goal <= 1.0)\n' "$shown" \
  "$(echo "$shown / $d" | bc -l)"
