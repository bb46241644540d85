#!/usr/bin/env bash
# Starts the window on a virtual screen under openbox, as a desktop runs it,
# so that it can be tried by hand: driven with xdotool, looked at through
# screenshots. Installs what is missing (xvfb openbox xdotool imagemagick).
#
#   tools/try-window.sh start [PICTURE...]   screen :77, 1280x800, fresh settings
#   tools/try-window.sh shot FILE.png        the whole screen as a picture
#   tools/try-window.sh stop
#
# Between start and stop, run xdotool with DISPLAY=:77, for example
#   DISPLAY=:77 xdotool search --class quillora windowactivate --sync key ctrl+o
# BUILD=dir picks the build (default ./build); SCREEN=:N another screen.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
screen=${SCREEN:-:77}
state=/tmp/quillora-try${screen#:}

missing=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool import:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool##*:}")
done
if ((${#missing[@]})); then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  $sudo apt-get install -y "${missing[@]}"
fi

case ${1:-} in
start)
  shift
  mkdir -p "$state/config"
  Xvfb "$screen" -screen 0 1280x800x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/pids"
  for _ in $(seq 50); do
    DISPLAY=$screen xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
  done
  DISPLAY=$screen openbox >"$state/openbox.log" 2>&1 &
  echo $! >>"$state/pids"
  sleep 0.5
  # A settings folder of its own: the first start is as a new user sees it.
  DISPLAY=$screen XDG_CONFIG_HOME=$state/config "$build/bin/quillora" "$@" \
    >"$state/quillora.log" 2>&1 &
  echo $! >>"$state/pids"
  DISPLAY=$screen xdotool search --sync --class quillora >/dev/null
  echo "running on DISPLAY=$screen; messages in $state/quillora.log"
  ;;
shot)
  DISPLAY=$screen import -window root "${2:?name the picture file}"
  ;;
stop)
  [ -f "$state/pids" ] && xargs -r kill <"$state/pids" 2>/dev/null || true
  rm -rf "$state"
  ;;
*)
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
  ;;
esac
