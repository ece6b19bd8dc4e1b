#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the program named by $MOKISARU inside GNU screen, with no screen
# configuration of the user's or the system's, so that only screen's own
# defaults apply.
exec env SCREENRC=/dev/null SYSSCREENRC=/dev/null screen -q "$MOKISARU"
