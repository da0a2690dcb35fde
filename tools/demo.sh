#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts tonsend against the modem simulator, with a settings store of its
# own in demo/ (the user's own settings are left alone). COM1 is the
# simulator; the wait times are short. Each call the simulated message centre
# receives is printed here when the call ends, and a failed call's command
# and the simulated modem's answer to it.
#   tools/demo.sh [BUILD_DIR [MODEMSIM_ARGUMENTS...]]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
# Further arguments go to modemsim, e.g. --fault 'delay=8000:ATDT1112#;'.
shift || true
for program in tonsend modemsim; do
    if [ ! -x "$build/bin/$program" ]; then
        echo "build first: cmake -S . -B build -G Ninja && cmake --build build --target tonsend modemsim" >&2
        echo "($build/bin/$program does not exist)" >&2
        exit 1
    fi
done
build=$(cd "$build" && pwd)

demo=$root/demo
link=$demo/ttyKelvaro
mkdir -p "$demo/config" "$demo/data"

# One demo at a time: they share the settings, the simulator's link and its
# log. The lock goes with this script; the programs it starts do not hold it.
exec 9>"$demo/lock"
if ! flock -n 9; then
    echo "tools/demo.sh: another demo is running (its simulator is on $link)." >&2
    echo "Close that demo's tonsend window first." >&2
    exit 1
fi

# The simulator's mapping and the short waits, written again whenever the
# settings lack the mapping (a first run, or after setpurge).
conf=$demo/config/Pirouna.conf
mapped()
{
    [ -f "$conf" ] && awk -v want="COM1=$link" '
        /^\[.*\]$/ { section = $0; next }
        section == "[PortDevice]" && $0 == want { found = 1 }
        END { exit !found }' "$conf"
}
if ! mapped; then
    [ -f "$conf" ] && echo "tools/demo.sh: the demo's settings lack the simulator's port; putting it and the short waits back."
    {
        if [ -f "$conf" ]; then
            awk '/^\[.*\]$/ { skip = ($0 == "[PortDevice]" || $0 == "[PortNumber]" || $0 == "[WaitTime]") }
                 !skip' "$conf"
            echo
        fi
        cat <<CONF
[PortDevice]
COM1=$link

[PortNumber]
Value=1

[WaitTime]
Value1=2
Value2=1
Value3=1
Value4=1
Value5=1
CONF
    } > "$conf.new"
    mv "$conf.new" "$conf"
fi

log=$demo/modem.log
touch "$log"
# A call that fails: the command it failed at and what the simulated modem
# answered, read off the simulator's log when tonsend hangs up.
shown()
{
    local text=${1//<CR>/ }
    text=${text//<LF>/ }
    text=$(tr -s ' ' <<<"$text")
    text=${text# }
    echo "${text% }"
}
follow_failures()
{
    local stamp kind rest command="" reply="" answer
    while read -r stamp kind rest; do
        case "$kind $rest" in
        "-- device opened") command="" reply="" ;;
        "<- "*) command=$(shown "$rest") reply="" ;;
        "-> "*) reply+=$rest ;;
        "-- device closed:"*)
            answer=$(shown "$reply")
            if [ -n "$command" ] && [ "$answer" != OK ]; then
                [ -n "$answer" ] || answer=nothing
                [ ${#answer} -le 60 ] || answer="${answer:0:60}..."
                echo "call failed at $command: the simulated modem answered $answer"
            fi
            command=""
            ;;
        esac
    done
}
{ tail --pid=$$ -n0 -F "$log" 2>/dev/null | follow_failures; } 9>&- &

rm -f "$link"
"$build/bin/modemsim" --link "$link" --record "$demo/received.jsonl" --log "$log" "$@" 9>&- \
    > >(exec 9>&-
        read -r _device
        while IFS= read -r record; do
            echo "message centre received: $(sed -E 's/.*"destination":"([^"]*)".*"message":"([^"]*)".*"result":"([^"]*)".*/destination \1, message \2 (\3)/' <<<"$record")"
        done) &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT

for _ in $(seq 50); do
    [ -e "$link" ] && break
    sleep 0.1
done
[ -e "$link" ] || { echo "modemsim did not start" >&2; exit 1; }

echo "tonsend: settings in $conf, simulated modem on COM1 ($link)."
echo "Pick a centre, type a destination number and a message such as アイ１, press 送信 and then ダイアル開始."
XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" "$build/bin/tonsend" 9>&- &
app=$!
# A demo stopped from outside takes its window and simulator with it.
trap 'kill "$app" "$sim" 2>/dev/null || true' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
status=0
wait "$app" || status=$?

for sendlog in "$build/bin/DialData.log" "$demo/data/Pirouna/DialData.log"; do
    [ -f "$sendlog" ] && echo "send log: $sendlog (read it with: iconv -f CP932 -t UTF-8 '$sendlog')"
done
exit "$status"
