#!/usr/bin/env bash
# Builds Tamrin and runs it on the demo database, which is made in the
# application data folder on the first run and reused after: the desktop
# program when there is a display, else the command-line debugger's demo.
# With a FILE, prints the tokens of that routine source instead.
#
#   scripts/run.sh [FILE]
#   xvfb-run -a scripts/run.sh     the desktop program on a virtual display
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh --no-server >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j "$(nproc)" --target tamrin-cli >&2
  exec build/src/cli/tamrin-cli tokens "$1"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  cmake --build build -j "$(nproc)" --target tamrin >&2
  exec build/src/gui/tamrin -demo
fi
cmake --build build -j "$(nproc)" --target tamrin-cli >&2
echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the desktop" \
  "program cannot open; running the command-line demo instead." \
  "For the window on a headless machine: xvfb-run -a scripts/run.sh" >&2
exec build/src/cli/tamrin-cli demo
