#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tonsend through a real AT-SPI stack, as a screen reader reads it: Xvfb on
# a display of its own, a private session bus (dbus-run-session) with
# at-spi2-core's bus launcher on it, Qt's bridge always on, and
# .ci/atspi-check.py on Debian's python3-pyatspi reading the tree and one
# call on the modem simulator. Uses the tests step's build; starts nothing
# that outlives it.
#   .ci/atspi.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
for program in tonsend modemsim; do
    [ -x "$build/bin/$program" ] || { echo "atspi: $build/bin/$program is missing: run the tests step first" >&2; exit 1; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "atspi: $launcher is missing (at-spi2-core)" >&2; exit 1; }

# shellcheck source=.ci/lib/display.sh
. .ci/lib/display.sh
begin_display_run atspi
export HOME=$work

# A free display, told by Xvfb itself once it is ready.
start_server Xvfb "$work/xvfb.log" test -s "$work/display" -- \
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display"
export DISPLAY=":$(cat "$work/display")"

# The session bus goes with dbus-run-session; the launcher, and the
# accessibility bus it starts, are stopped by their PID.
dbus-run-session -- bash -c '
    set -euo pipefail
    "$1" --launch-immediately >"$3/launcher.log" 2>&1 &
    launcher=$!
    trap "kill $launcher 2>/dev/null || true; wait $launcher 2>/dev/null || true" EXIT
    /usr/bin/python3 "$2/.ci/atspi-check.py" "$4" "$3"
' atspi "$launcher" "$PWD" "$work" "$build"
