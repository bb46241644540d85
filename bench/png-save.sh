#!/usr/bin/env bash
# Times saving a 12-megapixel photo-like picture as PNG: quillora-cli (read
# from a PPM, written at level 8 with its Sub/Up filter rule) beside Pillow
# reading the same PPM and saving at compress_level=8, alternating, medians
# of RUNS runs (at least 5), wall and processor time. Then what zlib alone
# takes on our exact filtered rows at level 8 (the floor for these bytes) and
# what faster levels would give in time and size if the bytes were free.
#
# What matches: zlib (the system's), level 8, window 15, strategy default, one
# compression stream, the same picture. What does not: Pillow picks each
# row's filter by the smallest sum of absolute values over None, Sub, Up and
# Paeth (it cannot be told our rule or our filter set), so zlib sees other
# bytes; Pillow's IDAT chunks are of another size. Threads: Pillow one; ours
# zlib on one thread with the row filtering on a helper from the thread
# budget when a processor is free (-j 1: none).
# Not run by CI.
#
#   bench/png-save.sh      (builds ./build-release; BUILD=dir, RUNS=n to change)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/setup.sh"
build=$(realpath -m "${BUILD:-$root/build-release}")
runs=${RUNS:-5}
[ "$runs" -lt 5 ] && runs=5
python=${PYTHON:-/usr/bin/python3}
"$python" -c 'import PIL' 2>/dev/null || install_missing python3-pil
build_targets "$build" quillora-cli
cli=$build/bin/quillora-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" - <<'PY'
import os
from PIL import Image, ImageFilter
w, h = 4000, 3000
small = Image.frombytes("RGB", (w // 50, h // 50), os.urandom((w // 50) * (h // 50) * 3))
base = small.resize((w, h), Image.BICUBIC)
grain = Image.frombytes("L", (w, h), os.urandom(w * h)).filter(ImageFilter.GaussianBlur(1))
Image.merge("RGB", [Image.blend(c, grain, 0.15) for c in base.split()]).save("photo.ppm")
PY

# "wall cpu" seconds of one command.
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%U %S" -o cpu.txt "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(echo "scale=4; ($end - $start) / 1000000000" | bc) $(awk '{ print $1 + $2 }' cpu.txt)"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A wall cpu
names=(ours ours_j1 pillow)
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    rm -f out.png
    case $name in
    ours) r=$(measure "$cli" -q photo.ppm -o out.png) ;;
    ours_j1) r=$(measure "$cli" -j 1 -q photo.ppm -o out.png) ;;
    pillow) r=$(measure "$python" -c 'from PIL import Image; Image.open("photo.ppm").save("out.png", compress_level=8)') ;;
    esac
    [ "$name" = pillow ] && cp out.png pillow.png || cp out.png ours.png
    wall[$name]+="${r% *} "
    cpu[$name]+="${r#* } "
  done
done
m() { tr ' ' '\n' <<<"$1" | grep . | median; }
pw=$(m "${wall[pillow]}")
echo "PNG save of a 12 MP photo-like picture (4000 x 3000), $runs runs, $(nproc) processors, load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %8s %8s %8s %10s\n' command "wall s" "cpu s" "/Pillow" "file KB"
for name in "${names[@]}"; do
  w=$(m "${wall[$name]}")
  file=ours.png
  [ "$name" = pillow ] && file=pillow.png
  printf '%-34s %8.3f %8.3f %8.2f %10d\n' "$name" "$w" "$(m "${cpu[$name]}")" \
    "$(echo "$w / $pw" | bc -l)" "$(($(stat -c %s $file) / 1024))"
done

# zlib alone on our filtered rows, in one process, alternating the levels.
"$python" - "$runs" <<'PY'
import statistics, sys, time, zlib
runs = int(sys.argv[1])
data = open("ours.png", "rb").read()
at, idat = 8, b""
while at < len(data):
    length = int.from_bytes(data[at:at + 4], "big")
    if data[at + 4:at + 8] == b"IDAT":
        idat += data[at + 8:at + 8 + length]
    at += 12 + length
rows = zlib.decompress(idat)
levels = (8, 6, 4, 1)
times = {level: [] for level in levels}
sizes = {}
for _ in range(runs):
    for level in levels:
        start = time.process_time()
        sizes[level] = zlib.compress(rows, level)
        times[level].append(time.process_time() - start)
assert sizes[8] == idat, "level 8 alone does not give our stream"
base = statistics.median(times[8])
print("zlib alone on our filtered rows (processor seconds, one thread; level 8 is byte for byte our stream):")
print("%-34s %8s %8s %10s %8s" % ("level", "s", "/level 8", "KB", "/level 8"))
for level in levels:
    t = statistics.median(times[level])
    print("%-34s %8.3f %8.2f %10d %8.3f" % ("zlib level %d" % level, t, t / base,
          len(sizes[level]) // 1024, len(sizes[level]) / len(sizes[8])))
PY
