#!/usr/bin/env bash
# Fails when a C++ file is not formatted as .clang-format says. With a git
# revision, checks the files changed since it; without, every file (the tree
# is kept formatted, so that is the same as the changed ones).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.h')
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files checked"
