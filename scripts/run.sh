#!/usr/bin/env bash
# Builds Tamrin and runs it: debugs a procedure of the demo database, which
# is made in the application data folder on the first run and reused after.
# With a FILE, prints the tokens of that routine source instead.
#
#   scripts/run.sh [FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh --no-server >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tamrin-cli >&2
if [ $# -gt 0 ]; then
  exec build/src/cli/tamrin-cli tokens "$1"
fi
exec build/src/cli/tamrin-cli demo
