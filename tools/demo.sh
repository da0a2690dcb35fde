#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts tonsend against the modem simulator, with a settings store of its
# own in demo/ (the user's own settings are left alone). COM1 is the
# simulator; the wait times are short. Each call the simulated message centre
# receives is printed here when the call ends.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
# Further arguments go to modemsim, e.g. --fault 'delay=8000:ATDT1112#;'.
shift || true
demo=$root/demo
link=$demo/ttyKelvaro
mkdir -p "$demo/config" "$demo/data"

conf=$demo/config/Pirouna.conf
if [ ! -f "$conf" ]; then
    cat > "$conf" <<CONF
[PortDevice]
COM1=$link

[PortNumber]
Value=1

[DialKind]
Value=0
Name=一般電話回線（トーン）

[WaitTime]
Value1=2
Value2=1
Value3=1
Value4=1
Value5=1
CONF
fi

"$build/bin/modemsim" --link "$link" --record "$demo/received.jsonl" --log "$demo/modem.log" "$@" \
    > >(read -r _device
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
XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" "$build/bin/tonsend"
