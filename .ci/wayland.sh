#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tonsend's windows on Wayland: Weston's headless backend on a socket of its
# own, and the test that asks every window, a message box included, to be
# maximised, full screen and normal again, as a compositor does, with Qt's
# Wayland plugin. A window that does not take the size the compositor gives
# ends the program; the test checks that each keeps running, its texts and
# content in place, and offers exactly its own title-bar buttons. Uses the
# tests step's build; stops Weston by its PID.
#   .ci/wayland.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
test=$build/tests/tst_compositor_requests
[ -x "$test" ] || { echo "wayland: $test is missing: run the tests step first" >&2; exit 1; }

# shellcheck source=.ci/lib/display.sh
. .ci/lib/display.sh
begin_display_run wayland
socket=kelvaro-ci-$$
start_server Weston "$work/weston.log" test -S "$XDG_RUNTIME_DIR/$socket" -- \
    weston --backend=headless-backend.so --use-pixman --socket="$socket" --idle-time=0 --width=1024 --height=768

status=0
WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland XDG_CONFIG_HOME=$work/config \
    XDG_DATA_HOME=$work/data "$test" -o "$work/result.txt,txt" || status=$?
cat "$work/result.txt" 2>/dev/null | grep -v '^QWARN.*qWaitForWindowActive\|^   Loc: .*qtestsystem' || true
[ "$status" -eq 0 ] || { echo "wayland: the test failed or died (status $status)" >&2; tail -5 "$work/weston.log" >&2; exit 1; }
# It ran on Wayland, and every request was made.
grep -q 'platform wayland' "$work/result.txt" || { echo "wayland: the test did not run on Wayland" >&2; exit 1; }
grep -Eq '^Totals: [1-9][0-9]* passed, 0 failed, 0 skipped' "$work/result.txt" || { echo "wayland: a test was skipped" >&2; exit 1; }
