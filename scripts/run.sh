#!/usr/bin/env bash
# Builds Tamrin and runs it: prints the tokens of the sample routines.
#
#   scripts/run.sh [FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh --no-server >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tamrin-cli >&2
exec build/src/cli/tamrin-cli tokens "${1:-samples/order_routines.sql}"
