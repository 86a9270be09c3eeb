#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the scripts need, when they are missing:
# every program they start is in one of these (scripts/fresh-machine.sh checks the list on a
# minimal root of each Debian release the commands are checked on, where nothing else is
# installed). No name carries a release's version of a tool: clang and libclang-rt-dev (its
# sanitizer and libFuzzer runtimes, which build the sanitizer half of the test command and the
# fuzz targets) and lld follow the release's default clang.
#
#   ./scripts/deps.sh [--build] [PACKAGE...]
#
# A script that starts a program no test starts names its package: command 1 and the tour
# imagemagick (their pictures), the speed figures fio (with its 25 libraries, storage clients
# among them). The test command installs only what the build and the tests need. --build installs
# only what the normal build needs (g++ and the libraries), so that the test command can build
# while the rest comes in.
set -euo pipefail
build_only=0
if [ "${1:-}" = --build ]; then
  build_only=1
  shift
fi
packages=(cmake ninja-build g++ lld pkg-config googletest libgtest-dev libbenchmark-dev libsgutils2-dev
          nlohmann-json3-dev libfltk1.3-dev libpng-dev libcurl4-openssl-dev libcpp-httplib-dev)
# What the releases offer under different names, each as its names in order of preference: the
# first name the release offers is installed, and one installed already meets the need.
# Liberation's version 2 fonts: fonts-liberation2 up to Debian 12 (where fonts-liberation is the
# old version 1), a transitional name for fonts-liberation from Debian 13 on.
choices=()
if ((!build_only)); then
  packages+=(xvfb xauth x11-apps x11-utils fonts-dejavu-core fonts-noto-cjk openbox xdotool trayer
             clang libclang-rt-dev "$@")
  choices=("fonts-liberation2 fonts-liberation")
fi

# What is installed, asked of dpkg once for every name (a question per name took seconds, at each
# start of either command).
declare -A have
while IFS=$'\t' read -r name status; do
  [[ $status == "install ok installed" ]] && have[$name]=1
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" ${choices[*]} 2>/dev/null || true)
installed() { [[ -n ${have[$1]:-} ]]; }
offered() { [[ $(apt-cache policy "$1" 2>/dev/null) =~ Candidate:\ [^\(] ]]; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
unmet=()
for names in "${choices[@]}"; do
  met=0
  for name in $names; do
    if installed "$name"; then met=1; break; fi
  done
  ((met)) || unmet+=("$names")
done
if ((${#missing[@]} + ${#unmet[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  for names in "${unmet[@]}"; do
    picked=""
    for name in $names; do
      if offered "$name"; then picked=$name; break; fi
    done
    if [ -z "$picked" ]; then
      echo "$0: this release offers none of: $names" >&2
      exit 1
    fi
    missing+=("$picked")
  done
  echo "Installing: ${missing[*]}"
  # dpkg unpacks without syncing each file to disk (as container images of Debian do): on a fresh
  # machine, where about 340 packages come in, the install takes a third less time. Only the files
  # of this install are at stake, and only if the machine stops within seconds of it.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
fi
