#!/usr/bin/env bash
# Loads a 24-megapixel deflate TIFF (RGB, strips; 8 bits a sample, or 16
# with BITS=16) with quillora-cli (--info: the whole decode) and with `vips
# avg` (which also reads every pixel), alternating, and prints the median
# wall times of both, their ratio (above 1 means we are slower) and each
# one's peak memory beside the size of the decoded picture. Both run on one
# processor (taskset -c 0, VIPS_CONCURRENCY=1), so our band reading has no
# second thread; bench/pipeline.sh has the default thread counts.
# Not run by CI; installs libvips-tools if it is missing.
#
#   bench/tiff-load.sh          (uses ./build; BUILD=dir, RUNS=n, BITS=16)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/setup.sh"
build=${BUILD:-$root/build}
runs=${RUNS:-5}
bits=${BITS:-8}
cli=$build/bin/quillora-cli

command -v vips >/dev/null || install_missing libvips-tools

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Smooth noise, so that deflate has something to do, as on a photograph.
vips gaussnoise noise.v 6000 4000 --mean 128 --sigma 60
vips gaussblur noise.v blurred.v 1.5
if [ "$bits" = 16 ]; then
  vips linear blurred.v wide.v 257 0
  vips cast wide.v grey.v ushort
  interpretation=rgb16
else
  vips cast blurred.v grey.v uchar
  interpretation=srgb
fi
vips bandjoin "grey.v grey.v grey.v" rgb.v
vips copy rgb.v picture.v --interpretation "$interpretation"
vips tiffsave picture.v picture.tif --compression deflate
export VIPS_CONCURRENCY=1

# Wall seconds and peak resident kilobytes of one run.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" taskset -c 0 "$@" >/dev/null
  cat "$work/time"
}

ours=()
peer=()
for _ in $(seq "$runs"); do
  ours+=("$(measure "$cli" -j 1 -q picture.tif --info)")
  peer+=("$(measure vips avg picture.tif)")
done
ours_time=$(median "${ours[*]%% *}")
peer_time=$(median "${peer[*]%% *}")
ours_peak=$(median "${ours[*]##* }")
peer_peak=$(median "${peer[*]##* }")
picture_kb=$((6000 * 4000 * 3 / 1024))
echo "file: $(du -k picture.tif | cut -f1) KB, $bits bits a sample, decoded picture: $picture_kb KB, $runs runs, one processor"
echo "quillora-cli: ${ours_time} s, peak ${ours_peak} KB"
echo "vips avg:     ${peer_time} s, peak ${peer_peak} KB"
echo "time ratio (ours / vips): $(echo "scale=2; $ours_time / $peer_time" | bc)"
echo "our peak / (1.3 x picture + 30 MB): $(echo "scale=2; $ours_peak / ($picture_kb * 13 / 10 + 30720)" | bc)"
