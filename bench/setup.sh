# The benchmark scripts' shared set-up; sourced by them, not run alone.
# Expects $root (the project folder).

# install_missing PACKAGE...: installs the Debian packages named (through
# sudo unless root); nothing when none are named.
install_missing() {
  [ $# -eq 0 ] && return 0
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

# build_targets BUILD_DIR TARGET...: configures an optimised build without
# tests in BUILD_DIR when it has none yet, then builds the targets.
build_targets() {
  local build=$1
  shift
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLORA_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" --target "$@" >/dev/null
}

# time_once NAME COMMAND...: runs the command once and appends its wall
# milliseconds to times[NAME] and its processor milliseconds (user + system,
# all threads) to cpu[NAME]; the caller declares `declare -A times cpu`.
time_once() {
  local name=$1 start end used
  shift
  start=$(date +%s%N)
  used=$( { /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null; } | tail -1)
  end=$(date +%s%N)
  times[$name]+="$(((end - start) / 1000000)) "
  cpu[$name]+="$(echo "$used" | awk '{printf "%d", ($1 + $2) * 1000}') "
}

# median "N N N ...": the middle one of the numbers.
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
