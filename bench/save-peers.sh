#!/usr/bin/env bash
# Times saving a 12 MP picture (4000x3000, photo-like) as WebP and as AVIF by
# quillora-cli against libvips (vips webpsave, vips heifsave) at the same
# quality: WebP 80 and AVIF 50, each at both programs' default effort (libwebp
# method 4; our aom speed against vips's effort 4). Both read the same PPM, so
# loading counts the same on both sides. The commands alternate; prints the
# median wall time of each over $RUNS runs, our time divided by the peer's
# (the goal is at most 1.5), the median processor time (user + system, all
# threads), the file sizes, the thread counts and the machine's load before
# and after (a busy shared machine stretches wall times on both sides).
# Not run by CI; installs libvips-tools when missing; the picture is made once
# in $WORK (never in the tree).
#
#   bench/save-peers.sh        (uses ./build; BUILD=dir, RUNS=n, WORK=dir)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/setup.sh"
build=${BUILD:-$root/build}
runs=${RUNS:-5}
work=${WORK:-/tmp/quillora-save-bench}
command -v vips >/dev/null || install_missing libvips-tools
build_targets "$build" quillora-cli
cli=$build/bin/quillora-cli

mkdir -p "$work"
cd "$work"
if [ ! -f big.ppm ]; then
  # Blurred colour noise: smooth areas and detail, as in a photo.
  for c in r g b; do
    vips gaussnoise $c.v 4000 3000 --sigma 60 --mean 128
    vips gaussblur $c.v ${c}b.v 1.5
  done
  vips bandjoin "rb.v gb.v bb.v" rgb.v
  vips cast rgb.v u.v uchar
  vips copy u.v big.ppm
  rm -f ./*.v
fi

ours_webp() { "$cli" big.ppm -o out/ours.webp >/dev/null; }
vips_webp() { vips webpsave big.ppm out/vips.webp --Q 80; }
ours_avif() { "$cli" big.ppm -o out/ours.avif >/dev/null; }
vips_avif() { vips heifsave big.ppm out/vips.avif --Q 50 --compression av1; }
names=(ours_webp vips_webp ours_avif vips_avif)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
export -f "${names[@]}"
export cli
declare -A times cpu sizes
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    rm -rf out
    mkdir out
    time_once "$name" bash -c "$name"
    sizes[$name]=$(stat -c %s out/* 2>/dev/null || echo 0)
  done
done
rm -rf out

printf '%-10s %10s %12s %10s   %s\n' command "median ms" "cpu ms" bytes "runs (ms)"
for name in "${names[@]}"; do
  printf '%-10s %10d %12d %10d   %s\n' "$name" "$(median "${times[$name]}")" \
    "$(median "${cpu[$name]}")" "${sizes[$name]}" "${times[$name]}"
done
for format in webp avif; do
  ours=$(median "${times[ours_$format]}")
  peer=$(median "${times[vips_$format]}")
  printf '%s: ours / vips = %.2f\n' "$format" "$(echo "scale=4; $ours / $peer" | bc)"
done
speed=$(grep -o 'kAvifSpeed = [0-9]*' "$root/src/files/AvifWriter.h" | grep -o '[0-9]*$')
echo "aom speed $speed (ours); vips heifsave at its default effort"
echo "threads: $(nproc) processors; libwebp with its one helper thread, aom with one"
echo "thread per processor in both programs; vips with its default concurrency"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
