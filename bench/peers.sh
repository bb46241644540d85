#!/usr/bin/env bash
# Times our two reference resizes beside libvips, Pillow and ImageMagick in one
# run on this machine, and prints each peer's time divided by ours (above 1
# means we are faster). Not run by CI; installs the peers if they are missing.
#
#   bench/peers.sh              (uses ./build; BUILD=dir, RUNS=n to change)
#
# Pillow is timed in-process around Image.resize. libvips and ImageMagick are
# timed as commands on their native uncompressed formats, minus the same
# command with nearest-pixel sampling, so that loading and saving are not
# counted. Ours is the quillora-bench Resize case: the whole operation,
# bitmap creation included.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/setup.sh"
build=${BUILD:-$root/build}
runs=${RUNS:-5}
python=${PYTHON:-/usr/bin/python3}
magick=${MAGICK:-/usr/bin/convert}

need=()
command -v vips >/dev/null || need+=(libvips-tools)
[ -x "$magick" ] || need+=(imagemagick)
"$python" -c 'import PIL' 2>/dev/null || need+=(python3-pil)
install_missing "${need[@]}"

cmake --build "$build" --target quillora-bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$python" - <<'PY'
import os
from PIL import Image
for name, size in (("big", (6000, 4000)), ("small", (1000, 750))):
    Image.frombytes("RGB", size, os.urandom(size[0] * size[1] * 3)).save(name + ".ppm")
PY
for name in big small; do
  vips copy "$name.ppm" "$name.v"
  "$magick" "$name.ppm" "$name.mpc"
done

# Best wall time in seconds of a command over $runs runs.
best() {
  local best_ns="" start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    if [ -z "$best_ns" ] || [ $((end - start)) -lt "$best_ns" ]; then
      best_ns=$((end - start))
    fi
  done
  echo "scale=6; $best_ns / 1000000000" | bc
}

difference() { echo "scale=6; d = $1 - $2; if (d < 0.0001) d = 0.0001; d" | bc; }

vips_shrink=$(difference "$(best vips resize big.v out.v 0.25 --kernel lanczos3)" \
                         "$(best vips resize big.v out.v 0.25 --kernel nearest)")
vips_grow=$(difference "$(best vips resize small.v out.v 3 --kernel mitchell)" \
                       "$(best vips resize small.v out.v 3 --kernel nearest)")
magick_shrink=$(difference "$(best "$magick" big.mpc -filter Lanczos -resize '1500x1000!' out.mpc)" \
                           "$(best "$magick" big.mpc -sample '1500x1000!' out.mpc)")
magick_grow=$(difference "$(best "$magick" small.mpc -filter Mitchell -resize '3000x2250!' out.mpc)" \
                         "$(best "$magick" small.mpc -sample '3000x2250!' out.mpc)")
read -r pil_shrink pil_grow < <("$python" - "$runs" <<'PY'
import sys, time
from PIL import Image
runs = int(sys.argv[1])
def best(image, size, method):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        image.resize(size, method)
        times.append(time.perf_counter() - start)
    return min(times)
big = Image.open("big.ppm"); big.load()
small = Image.open("small.ppm"); small.load()
print(best(big, (1500, 1000), Image.LANCZOS), best(small, (3000, 2250), Image.BICUBIC))
PY
)

"$build/bin/quillora-bench" --benchmark_filter='^Resize/' --benchmark_repetitions="$runs" \
  --benchmark_format=json >ours.json 2>/dev/null
read -r ours_shrink ours_grow < <("$python" - <<'PY'
import json
runs = json.load(open("ours.json"))["benchmarks"]
def best(name):
    times = [r["real_time"] / 1000 for r in runs
             if r["run_name"].startswith("Resize/" + name) and r.get("run_type") == "iteration"]
    return min(times)
print(best("Lanczos3"), best("Mitchell"))
PY
)

printf '%-34s %10s %10s %10s\n' "resize" "peer ms" "ours ms" "peer/ours"
row() {
  printf '%-34s %10.1f %10.1f %10.2f\n' "$1" "$(echo "$2 * 1000" | bc)" \
    "$(echo "$3 * 1000" | bc)" "$(echo "scale=4; $2 / $3" | bc)"
}
row "libvips lanczos3 6000x4000 -> 1/4" "$vips_shrink" "$ours_shrink"
row "Pillow LANCZOS" "$pil_shrink" "$ours_shrink"
row "ImageMagick Lanczos" "$magick_shrink" "$ours_shrink"
row "libvips mitchell 1000x750 -> x3" "$vips_grow" "$ours_grow"
row "Pillow BICUBIC" "$pil_grow" "$ours_grow"
row "ImageMagick Mitchell" "$magick_grow" "$ours_grow"
