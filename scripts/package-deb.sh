#!/usr/bin/env bash
# Builds the Debian package of Tamrin: a Release build in build-deb/ (without
# the tests and benchmarks), then cpack. The package is left in build-deb/:
#
#   scripts/package-deb.sh
#   sudo apt install ./build-deb/tamrin_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh --no-server >&2
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMRIN_TESTS=OFF -DTAMRIN_BENCH=OFF >/dev/null
cmake --build build-deb -j "$(nproc)"
rm -f build-deb/tamrin_*.deb
(cd build-deb && cpack -G DEB)
ls build-deb/tamrin_*.deb
