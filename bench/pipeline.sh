#!/usr/bin/env bash
# Times whole commands of ours beside the peers that do the same job, in one
# run on this machine, and prints one table of ratios (ours / peer: below 1
# means we are faster or smaller). Every row runs the two commands in turn,
# RUNS times (at least 5), and takes the median wall time of each; peak memory
# is the median of /usr/bin/time's maximum resident size. Not run by CI;
# installs the peers if they are missing.
#
#   bench/pipeline.sh     (builds ./build-release; BUILD=dir, RUNS=n to change)
#
# Threads: djpeg, Pillow and our PNG and JPEG writers use one; libvips and
# ImageMagick use all processors; our resampler and the JPEG 2000 encoder
# (ours through OpenJPEG) use one thread per processor.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-release}
runs=${RUNS:-7}
[ "$runs" -lt 5 ] && runs=5
python=${PYTHON:-/usr/bin/python3}
magick=${MAGICK:-/usr/bin/convert}
timer=/usr/bin/time

need=()
command -v djpeg >/dev/null || need+=(libjpeg-turbo-progs)
command -v vips >/dev/null || need+=(libvips-tools)
[ -x "$magick" ] || need+=(imagemagick)
[ -x "$timer" ] || need+=(time)
"$python" -c 'import PIL' 2>/dev/null || need+=(python3-pil)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLORA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target quillora-cli quillora-bench >/dev/null
# The window's case needs the Qt build; without it that row is left out.
cmake --build "$build" --target quillora-bench-window >/dev/null 2>&1 || true
cli=$build/bin/quillora-cli
bench=$build/bin/quillora-bench
window_bench=$build/bin/quillora-bench-window

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Photograph-like pictures: smooth colour fields with fine grain, which
# compress like a photograph does.
"$python" - <<'PY'
import os
from PIL import Image, ImageFilter
def photo(w, h):
    small = Image.frombytes("RGB", (w // 50, h // 50), os.urandom((w // 50) * (h // 50) * 3))
    base = small.resize((w, h), Image.BICUBIC)
    grain = Image.frombytes("L", (w, h), os.urandom(w * h)).filter(ImageFilter.GaussianBlur(1))
    return Image.merge("RGB", [Image.blend(c, grain, 0.15) for c in base.split()])
big = photo(6000, 4000)
big.save("photo.jpg", quality=92)
big.save("photo.png", compress_level=6)
big.save("photo.tif", compression="tiff_deflate")
big.save("photo.ppm")
photo(4000, 3000).save("photo12.jpg", quality=92)
photo(8640, 5760).save("photo50.jpg", quality=92)
PY

# Runs a command once; appends its wall seconds and peak kilobytes to $1.
once() {
  local out=$1 start end
  shift
  start=$(date +%s%N)
  "$timer" -f %M -o mem.txt bash -c "$*" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(echo "scale=4; ($end - $start) / 1000000000" | bc) $(tail -n 1 mem.txt)" >>"$out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-46s %9s %9s %7s %9s %9s %7s\n' "row (ours vs peer)" "ours s" "peer s" "ratio" "ours MB" "peer MB" "ratio"
# row LABEL OURS PEER: the two commands alternate, removing the outputs
# between runs so that our never-overwrite rule does not pick new names.
row() {
  local label=$1 ours=$2 peer=$3
  rm -f ours.txt peer.txt
  for _ in $(seq "$runs"); do
    rm -f out* small*
    once ours.txt "$ours"
    rm -f out* small*
    once peer.txt "$peer"
  done
  local ot pt om pm
  ot=$(cut -d' ' -f1 ours.txt | median)
  pt=$(cut -d' ' -f1 peer.txt | median)
  om=$(cut -d' ' -f2 ours.txt | median)
  pm=$(cut -d' ' -f2 peer.txt | median)
  printf '%-46s %9.3f %9.3f %7.2f %9.1f %9.1f %7.2f\n' "$label" "$ot" "$pt" \
    "$(echo "scale=4; $ot / $pt" | bc)" "$(echo "$om / 1024" | bc -l)" \
    "$(echo "$pm / 1024" | bc -l)" "$(echo "scale=4; $om / $pm" | bc)"
  echo "$om" >last-ours-kb.txt
}

row "load JPEG 24 MP / djpeg (goal <= 1.5)" "$cli photo.jpg --info" "djpeg -outfile /dev/null photo.jpg"
row "load PNG 24 MP / vips avg" "$cli photo.png --info" "vips avg photo.png"
row "load TIFF deflate 24 MP / vips avg" "$cli photo.tif --info" "vips avg photo.tif"
row "resize+save JPEG / vips resize (goal <= 0.9)" \
  "$cli photo.jpg --resize 1500x1000 -o small.jpg" \
  "vips resize photo.jpg small.jpg[Q=90] 0.25 --kernel lanczos3"
limit_kb=$(( (6000 * 4000 * 3 * 13 / 10 + 30 * 1024 * 1024) / 1024 ))
printf '%-46s %9s %9s %7s %9.1f %9.1f %7.2f\n' "  peak memory / 1.3 x picture + 30 MB (goal <= 1)" \
  "" "" "" "$(echo "$(cat last-ours-kb.txt) / 1024" | bc -l)" "$(echo "$limit_kb / 1024" | bc -l)" \
  "$(echo "scale=4; $(cat last-ours-kb.txt) / $limit_kb" | bc)"
row "resize+save JPEG / vipsthumbnail" "$cli photo.jpg --resize 1500x1000 -o small.jpg" \
  "vipsthumbnail photo.jpg -s 1500x1000! -o small.jpg[Q=90]"
row "resize+save JPEG / ImageMagick" "$cli photo.jpg --resize 1500x1000 -o small.jpg" \
  "$magick photo.jpg -filter Lanczos -resize 1500x1000! -quality 90 small.jpg"
row "save PNG 12 MP (level 8) / vips pngsave" "$cli photo12.jpg -o out.png" \
  "vips copy photo12.jpg out.png[compression=8]"
row "save JPEG 2000 12 MP (rate) / vips jp2ksave" "$cli photo12.jpg -o out.jp2" \
  "vips copy photo12.jpg out.jp2[Q=90]"

# The resampler alone, in-process on both sides, alternating: Pillow's
# Image.resize on one thread against our Resize case.
rm -f ours.txt peer.txt
for _ in $(seq "$runs"); do
  "$bench" --benchmark_filter='^Resize/Lanczos3' --benchmark_repetitions=1 \
    --benchmark_format=json 2>/dev/null |
    "$python" -c 'import json, sys; r = json.load(sys.stdin)["benchmarks"][0]; print(r["real_time"] / 1000)' >>ours.txt
  "$python" - >>peer.txt <<'PY'
import time
from PIL import Image
image = Image.open("photo.ppm"); image.load()
start = time.perf_counter()
image.resize((1500, 1000), Image.LANCZOS)
print(time.perf_counter() - start)
PY
done
ot=$(median <ours.txt)
pt=$(median <peer.txt)
printf '%-46s %9.3f %9.3f %7.2f\n' "resample Lanczos3 24 MP -> 1.5 MP / Pillow" "$ot" "$pt" \
  "$(echo "scale=4; $ot / $pt" | bc)"

# The window's load path for a 50 MP JPEG, without a display (goal 0.6 s),
# beside the decoder alone.
if [ -x "$window_bench" ]; then
  rm -f ours.txt peer.txt
  for _ in $(seq "$runs"); do
    QUILLORA_BENCH_PICTURE=photo50.jpg "$window_bench" --benchmark_filter='^WindowLoad' \
      --benchmark_repetitions=1 --benchmark_format=json 2>/dev/null |
      "$python" -c 'import json, sys; r = json.load(sys.stdin)["benchmarks"][0]; print(r["real_time"] / 1000)' >>ours.txt
    once peer.txt "djpeg -outfile /dev/null photo50.jpg"
  done
  ot=$(median <ours.txt)
  pt=$(cut -d' ' -f1 peer.txt | median)
  printf '%-46s %9.3f %9.3f %7.2f\n' "window shows 50 MP JPEG / djpeg (goal 0.6 s)" "$ot" "$pt" \
    "$(echo "scale=4; $ot / $pt" | bc)"
fi
