#!/usr/bin/env bash
# Times loading a 24 MP JPEG (6000x4000, photo-like) that carries an Adobe RGB
# profile, which converts it to sRGB on load, against the same JPEG without
# the profile (byte for byte the same picture data: the profile's APP2
# segments are put in front of it), both through `quillora-cli FILE --info`.
# The two alternate; prints the median wall time of each over $RUNS runs
# (at least 5), tagged divided by untagged (the goal is at most 2), the median
# processor time (user + system, all threads), the thread count and the
# machine's load before and after (a busy shared machine stretches wall
# times on both sides). Not run by CI; installs what it needs when missing;
# the pictures are made once in $WORK (never in the tree).
#
#   bench/colour-load.sh        (uses ./build; BUILD=dir, RUNS=n, WORK=dir)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/setup.sh"
build=${BUILD:-$root/build}
runs=${RUNS:-5}
work=${WORK:-/tmp/quillora-colour-bench}
profile=/usr/share/color/icc/colord/AdobeRGB1998.icc
[ -f "$profile" ] || install_missing colord-data
command -v convert >/dev/null || install_missing imagemagick
build_targets "$build" quillora-cli
cli=$build/bin/quillora-cli

mkdir -p "$work"
cd "$work"
if [ ! -f untagged.jpg ] || [ ! -f tagged.jpg ]; then
  # Smooth colour clouds with fine noise over them, as in a photo.
  convert -size 600x400 -seed 7 plasma:fractal -resize 6000x4000! \
    -attenuate 0.3 +noise Gaussian -strip -quality 90 untagged.jpg
  python3 - "$profile" <<'PY'
import sys
profile = open(sys.argv[1], "rb").read()
jpeg = open("untagged.jpg", "rb").read()
chunk = 65519
pieces = [profile[i:i + chunk] for i in range(0, len(profile), chunk)]
segments = b""
for n, piece in enumerate(pieces, 1):
    body = b"ICC_PROFILE\0" + bytes([n, len(pieces)]) + piece
    segments += b"\xff\xe2" + (len(body) + 2).to_bytes(2, "big") + body
open("tagged.jpg", "wb").write(jpeg[:2] + segments + jpeg[2:])
PY
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A times cpu
names=(untagged tagged)
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    time_once "$name" "$cli" "$name.jpg" --info
  done
done

printf '%-10s %10s %12s   %s\n' picture "median ms" "cpu ms" "runs (ms)"
for name in "${names[@]}"; do
  printf '%-10s %10d %12d   %s\n' "$name" "$(median "${times[$name]}")" \
    "$(median "${cpu[$name]}")" "${times[$name]}"
done
printf 'tagged / untagged = %.2f (goal: at most 2)\n' \
  "$(echo "scale=4; $(median "${times[tagged]}") / $(median "${times[untagged]}")" | bc)"
echo "threads: $(nproc) processors available; the conversion runs in row bands on one"
echo "thread per processor (the tool's thread budget)"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
