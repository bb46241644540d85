#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

packages=(
  g++ cmake make ninja-build pkg-config clang-format
  qt6-base-dev
  libjpeg62-turbo-dev libopenjp2-7-dev zlib1g-dev libpng-dev libgif-dev libtiff-dev
  libcairo2-dev libwebp-dev libheif-dev libjxl-dev liblcms2-dev
  webp libheif-examples
  googletest libgtest-dev libbenchmark-dev
  colord-data libgs-common
  desktop-file-utils appstream shared-mime-info
  parallel rsync python3
)
# Extra packages for a target, e.g. "fuzz" needs clang and its runtime.
case "${1:-}" in
  fuzz) packages+=(clang libclang-rt-14-dev) ;;
  gui) packages+=(xvfb xdotool imagemagick) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
