# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# What the display tests share: a work folder with a runtime folder of its
# own, and a display server started in the background, waited for until it
# is ready, and stopped by its PID when the script ends, with the folder.
# Sourced after `set -euo pipefail`:
#
#   begin_display_run NAME                the name errors start with; $work and XDG_RUNTIME_DIR
#   start_server WHAT LOG READY... -- COMMAND...
#                                         COMMAND in the background, its output in LOG, until
#                                         the command READY succeeds (10 s at the most)

display_name=
work=
servers=()

begin_display_run() { # NAME
    display_name=$1
    work=$(mktemp -d)
    trap end_display_run EXIT
    mkdir -m 700 "$work/run"
    export XDG_RUNTIME_DIR=$work/run
}

start_server() { # WHAT LOG READY... -- COMMAND...
    local what=$1 log=$2 ready=()
    shift 2
    while [ "$1" != -- ]; do
        ready+=("$1")
        shift
    done
    shift
    "$@" >"$log" 2>&1 &
    local pid=$!
    servers+=("$pid")
    for _ in $(seq 100); do
        "${ready[@]}" && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
        sleep 0.1
    done
    echo "$display_name: $what did not start" >&2
    exit 1
}

end_display_run() {
    local pid
    for pid in ${servers[@]+"${servers[@]}"}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
