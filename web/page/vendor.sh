#!/bin/sh
# SPDX-License-Identifier: MIT
# Copies the terminal the page runs in from an `npm ci` of package-lock.json
# (which checks each package against the lock's integrity hash) into vendor/,
# so that building and serving the page need neither npm nor the network.
# With --check it only compares vendor/ with what the lock gives, and fails
# on any difference.
#
#   web/page/vendor.sh [--check]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$here/package.json" "$here/package-lock.json" "$work/"
(cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)

# vendor/ name, then its source inside node_modules.
files="xterm.mjs @xterm/xterm/lib/xterm.mjs
xterm.css @xterm/xterm/css/xterm.css
xterm.LICENSE @xterm/xterm/LICENSE
addon-webgl.mjs @xterm/addon-webgl/lib/addon-webgl.mjs
addon-webgl.LICENSE @xterm/addon-webgl/LICENSE"

status=0
echo "$files" | while read -r name source; do
  if [ "${1:-}" = --check ]; then
    cmp -s "$work/node_modules/$source" "$here/vendor/$name" || {
      echo "vendor/$name differs from $source in the lock" >&2
      exit 1
    }
  else
    mkdir -p "$here/vendor"
    cp "$work/node_modules/$source" "$here/vendor/$name"
  fi
done || status=1
exit $status
