#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Several modems and several gateways through a real Postfix, on loopback.
# Two private gateway instances take mail for pager.test over SMTP on
# 127.0.0.1:10031 and 127.0.0.1:10032 and hand it to kelvaro-send through a
# pipe transport; the first pages on a pool of two modem simulators, the
# second on one of its own. A third, sending instance relays pager.test to
# the first gateway, with the second as smtp_fallback_relay.
#
# 1. A page through the first gateway; then, with it stopped, one that
#    arrives through the second, once.
# 2. The load run: 50 mails queued at once on the first gateway (its pipe's
#    process limit is the pool's two modems); halfway one modem is killed
#    in the middle of a call. Every page arrives exactly once (the
#    simulators' records), none is lost, and the dead modem rests.
#
# Debian's postfix is installed for the run when missing, and exactly what
# this run installed is purged again at the end (.ci/lib/postfix.sh); when
# another mail transport agent is installed the test is skipped. Every
# instance is stopped and its folders removed at the end. Needs root, and
# the two ports free.
#
# Usage: .ci/postfix-pool.sh [BUILD_DIR]   (default: build)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/lib/postfix.sh"
mail_test postfix-pool 2
need_mail_machine "a pipe user, private Postfix instances"
need_free_ports 10031 10032
begin_run kelvaro-ci-pool "$(cd "${1:-build}" && pwd)"

instances=(gw1 gw2 sender)
report_failure() {
    for instance in "${instances[@]}"; do
        say "the mail log of $instance:"
        tail -n 40 "$(maillog_of "$instance")" 2>/dev/null
    done
    say "the simulators' records:"
    wc -l "$tmp"/calls-*.jsonl 2>/dev/null
    say "the state of the first gateway's pool:"
    cat "$(store_of gw1)/state/Pirouna/ModemPool.json" 2>/dev/null
}

install_for_run postfix
make_pipe_user
for name in modem1 modem2 modem3; do
    start_simulator "$name" "$tmp/calls-$name.jsonl"
done
save_gateway gw1 --port COM1 --device "$tmp/modem1" --device "$tmp/modem2" --line-kind 0 --waits 0,0,0,0,0
save_gateway gw2 --port COM1 --device "$tmp/modem3" --line-kind 0 --waits 0,0,0,0,0

# A gateway's pipe has a process limit of its number of modems; a call
# that finds every modem busy waits for one a while.
make_instance gw1 gw1.test 10031
add_pager_transport gw1 gw1 2 --wait-port 30
make_instance gw2 gw2.test 10032
add_pager_transport gw2 gw2 1 --wait-port 30
for gateway in gw1 gw2; do
    cat >>"$(config_of $gateway)/main.cf" <<EOF
relay_domains = pager.test
transport_maps = inline:{ pager.test=pager: }
EOF
done
make_instance sender sender.test
cat >>"$(config_of sender)/main.cf" <<EOF
transport_maps = inline:{ pager.test=smtp:[127.0.0.1]:10031 }
smtp_fallback_relay = [127.0.0.1]:10032
EOF
for instance in "${instances[@]}"; do
    start_instance "$instance"
done

listening() { ss -Hltn "sport = :$1" | grep -q .; }
mail_to() { # INSTANCE NUMBER SUBJECT
    printf 'From: ops@sender.test\nTo: %s@pager.test\nSubject: %s\n\nbody\n' "$2" "$3" |
        sendmail -C "$(config_of "$1")" -f ops@sender.test "$2@pager.test"
}
# Complete calls that paged NUMBER, in the records of the simulators named.
paged() { # NUMBER SIMULATOR...
    local number=$1
    shift
    local files=()
    for name in "$@"; do
        [ -f "$tmp/calls-$name.jsonl" ] && files+=("$tmp/calls-$name.jsonl")
    done
    [ ${#files[@]} -gt 0 ] || { echo 0; return; }
    cat "${files[@]}" | grep -F "\"destination\":\"$number\"" | grep -c -F '"result":"complete"' || true
}
has_paged() { [ "$(paged "$@")" -ge 1 ]; }
logged() { grep -q -- "$2" "$(maillog_of "$1")"; }
queue_empty() { [ -z "$(postqueue -c "$(config_of "$1")" -j)" ]; }

check "the gateways listen" wait_for 10 listening 10031
check "the gateways listen" wait_for 10 listening 10032

# 1. Through the first gateway; then with it stopped, through the second.
say "1: a page through the sending instance and the first gateway"
mail_to sender 0311110001 'VIA GW1'
check "it paged on the first gateway's pool" wait_for 30 has_paged 0311110001 modem1 modem2
check "the sender relayed to the first" wait_for 10 logged sender 'to=<0311110001@pager.test>, relay=127.0.0.1\[127.0.0.1\]:10031.*status=sent'
say "1: the first gateway stopped"
stop_instance gw1
check "the first gateway is down" wait_for 10 bash -c "! ss -Hltn 'sport = :10031' | grep -q ."
mail_to sender 0311110002 'VIA GW2'
check "it paged on the second gateway's modem" wait_for 30 has_paged 0311110002 modem3
check "the sender fell back to the second" wait_for 10 logged sender 'to=<0311110002@pager.test>, relay=127.0.0.1\[127.0.0.1\]:10032.*status=sent'
grep 'to=<0311110002@pager.test>' "$(maillog_of sender)" | sed 's/^/    /'
check "the second gateway delivered it" wait_for 10 logged gw2 'to=<0311110002@pager.test>.*status=sent'
check "the sender's queue is empty" queue_empty sender
check "paged once" equal "$(paged 0311110002 modem1 modem2 modem3)" 1
check "the first page, once" equal "$(paged 0311110001 modem1 modem2 modem3)" 1
start_instance gw1
check "the first gateway listens again" wait_for 10 listening 10031

# 2. The load run on the first gateway's pool of two modems.
count=50
say "2: $count mails queued at once for the pool of two modems"
load_start=$(date +%s.%N)
for i in $(seq -w 1 $count); do
    mail_to gw1 "03222200$i" "LOAD $i"
done
total_paged() { cat "$tmp"/calls-modem1.jsonl "$tmp"/calls-modem2.jsonl 2>/dev/null | grep -c -F '"destination":"0322220' || true; }
at_least_paged() { [ "$(total_paged)" -ge "$1" ]; }
check "half of them paged" wait_for 120 at_least_paged $((count / 2))
# The second modem goes in the middle of a call: it has answered the
# modem test, and the centre is dialled only after the settle wait.
in_call() { [ "$(grep ' <- ' "$tmp/modem2.log" | tail -n 1 | sed 's/.* <- //')" = 'AT<CR>' ]; }
check "the second modem in a call" wait_for 60 in_call
stop_process modem2 KILL
# An unplugged modem takes its stable name along; the pseudo-terminal's
# number goes to the next one opened on the machine.
rm -f "$tmp/modem2"
say "2: the second modem killed after $(total_paged) pages"
# A page deferred by the killed call waits for a flush.
all_paged() {
    local done=0
    for i in $(seq -w 1 $count); do
        [ "$(paged "03222200$i" modem1 modem2)" -ge 1 ] && done=$((done + 1))
    done
    [ "$done" -eq "$count" ] && return 0
    queue_empty gw1 || postqueue -c "$(config_of gw1)" -f
    return 1
}
check "every page arrived" wait_for 240 all_paged
check "the queue is empty" wait_for 20 queue_empty gw1
load_end=$(date +%s.%N)
for i in $(seq -w 1 $count); do
    check "page $i once" equal "$(paged "03222200$i" modem1 modem2)" 1
done
check "nothing of the load on the second gateway" equal "$(grep -c -F '0322220' "$tmp/calls-modem3.jsonl" || true)" 0
status=$(as_gateway gw1 --status)
echo "$status" | sed 's/^/    /'
check "the dead modem rests" grep -q "^$tmp/modem2: missing; resting until .* (gone during the call" <<<"$status"
say "2: $count pages in $(awk -v s="$load_start" -v e="$load_end" 'BEGIN { printf "%.1f", e - s }') s, each once: modem1 $(grep -c -F '"destination":"0322220' "$tmp/calls-modem1.jsonl") and modem2 $(grep -c -F '"destination":"0322220' "$tmp/calls-modem2.jsonl" || true)"

passed
