#!/usr/bin/env bash
# Runs the outside protocol check (check.js) against the tamrin-dap given;
# ends with 77, which CTest takes as skipped, where Node or the check's
# packages (npm ci --prefix tests/dap/conformance) are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
adapter=${1:?usage: run.sh path/to/tamrin-dap}
if ! command -v node >/dev/null; then
  echo "skipped: node is not installed"
  exit 77
fi
for package in @vscode/debugadapter-testsupport ajv ajv-draft-04; do
  if [ ! -f "$here/node_modules/$package/package.json" ]; then
    echo "skipped: $package is not installed; run npm ci --prefix tests/dap/conformance"
    exit 77
  fi
done
exec node "$here/check.js" "$adapter" "${@:2}"
