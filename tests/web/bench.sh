#!/bin/sh
# SPDX-License-Identifier: MIT
# The class's figures (bench.mjs) for `make bench`, against the build's
# mokisaru-web and mokisaru; says why and passes where node, chromium or the
# server is missing.
#
#   tests/web/bench.sh BUILD
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
[ -x "$build/mokisaru-web" ] || { echo "web bench skipped: no $build/mokisaru-web"; exit 0; }
work=$build/tests/web/node
sh "$here/run.sh" --setup "$work" || { echo "web bench skipped (see above)"; exit 0; }
cd "$work"
MOKISARU_SOURCE="$here/../.." MOKISARU_WEB="$build/mokisaru-web" MOKISARU="$build/mokisaru" exec node bench.mjs
