#!/usr/bin/env bash
# Times a batch: 100 pictures of 12 MP (4000x3000 JPEG) resized to 1600 wide
# as JPEG (quality 90), by quillora-cli -j 2, by vipsthumbnail, and by a shell
# loop of one quillora-cli per file. The commands alternate; prints the median
# wall time of each over $RUNS runs, each peer's time divided by ours, and the
# median processor time (user + system, all threads), which a busy machine
# disturbs less.
# Not run by CI; the pictures are made once in $WORK (never in the tree).
#
#   bench/batch-peers.sh        (uses ./build; BUILD=dir, RUNS=n, WORK=dir,
#                                CLI=a quillora-cli copy to time instead)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/setup.sh"
build=${BUILD:-$root/build}
runs=${RUNS:-5}
work=${WORK:-/tmp/quillora-batch-bench}
cli=${CLI:-}
command -v vipsthumbnail >/dev/null || {
  echo "needs vipsthumbnail (apt-get install libvips-tools)" >&2
  exit 1
}
if [ -z "$cli" ]; then
  cmake --build "$build" --target quillora-cli >/dev/null
  cli=$build/bin/quillora-cli
fi

mkdir -p "$work/in"
cd "$work"
if [ "$(ls in | wc -l)" -ne 100 ]; then
  # Four different photo-like pictures (blurred colour noise), 25 copies each.
  for v in 1 2 3 4; do
    for c in r g b; do
      vips gaussnoise $c.v 4000 3000 --sigma 60 --mean 128
      vips gaussblur $c.v ${c}b.v 1.2
    done
    vips bandjoin "rb.v gb.v bb.v" rgb.v
    vips cast rgb.v u.v uchar
    vips jpegsave u.v src$v.jpg --Q 90
  done
  rm -f ./*.v
  for i in $(seq -w 1 100); do cp src$(((10#$i % 4) + 1)).jpg in/p$i.jpg; done
fi

batch() { "$cli" -j 2 -q in/*.jpg --width 1600 -o 'out/{name}.jpg' >/dev/null; }
vips_thumbnail() { VIPS_CONCURRENCY=2 vipsthumbnail in/*.jpg --size 1600x -o "$work/out/%s.jpg[Q=90]"; }
loop() { for f in in/*.jpg; do "$cli" "$f" --width 1600 -o "out/$(basename "$f")" >/dev/null; done; }

export -f batch vips_thumbnail loop
export cli work
declare -A times cpu
for _ in $(seq "$runs"); do
  for name in batch vips_thumbnail loop; do
    rm -rf out
    mkdir out
    time_once "$name" bash -c "$name"
  done
done
rm -rf out

ours=$(median "${times[batch]}")
printf '%-16s %10s %8s %12s   %s\n' command "median ms" ratio "cpu ms" "runs (ms)"
for name in batch vips_thumbnail loop; do
  m=$(median "${times[$name]}")
  printf '%-16s %10d %8.2f %12d   %s\n' "$name" "$m" "$(echo "scale=4; $m / $ours" | bc)" \
    "$(median "${cpu[$name]}")" "${times[$name]}"
done
echo "batch: quillora-cli -j 2 (2 files at once, each resize up to $(nproc) threads)"
echo "vips_thumbnail: vipsthumbnail, one file after another, VIPS_CONCURRENCY=2"
echo "loop: one quillora-cli per file (each resize up to $(nproc) threads)"
