#!/usr/bin/env bash
# The toolbox tour: builds Orventa and the tour program (unittests/toolbox/tour/), then walks the
# real program through every tab, a diagnostic scan, a secure format, an update against a loopback
# server, SIGN IN, the tray and a second start, on the embedded default machine and on machines with
# a brand drive behind each route. Pictures of every step go to screenshots/tour/<machine>/.
# Without a display a virtual one (Xvfb) is started. The program runs on a clock 20 times faster than
# the host's, as in the end-to-end tests: the tour takes about two minutes. Arguments go to the tour
# program (--gtest_filter=Tour.EmbeddedDefault walks the default machine alone).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh imagemagick
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target toolbox_tour
export QUILLBOX_TOUR_DIR="$PWD/screenshots/tour"
export QUILLBOX_SOURCE_DIR="$PWD"
rm -rf "$QUILLBOX_TOUR_DIR"
mkdir -p "$QUILLBOX_TOUR_DIR"
status=0
./build/unittests/toolbox_tour "$@" || status=$?
echo "Pictures: $QUILLBOX_TOUR_DIR"
exit $status
