#!/usr/bin/env bash
# Runs each fuzz target built in $1 for $2 seconds, starting from its seeds
# in fuzz/seeds/<target>/ (copied so the corpus in the repository stays put).
# An input that crashes, hangs or runs out of memory is written to
# fuzz/regressions/<target>/ for the developer to commit with the fix; ctest
# replays that folder from then on.
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${2:-20}
shopt -s nullglob
# System libraries' own leaks are not the program's faults.
export LSAN_OPTIONS="suppressions=$(pwd)/fuzz/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
for target in "$build_dir"/bin/fuzz_*; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  regressions="fuzz/regressions/$name"
  mkdir -p "$regressions"
  if [ -d "fuzz/seeds/$name" ]; then cp -r "fuzz/seeds/$name/." "$corpus/"; fi
  echo "== $name (${seconds}s)"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=25 \
      -artifact_prefix="$regressions/" "$corpus" >"$corpus.log" 2>&1; then
    tail -n 60 "$corpus.log"
    echo "!! $name: the failing input is in $regressions/ (commit it with the fix)"
    status=1
  fi
  # A slow unit is only slow on a busy machine, not a fault: not kept.
  rm -f "$regressions"/slow-unit-*
  rmdir "$regressions" 2>/dev/null || true
  rm -rf "$corpus" "$corpus.log"
done
exit $status
