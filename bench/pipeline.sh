#!/usr/bin/env bash
# Times whole commands of ours beside the peers that do the same job, in one
# run on this machine, and prints one table of ratios (ours / peer: below 1
# means we are faster or smaller) beside the first speed round's ratios
# ("round 1") and the goals. Every row runs the two commands in turn, RUNS
# times (at least 5), and takes the median wall time of each, the median
# processor time (user + system, all threads) and the median peak memory
# (/usr/bin/time's maximum resident size). The window's row is
# bench/first-pixels.sh (an X server of its own). Not run by CI; installs the
# peers if they are missing.
#
#   bench/pipeline.sh     (builds ./build-release; BUILD=dir, RUNS=n to change,
#                          ONLY=regex to run only the rows it matches)
#
# Threads: djpeg, Pillow and our JPEG writer use one; our PNG writer runs
# zlib on one and filters rows on a second; libvips and ImageMagick use all
# processors; our resampler and the JPEG 2000 encoder (ours through OpenJPEG)
# use one thread per processor; a batch of ours runs at the default -j (one
# file per processor) and vipsthumbnail at its default concurrency.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/setup.sh"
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
install_missing "${need[@]}"

build_targets "$build" quillora-cli quillora-bench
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
os.mkdir("batch")
for i in range(4):
    photo(4000, 3000).save("batch/photo%d.jpg" % i, quality=92)
PY
# 40 pictures of 12 MP: the four above, ten copies each.
for i in $(seq -w 1 40); do cp "batch/photo$((10#$i % 4)).jpg" "batch/p$i.jpg"; done
rm batch/photo?.jpg

# Runs a command once; appends its wall seconds, peak kilobytes and processor
# seconds to $1.
once() {
  local out=$1 start end
  shift
  start=$(date +%s%N)
  "$timer" -f "%M %U %S" -o mem.txt bash -c "$*" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(echo "scale=4; ($end - $start) / 1000000000" | bc) $(tail -n 1 mem.txt | awk '{ print $1, $2 + $3 }')" >>"$out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "$(nproc) processors, $runs runs, load: $(cut -d' ' -f1-3 /proc/loadavg)"
header() {
  printf '%-50s %8s %8s %6s %-12s %8s %8s %8s %8s %6s\n' "row (ours vs peer)" "ours s" "peer s" \
    "ratio" "round 1" "ours cpu" "peer cpu" "ours MB" "peer MB" "ratio"
}
header
# row LABEL ROUND1 OURS PEER: the two commands alternate, removing the
# outputs between runs so that our never-overwrite rule does not pick new
# names.
row() {
  local label=$1 round1=$2 ours=$3 peer=$4
  wanted "$label" || return 0
  rm -f ours.txt peer.txt
  for _ in $(seq "$runs"); do
    rm -rf out* small*
    once ours.txt "$ours"
    rm -rf out* small*
    once peer.txt "$peer"
  done
  local ot pt om pm oc pc
  ot=$(cut -d' ' -f1 ours.txt | median)
  pt=$(cut -d' ' -f1 peer.txt | median)
  om=$(cut -d' ' -f2 ours.txt | median)
  pm=$(cut -d' ' -f2 peer.txt | median)
  oc=$(cut -d' ' -f3 ours.txt | median)
  pc=$(cut -d' ' -f3 peer.txt | median)
  printf '%-50s %8.3f %8.3f %6.2f %-12s %8.2f %8.2f %8.1f %8.1f %6.2f\n' "$label" "$ot" "$pt" \
    "$(echo "scale=4; $ot / $pt" | bc)" "$round1" "$oc" "$pc" "$(echo "$om / 1024" | bc -l)" \
    "$(echo "$pm / 1024" | bc -l)" "$(echo "scale=4; $om / $pm" | bc)"
  echo "$om" >last-ours-kb.txt
}
# note LABEL ROUND1 OURS PEER: a row measured another way.
note() {
  printf '%-50s %8.3f %8.3f %6.2f %-12s\n' "$1" "$3" "$4" "$(echo "scale=4; $3 / $4" | bc)" "$2"
}
# wanted LABEL: whether the row is to run (ONLY=regex picks rows).
wanted() { [[ $1 =~ ${ONLY:-.} ]]; }

row "load JPEG 24 MP / djpeg (goal <= 1.5)" "0.88-1.02" "$cli photo.jpg --info" \
  "djpeg -outfile /dev/null photo.jpg"
row "load PNG 24 MP / vips avg" "" "$cli photo.png --info" "vips avg photo.png"
row "load TIFF deflate 24 MP / vips avg (goal <= 1.0)" "1.4 (1 thr)" "$cli photo.tif --info" \
  "vips avg photo.tif"
row "resize+save JPEG / vips resize (goal <= 0.9)" "0.32-0.45" \
  "$cli photo.jpg --resize 1500x1000 -o small.jpg" \
  "vips resize photo.jpg small.jpg[Q=90] 0.25 --kernel lanczos3"
wanted "resize+save JPEG / vips resize" && {
limit_kb=$(( (6000 * 4000 * 3 * 13 / 10 + 30 * 1024 * 1024) / 1024 ))
printf '%-50s %8s %8s %6s %-12s %8s %8s %8.1f %8.1f %6.2f\n' \
  "  peak memory / 1.3 x picture + 30 MB (goal <= 1)" "" "" "" "0.86" "" "" \
  "$(echo "$(cat last-ours-kb.txt) / 1024" | bc -l)" "$(echo "$limit_kb / 1024" | bc -l)" \
  "$(echo "scale=4; $(cat last-ours-kb.txt) / $limit_kb" | bc)"
}
row "resize+save JPEG / vipsthumbnail" "" "$cli photo.jpg --resize 1500x1000 -o small.jpg" \
  "vipsthumbnail photo.jpg -s 1500x1000! -o small.jpg[Q=90]"
row "resize+save JPEG / ImageMagick" "" "$cli photo.jpg --resize 1500x1000 -o small.jpg" \
  "$magick photo.jpg -filter Lanczos -resize 1500x1000! -quality 90 small.jpg"
row "batch 40 x 12 MP to 1600 wide / vipsthumbnail (<= 0.5)" "0.55-0.61" \
  "mkdir out && $cli -q batch/*.jpg --width 1600 -o 'out/{name}.jpg'" \
  "mkdir out && vipsthumbnail batch/*.jpg --size 1600x -o '$work/out/%s.jpg[Q=90]'"
row "save PNG 12 MP (level 8) / vips pngsave" "" "$cli photo12.jpg -o out.png" \
  "vips copy photo12.jpg out.png[compression=8]"
row "save PNG 12 MP (level 8) / Pillow (level 8)" "" "$cli photo12.jpg -o out.png" \
  "$python -c 'from PIL import Image; Image.open(\"photo12.jpg\").save(\"out.png\", compress_level=8)'"
row "save JPEG 2000 12 MP (rate) / vips jp2ksave" "" "$cli photo12.jpg -o out.jp2" \
  "vips copy photo12.jpg out.jp2[Q=90]"

# The resampler alone, in-process on both sides, alternating: Pillow's
# Image.resize on one thread against our Resize case.
wanted "resample" && {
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
note "resample Lanczos3 24 MP -> 1.5 MP / Pillow" "0.16 (6.4x)" "$ot" "$pt"
}

# The window's load path for a 50 MP JPEG, without a display (goal 0.6 s),
# beside the decoder alone.
if [ -x "$window_bench" ] && wanted "window load path"; then
  rm -f ours.txt peer.txt
  for _ in $(seq "$runs"); do
    QUILLORA_BENCH_PICTURE=photo50.jpg "$window_bench" --benchmark_filter='^WindowLoad' \
      --benchmark_repetitions=1 --benchmark_format=json 2>/dev/null |
      "$python" -c 'import json, sys; r = json.load(sys.stdin)["benchmarks"][0]; print(r["real_time"] / 1000)' >>ours.txt
    once peer.txt "djpeg -outfile /dev/null photo50.jpg"
  done
  ot=$(median <ours.txt)
  pt=$(cut -d' ' -f1 peer.txt | median)
  note "window load path 50 MP JPEG, no display / djpeg" "" "$ot" "$pt"
fi

# The window as a user sees it: launch to the picture's pixels on an X
# screen, less the empty window's start, against djpeg of the same file.
if ! wanted "window 50 MP JPEG on screen"; then
  :
elif shown=$(BUILD=$build RUNS=$runs "$root/bench/first-pixels.sh" 2>/dev/null); then
  seen=$(awk '/^picture beyond window start/ { print $5 }' <<<"$shown")
  decoder=$(awk '/^djpeg/ { print $4 }' <<<"$shown")
  note "window 50 MP JPEG on screen / djpeg (goal <= 1.0)" "2.1 (1.6-3.4)" "$seen" "$decoder"
else
  echo "window 50 MP JPEG on screen: bench/first-pixels.sh failed"
fi
