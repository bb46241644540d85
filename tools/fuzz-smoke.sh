#!/usr/bin/env bash
# Runs each fuzz target built in $1 for $2 seconds, starting from its seeds
# in fuzz/seeds/<target>/ (copied so the corpus in the repository stays put).
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${2:-20}
shopt -s nullglob
status=0
for target in "$build_dir"/bin/fuzz_*; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  if [ -d "fuzz/seeds/$name" ]; then cp -r "fuzz/seeds/$name/." "$corpus/"; fi
  echo "== $name (${seconds}s)"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=25 "$corpus" >"$corpus.log" 2>&1; then
    tail -n 60 "$corpus.log"
    status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
