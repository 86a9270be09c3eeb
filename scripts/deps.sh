#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the scripts need, when they are missing:
# every program they start is in one of these (scripts/fresh-machine.sh checks the list on a
# minimal Debian root, where nothing else is installed).
# clang builds the sanitizer half of the test command and the fuzz targets; libclang-rt holds its
# sanitizer and libFuzzer runtimes.
set -euo pipefail
packages=(cmake ninja-build g++ lld pkg-config googletest libgtest-dev libbenchmark-dev libsgutils2-dev
          nlohmann-json3-dev libfltk1.3-dev libpng-dev libcurl4-openssl-dev libcpp-httplib-dev
          xvfb xauth x11-apps x11-utils imagemagick fonts-dejavu-core fonts-liberation2 fonts-noto-cjk fio
          openbox xdotool trayer clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
