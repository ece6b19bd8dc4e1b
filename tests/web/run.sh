#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one browser test file (or, with --setup, installs the driver) in a
# folder of the build, where `npm ci` puts playwright-core from the lock:
# the source tree gets no node_modules. Exit status 77 (skipped) where node,
# npm or chromium is missing.
#
#   run.sh --setup WORK
#   run.sh WORK FILE.test.mjs MOKISARU_WEB MOKISARU
set -eu
here=$(cd "$(dirname "$0")" && pwd)
chromium=${CHROMIUM:-/usr/bin/chromium}
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (Debian: nodejs npm)"; exit 77; }
done
[ -x "$chromium" ] || { echo "skipped: no chromium at $chromium (Debian: chromium)"; exit 77; }

if [ "$1" = --setup ]; then
  work=$2
  mkdir -p "$work"
  if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$work/"
    (cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  fi
  cp "$here"/*.mjs "$work/"
  exit 0
fi

work=$1
export MOKISARU_WEB="$3" MOKISARU="$4" MOKISARU_SOURCE="$here/../.."
cd "$work"
exec node --test "$2"
