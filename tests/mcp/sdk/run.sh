#!/usr/bin/env bash
# Runs the check of tamrin-mcp with the official client library (check.mjs);
# ends with 77, which CTest takes as skipped, where Node or the library
# (npm ci --prefix tests/mcp/sdk) is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
server=${1:?usage: run.sh path/to/tamrin-mcp path/to/tamrin-cli}
cli=${2:?usage: run.sh path/to/tamrin-mcp path/to/tamrin-cli}
if ! command -v node >/dev/null; then
  echo "skipped: node is not installed"
  exit 77
fi
if [ ! -f "$here/node_modules/@modelcontextprotocol/sdk/package.json" ]; then
  echo "skipped: the client library is not installed; run npm ci --prefix tests/mcp/sdk"
  exit 77
fi
exec node "$here/check.mjs" "$server" "$cli"
