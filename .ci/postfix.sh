#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Mail to pager through a real Postfix. A private Postfix instance (its own
# configuration and queue in a temporary folder, no SMTP listener, nothing
# under /etc/postfix) delivers mail for pager.test through a pipe transport
# to kelvaro-send, which calls the modem simulator; bounces for sender.test
# land in a file. Checks delivery, a deferral on NO CARRIER and its retry,
# and the bounces of an unsendable mail and of an unknown sender.
#
# Debian's postfix is installed for the run when no mail transport agent is
# installed, and removed again afterwards with everything it brought; when
# another one is installed the test is skipped. Needs root.
#
# Usage: .ci/postfix.sh [BUILD_DIR]   (default: build)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
say() { printf 'postfix: %s %s\n' "$(date +%T)" "$*"; }

skip() {
    say "skipped: $*"
    echo "postfix: 0 passed, 0 failed, 4 skipped"
    exit 0
}

if [ "$(id -u)" -ne 0 ]; then
    skip "needs root (a pipe user, a private Postfix instance)"
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
other_mta=$(dpkg-query -W -f='${Status}|${Package}|${Provides}\n' 2>/dev/null |
    awk -F'|' '$1 ~ /install ok installed/ && $3 ~ /mail-transport-agent/ && $2 != "postfix" { print $2 }')
if ! installed postfix && { [ -n "$other_mta" ] || [ -e /usr/sbin/sendmail ]; }; then
    skip "another mail transport agent is installed (${other_mta:-/usr/sbin/sendmail})"
fi

pipe_user=kelvaro-ci-pager
if getent passwd "$pipe_user" >/dev/null; then
    say "user $pipe_user exists already; remove it or run on a clean machine"
    exit 1
fi

tmp=$(mktemp -d /tmp/kelvaro-postfix.XXXXXX)
chmod 755 "$tmp"
cfg=$tmp/etc
spool=$tmp/spool
home=$tmp/kelvaro
mkdir -p "$cfg" "$spool" "$tmp/bin" "$home/config" "$home/data" "$tmp/bounces"
maillog=$tmp/maillog
records=$tmp/calls.jsonl
sim_pid=
installing=
policy_saved=
started=
passed=

users_before=$(cut -d: -f1 /etc/passwd | sort)
groups_before=$(cut -d: -f1 /etc/group | sort)
installed_packages() { dpkg-query -W -f='${Status} ${Package}\n' | awk '/install ok installed/ { print $4 }' | sort; }
packages_before=$(installed_packages)

stop_simulator() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=
    fi
}

cleanup() {
    set +e
    if [ -z "$passed" ]; then
        echo "postfix: 0 passed, 1 failed"
        say "the mail log ($maillog):"
        cat "$maillog" 2>/dev/null
        say "the simulator's records:"
        cat "$tmp"/calls*.jsonl 2>/dev/null
        say "the simulator's log:"
        tail -n 60 "$tmp/modem.log" 2>/dev/null
    fi
    [ -n "$started" ] && postfix -c "$cfg" stop >/dev/null 2>&1
    stop_simulator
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
    say "installed: $(comm -13 <(echo "$packages_before") <(installed_packages) | tr '\n' ' ')"
fi

useradd --system --user-group --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$pipe_user"
install -m 755 "$build/bin/kelvaro-send" "$tmp/bin/kelvaro-send"
# The mail mode's module goes where the program looks for it: at the same
# place relative to its folder as in the build tree.
module=$(cd "$build" && find . -name kelvaro-mail-text.so -not -path '*/CMakeFiles/*' | head -n 1)
[ -n "$module" ] || { say "the mail module is not built in $build"; exit 1; }
install -D -m 644 "$build/$module" "$tmp/$module"
chown -R "$pipe_user:" "$home"
echo 'ops@sender.test' >"$home/senders"

# The simulator runs as root; its pty is handed to the dialout group the way
# a serial device is, so the pipe user reaches it only through the group
# that the master.cf entry names.
start_simulator() { # RECORD_FILE [modemsim options...]
    local record=$1
    shift
    coproc SIM { exec "$build/bin/modemsim" --link "$tmp/modem" --record "$record" --log "$tmp/modem.log" "$@"; }
    sim_pid=$SIM_PID
    local device
    read -r -t 10 device <&"${SIM[0]}"
    chgrp dialout "$device"
    chmod 660 "$device"
}

start_simulator "$records"
# The gateway's settings store, prepared as its administrator would.
runuser -u "$pipe_user" -- env XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    "$tmp/bin/kelvaro-send" --save --port COM1 --device "$tmp/modem" --line-kind 0 --waits 0,0,0,0,0 >/dev/null

cat >"$cfg/main.cf" <<EOF
compatibility_level = 3.6
queue_directory = $spool
data_directory = $tmp/data
mail_owner = postfix
setgid_group = postdrop
maillog_file = $maillog
maillog_file_prefixes = $tmp
myhostname = gateway.test
mydomain = test
myorigin = gateway.test
mydestination =
inet_interfaces = loopback-only
inet_protocols = ipv4
alias_maps =
alias_database =
smtputf8_enable = no
transport_maps = inline:{ pager.test=pager:, sender.test=bounces: }
default_transport = error:this test instance sends no mail out
local_transport = error:this test instance has no local delivery
pager_destination_concurrency_limit = 1
pager_destination_recipient_limit = 1
# One try now and one when the test flushes the queue: no retry of its own.
minimal_backoff_time = 1h
maximal_backoff_time = 1h
queue_run_delay = 1h
EOF

cat >"$cfg/master.cf" <<EOF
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
postlog   unix-dgram n  -       n       -       1       postlogd
pager     unix  -       n       n       -       -       pipe
  flags=X null_sender= user=$pipe_user:dialout
  argv=/usr/bin/env XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
  $tmp/bin/kelvaro-send --mail --to \${user} --sender \${sender} --queue-id \${queue_id}
  --allow $home/senders
bounces   unix  -       n       n       -       -       pipe
  flags= user=$pipe_user argv=/bin/sh -c { cat > $tmp/bounces/\$\$\$\$ }
EOF
chown "$pipe_user:" "$tmp/bounces"

postfix -c "$cfg" set-permissions
postfix -c "$cfg" start >/dev/null 2>&1
started=yes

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

mail_to_pager() { # SENDER SUBJECT
    printf 'From: %s\nTo: 0312345678@pager.test\nSubject: %s\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n\nbody\n' \
        "$1" "$2" | sendmail -C "$cfg" -f "$1" 0312345678@pager.test
}
# The queue id of the newest mail the pickup service took in.
newest_queue_id() { sed -n 's/.*postfix\/pickup\[[0-9]*\]: \([0-9A-Za-z]*\): .*/\1/p' "$maillog" | tail -n 1; }
logged() { grep -q -- "$1" "$maillog"; }
lines_in() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
has_lines() { [ "$(lines_in "$1")" -ge "$2" ]; }
bounces() { find "$tmp/bounces" -type f | wc -l; }
has_bounces() { [ "$(bounces)" -ge "$1" ]; }
# Call records of RECORD_FILE that keyed MESSAGE completely.
complete_calls() { grep -F "\"message\":\"$2\"" "$1" | grep -c -F '"result":"complete"' || true; }
equal() { [ "$1" = "$2" ] || { say "expected $2, got $1"; return 1; }; }
deferred() { postqueue -c "$cfg" -j | grep "\"queue_id\": *\"$1\"" | grep -q '"queue_name": *"deferred"'; }

# 1. A page through the queue, decoded by the simulator.
say "1: mail to 0312345678@pager.test"
start=$(date +%s.%N)
mail_to_pager ops@sender.test 'Web01 down'
wait_for 60 has_lines "$records" 1
end=$(date +%s.%N)
check "the call reached 0312345678" grep -q '"destination":"0312345678"' "$records"
check "the message was keyed once" equal "$(complete_calls "$records" 'ＷＥＢ０１　ＤＯＷＮ')" 1
first_id=$(newest_queue_id)
check "Postfix logged the delivery" wait_for 10 logged "$first_id: to=<0312345678@pager.test>.*status=sent"
grep "$first_id: to=<0312345678@pager.test>.*status=sent" "$maillog" | sed 's/^/    /'
say "1: paged in $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }') s from sendmail to the simulator's record"

# 2. NO CARRIER on the first call: deferred, then delivered once on a flush.
stop_simulator
records2=$tmp/calls-2.jsonl
start_simulator "$records2" --fault 'no-carrier@1:ATDT0312345678*'
say "2: NO CARRIER on the destination step"
mail_to_pager ops@sender.test 'DB2 halt'
wait_for 30 has_lines "$records2" 1
second_id=$(newest_queue_id)
check "Postfix deferred the mail" wait_for 10 logged "$second_id: to=<0312345678@pager.test>.*status=deferred"
check "the mail waits in the deferred queue" deferred "$second_id"
check "nothing keyed on the failed call" equal "$(complete_calls "$records2" 'ＤＢ２　ＨＡＬＴ')" 0
say "2: deferred; Postfix logged:"
grep "$second_id: to=<0312345678@pager.test>.*status=deferred" "$maillog" | sed 's/^/    /'
say "2: flushing the queue"
postqueue -c "$cfg" -f
check "the flush delivered it" wait_for 60 logged "$second_id: to=<0312345678@pager.test>.*status=sent"
check "two calls in all" equal "$(lines_in "$records2")" 2
check "keyed once" equal "$(complete_calls "$records2" 'ＤＢ２　ＨＡＬＴ')" 1
check "the queue is empty" equal "$(postqueue -c "$cfg" -j)" ""

# 3. A mail that cannot become a page, and one from a sender not allowed:
# both bounce, and neither dials.
calls_so_far=$(lines_in "$records2")
say "3: unsendable mail"
mail_to_pager ops@sender.test '停止'
check "it bounced" wait_for 30 has_bounces 1
bounce=$(find "$tmp/bounces" -type f)
say "3: the bounce:"
sed 's/^/    /' "$bounce"
check "a permanent failure" grep -q '^Status: 5\.' "$bounce"
say "4: mail from a sender not allowed"
mail_to_pager mallory@sender.test 'Hello'
check "it bounced" wait_for 30 has_bounces 2
check "the bounce went to mallory" grep -q -l '^To: mallory@sender.test' $(find "$tmp/bounces" -type f ! -path "$bounce")
check "neither dialled" equal "$(lines_in "$records2")" "$calls_so_far"

passed=yes
echo "postfix: 4 passed, 0 failed"
