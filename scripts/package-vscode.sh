#!/usr/bin/env bash
# Packages the VS Code extension of tamrin-dap (editors/vscode) as
# build/tamrin-debug-<version>.vsix. Its packaging tool, vsce, comes from npm
# into build/vsce on the first run (that version runs on Node 20 and later).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
extension=$root/editors/vscode
tools=$root/build/vsce
vsce=$tools/node_modules/.bin/vsce
if ! command -v npm >/dev/null; then
  echo "package-vscode: npm is not installed" >&2
  exit 1
fi
if [ ! -x "$vsce" ]; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-audit --no-fund --no-save @vscode/vsce@3.9.2
fi
name=$(node -p "require('$extension/package.json').name")
version=$(node -p "require('$extension/package.json').version")
out=$root/build/$name-$version.vsix
# The project has chosen no licence yet; the extension has no dependencies
# and no repository address to name.
cd "$extension"
"$vsce" package --no-dependencies --skip-license --allow-missing-repository --out "$out"
echo "$out"
