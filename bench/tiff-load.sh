#!/usr/bin/env bash
# Loads a 24-megapixel deflate TIFF (8-bit RGB, strips) with quillora-cli
# (--info: the whole decode) and with `vips avg` (which also reads every
# pixel), alternating, and prints the median wall times of both, their ratio
# (above 1 means we are slower) and each one's peak memory beside the size of
# the decoded picture. Both run on one thread (VIPS_CONCURRENCY=1, -j 1).
# Not run by CI; installs libvips-tools if it is missing.
#
#   bench/tiff-load.sh          (uses ./build; BUILD=dir, RUNS=n to change)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/setup.sh"
build=${BUILD:-$root/build}
runs=${RUNS:-5}
cli=$build/bin/quillora-cli

command -v vips >/dev/null || install_missing libvips-tools

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Smooth noise, so that deflate has something to do, as on a photograph.
vips gaussnoise noise.v 6000 4000 --mean 128 --sigma 60
vips gaussblur noise.v blurred.v 1.5
vips cast blurred.v grey.v uchar
vips bandjoin "grey.v grey.v grey.v" rgb.v
vips copy rgb.v picture.v --interpretation srgb
vips tiffsave picture.v picture.tif --compression deflate
export VIPS_CONCURRENCY=1

# Wall seconds and peak resident kilobytes of one run.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

ours=()
peer=()
for _ in $(seq "$runs"); do
  ours+=("$(measure "$cli" -j 1 -q picture.tif --info)")
  peer+=("$(measure vips avg picture.tif)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'; }
ours_time=$(median "${ours[@]%% *}")
peer_time=$(median "${peer[@]%% *}")
ours_peak=$(median "${ours[@]##* }")
peer_peak=$(median "${peer[@]##* }")
picture_kb=$((6000 * 4000 * 3 / 1024))
echo "file: $(du -k picture.tif | cut -f1) KB, decoded picture: $picture_kb KB, $runs runs, one thread"
echo "quillora-cli: ${ours_time} s, peak ${ours_peak} KB"
echo "vips avg:     ${peer_time} s, peak ${peer_peak} KB"
echo "time ratio (ours / vips): $(echo "scale=2; $ours_time / $peer_time" | bc)"
echo "our peak / (1.3 x picture + 30 MB): $(echo "scale=2; $ours_peak / ($picture_kb * 13 / 10 + 30720)" | bc)"
