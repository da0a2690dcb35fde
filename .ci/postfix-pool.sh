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
# Debian's postfix is installed for the run when no mail transport agent is
# installed, and removed again afterwards with everything it brought; when
# another one is installed the test is skipped. Every instance is stopped
# and its folders removed at the end. Needs root, and the two ports free.
#
# Usage: .ci/postfix-pool.sh [BUILD_DIR]   (default: build)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
say() { printf 'postfix-pool: %s %s\n' "$(date +%T)" "$*"; }

skip() {
    say "skipped: $*"
    echo "postfix-pool: 0 passed, 0 failed, 2 skipped"
    exit 0
}

if [ "$(id -u)" -ne 0 ]; then
    skip "needs root (a pipe user, private Postfix instances)"
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
other_mta=$(dpkg-query -W -f='${Status}|${Package}|${Provides}\n' 2>/dev/null |
    awk -F'|' '$1 ~ /install ok installed/ && $3 ~ /mail-transport-agent/ && $2 != "postfix" { print $2 }')
if ! installed postfix && { [ -n "$other_mta" ] || [ -e /usr/sbin/sendmail ]; }; then
    skip "another mail transport agent is installed (${other_mta:-/usr/sbin/sendmail})"
fi
for port in 10031 10032; do
    if ss -Hltn "sport = :$port" | grep -q .; then
        say "port $port is in use; this test needs it"
        exit 1
    fi
done

pipe_user=kelvaro-ci-pool
if getent passwd "$pipe_user" >/dev/null; then
    say "user $pipe_user exists already; remove it or run on a clean machine"
    exit 1
fi

# Outside the clone, which may lie in a folder the postfix user cannot enter.
tmp=$(mktemp -d /tmp/kelvaro-pool.XXXXXX)
chmod 755 "$tmp"
home=$tmp/kelvaro
mkdir -p "$tmp/bin" "$home"
instances=(gw1 gw2 sender)
declare -A sims=()
installing=
policy_saved=
started=()
passed=

users_before=$(cut -d: -f1 /etc/passwd | sort)
groups_before=$(cut -d: -f1 /etc/group | sort)
installed_packages() { dpkg-query -W -f='${Status} ${Package}\n' | awk '/install ok installed/ { print $4 }' | sort; }
packages_before=$(installed_packages)

stop_simulator() { # NAME
    local pid=${sims[$1]:-}
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        sims[$1]=
    fi
}

cleanup() {
    set +e
    if [ -z "$passed" ]; then
        echo "postfix-pool: 0 passed, 1 failed"
        for instance in "${instances[@]}"; do
            say "the mail log of $instance:"
            tail -n 40 "$tmp/$instance/maillog" 2>/dev/null
        done
        say "the simulators' records:"
        wc -l "$tmp"/calls-*.jsonl 2>/dev/null
        say "the state of the first gateway's pool:"
        cat "$home/gw1/state/Pirouna/ModemPool.json" 2>/dev/null
    fi
    for instance in "${started[@]}"; do
        postfix -c "$tmp/$instance/etc" stop >/dev/null 2>&1
    done
    for name in "${!sims[@]}"; do
        stop_simulator "$name"
    done
    if [ -n "$installing" ]; then
        added=$(comm -13 <(echo "$packages_before") <(installed_packages) | tr '\n' ' ')
        if [ -n "$added" ]; then
            DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $added >/dev/null 2>&1 ||
                say "could not remove: $added"
        fi
    fi
    if [ -n "$policy_saved" ]; then
        mv -f "$policy_saved" /usr/sbin/policy-rc.d
    elif [ -e "$tmp/policy-rc.d.ours" ]; then
        rm -f /usr/sbin/policy-rc.d
    fi
    # Users and groups that appeared during the run: the pipe user, and
    # postfix's own when it was installed here.
    for user in $(comm -13 <(echo "$users_before") <(cut -d: -f1 /etc/passwd | sort)); do
        userdel "$user" 2>/dev/null
    done
    for group in $(comm -13 <(echo "$groups_before") <(cut -d: -f1 /etc/group | sort)); do
        groupdel "$group" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

# Install postfix without letting its package start or configure a system
# instance: no configuration, and a policy-rc.d that refuses every start.
if ! installed postfix; then
    say "installing Debian's postfix for this run"
    installing=yes
    if [ -e /usr/sbin/policy-rc.d ]; then
        policy_saved=$tmp/policy-rc.d.saved
        cp -p /usr/sbin/policy-rc.d "$policy_saved"
    fi
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    touch "$tmp/policy-rc.d.ours"
    echo 'postfix postfix/main_mailer_type select No configuration' | debconf-set-selections
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends postfix >"$tmp/apt.log" 2>&1 || {
        apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends postfix >"$tmp/apt.log" 2>&1
    } || { cat "$tmp/apt.log"; exit 1; }
fi

useradd --system --user-group --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$pipe_user"
install -m 755 "$build/bin/kelvaro-send" "$tmp/bin/kelvaro-send"
# The mail mode's module, at the same place relative to the program.
module=$(cd "$build" && find . -name kelvaro-mail-text.so -not -path '*/CMakeFiles/*' | head -n 1)
[ -n "$module" ] || { say "the mail module is not built in $build"; exit 1; }
install -D -m 644 "$build/$module" "$tmp/$module"

# A simulator runs as root; its pty is handed to the dialout group the way
# a serial device is, and a link stands for its stable name.
start_simulator() { # NAME
    local name=$1
    "$build/bin/modemsim" --link "$tmp/$name" --record "$tmp/calls-$name.jsonl" \
        --log "$tmp/$name.log" >"$tmp/$name.out" &
    sims[$name]=$!
    local device= tries=0
    while [ -z "$device" ] && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
        device=$(head -n 1 "$tmp/$name.out")
    done
    [ -n "$device" ] || { say "the simulator $name did not start"; exit 1; }
    chgrp dialout "$device"
    chmod 660 "$device"
}
for name in modem1 modem2 modem3; do
    start_simulator "$name"
done

# Runs kelvaro-send as the gateway's user with that gateway's store.
as_gateway() { # GATEWAY ARGUMENTS...
    local gateway=$1
    shift
    runuser -u "$pipe_user" -g dialout -- env XDG_CONFIG_HOME="$home/$gateway/config" \
        XDG_DATA_HOME="$home/$gateway/data" XDG_STATE_HOME="$home/$gateway/state" \
        "$tmp/bin/kelvaro-send" "$@"
}
mkdir -p "$home/gw1" "$home/gw2"
chown -R "$pipe_user:" "$home"
as_gateway gw1 --save --port COM1 --device "$tmp/modem1" --device "$tmp/modem2" --line-kind 0 \
    --waits 0,0,0,0,0 >/dev/null
as_gateway gw2 --save --port COM1 --device "$tmp/modem3" --line-kind 0 --waits 0,0,0,0,0 >/dev/null

# The parts every instance has; a gateway adds its listener and the pipe.
write_instance() { # NAME HOSTNAME
    local name=$1 hostname=$2 dir=$tmp/$1
    mkdir -p "$dir/etc" "$dir/spool" "$dir/data"
    cat >"$dir/etc/main.cf" <<EOF
compatibility_level = 3.6
queue_directory = $dir/spool
data_directory = $dir/data
mail_owner = postfix
setgid_group = postdrop
maillog_file = $dir/maillog
maillog_file_prefixes = $tmp
myhostname = $hostname
mydomain = test
myorigin = $hostname
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
alias_maps =
alias_database =
local_recipient_maps =
smtputf8_enable = no
default_transport = error:this test instance sends no other mail
local_transport = error:this test instance has no local delivery
# Tries only when the test flushes the queue.
minimal_backoff_time = 1h
maximal_backoff_time = 1h
queue_run_delay = 1h
smtp_connect_timeout = 5s
EOF
    cat >"$dir/etc/master.cf" <<EOF
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
flush     unix  n       -       n       1000?   0       flush
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
proxymap  unix  -       -       n       -       -       proxymap
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
smtp      unix  -       -       n       -       -       smtp
postlog   unix-dgram n  -       n       -       1       postlogd
EOF
}

write_gateway() { # NAME PORT
    local name=$1 port=$2 dir=$tmp/$1
    write_instance "$name" "$name.test"
    cat >>"$dir/etc/main.cf" <<EOF
relay_domains = pager.test
transport_maps = inline:{ pager.test=pager: }
pager_destination_recipient_limit = 1
EOF
    # The process limit (seventh column) is the number of the gateway's
    # modems: with one recipient a delivery Postfix counts concurrency per
    # recipient, so only this keeps calls from outnumbering the modems. A
    # call that finds every modem busy waits for one a while.
    local modems
    modems=$([ "$name" = gw1 ] && echo 2 || echo 1)
    cat >>"$dir/etc/master.cf" <<EOF
127.0.0.1:$port inet n  -       n       -       -       smtpd
pager     unix  -       n       n       -       $modems       pipe
  flags=X null_sender= user=$pipe_user:dialout
  argv=/usr/bin/env XDG_CONFIG_HOME=$home/$name/config XDG_DATA_HOME=$home/$name/data
  XDG_STATE_HOME=$home/$name/state
  $tmp/bin/kelvaro-send --mail --wait-port 30 --to \${user} --sender \${sender}
  --queue-id \${queue_id}
EOF
}

write_gateway gw1 10031
write_gateway gw2 10032
write_instance sender sender.test
cat >>"$tmp/sender/etc/main.cf" <<EOF
transport_maps = inline:{ pager.test=smtp:[127.0.0.1]:10031 }
smtp_fallback_relay = [127.0.0.1]:10032
EOF

start_instance() { # NAME
    postfix -c "$tmp/$1/etc" set-permissions
    postfix -c "$tmp/$1/etc" start >/dev/null 2>&1
    started+=("$1")
}
stop_instance() { # NAME
    postfix -c "$tmp/$1/etc" stop >/dev/null 2>&1
}
for instance in "${instances[@]}"; do
    start_instance "$instance"
done

# Polls COMMAND every 0.1 s until it succeeds, for at most SECONDS.
wait_for() { # SECONDS COMMAND...
    local tenths=$(($1 * 10))
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    say "timed out waiting for: $*"
    return 1
}
check() { # WHAT COMMAND...
    local what=$1
    shift
    "$@" || { say "check failed: $what"; exit 1; }
}
equal() { [ "$1" = "$2" ] || { say "expected $2, got $1"; return 1; }; }
listening() { ss -Hltn "sport = :$1" | grep -q .; }
mail_to() { # INSTANCE NUMBER SUBJECT
    printf 'From: ops@sender.test\nTo: %s@pager.test\nSubject: %s\n\nbody\n' "$2" "$3" |
        sendmail -C "$tmp/$1/etc" -f ops@sender.test "$2@pager.test"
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
logged() { grep -q -- "$2" "$tmp/$1/maillog"; }
queue_empty() { [ -z "$(postqueue -c "$tmp/$1/etc" -j)" ]; }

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
grep 'to=<0311110002@pager.test>' "$tmp/sender/maillog" | sed 's/^/    /'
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
kill -KILL "${sims[modem2]}"
# An unplugged modem takes its stable name along; the pseudo-terminal's
# number goes to the next one opened on the machine.
rm -f "$tmp/modem2"
wait "${sims[modem2]}" 2>/dev/null || true
sims[modem2]=
say "2: the second modem killed after $(total_paged) pages"
# A page deferred by the killed call waits for a flush.
all_paged() {
    local done=0
    for i in $(seq -w 1 $count); do
        [ "$(paged "03222200$i" modem1 modem2)" -ge 1 ] && done=$((done + 1))
    done
    [ "$done" -eq "$count" ] && return 0
    queue_empty gw1 || postqueue -c "$tmp/gw1/etc" -f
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

passed=yes
echo "postfix-pool: 2 passed, 0 failed"
