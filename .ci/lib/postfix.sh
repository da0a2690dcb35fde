# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# What the mail tests share: private Postfix instances that hand mail for
# pager.test to kelvaro-send, modem simulators, and a cleanup that leaves
# the machine as it was. An instance has its configuration, queue and log
# in the run's folder under /tmp, outside the clone (which may lie in a
# folder the postfix user cannot enter), and nothing under /etc/postfix;
# it is started and stopped by its own `postfix -c`. Sourced after
# `set -euo pipefail`; a script calls, in this order:
#
#   mail_test NAME CHECKS         the name its lines start with, the checks a skip counts
#   need_mail_machine WHY         skips unless root and no other mail transport agent
#   need_free_ports PORT...       fails when one is in use
#   begin_run PIPE_USER BUILD     the run's folder ($tmp) and the cleanup on exit
#   install_for_run PACKAGE...    Debian's packages, when missing, until the end of the run
#   make_pipe_user                the user the pipe transports run as, and kelvaro-send
#
# then makes its instances and gateways, and ends with `passed`. A
# report_failure function, when it defines one, tells what a failed run saw.

# shellcheck source-path=SCRIPTDIR
. "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

mail_name=mail
mail_checks=0
tmp=
pipe_user=
pipe_user_made=
build=
gateway_program=
started=()
declare -A processes=()
mail_passed=

mail_test() { # NAME CHECKS
    mail_name=$1
    mail_checks=$2
}
say() { printf '%s: %s %s\n' "$mail_name" "$(date +%T)" "$*"; }
skip() {
    say "skipped: $*"
    echo "$mail_name: 0 passed, 0 failed, $mail_checks skipped"
    exit 0
}

# Another mail transport agent than Postfix, when one is installed.
other_mta() {
    packages_installed postfix && return 1
    local other
    other=$(dpkg-query -W -f='${Status}|${Package}|${Provides}\n' 2>/dev/null |
        awk -F'|' '$1 ~ /install ok installed/ && $3 ~ /mail-transport-agent/ && $2 != "postfix" { print $2 }')
    [ -n "$other" ] || [ -e /usr/sbin/sendmail ] || return 1
    echo "${other:-/usr/sbin/sendmail}"
}

need_mail_machine() { # WHY_ROOT
    [ "$(id -u)" -eq 0 ] || skip "needs root ($1)"
    local other
    if other=$(other_mta); then
        skip "another mail transport agent is installed ($other)"
    fi
}

need_free_ports() { # PORT...
    local port
    for port; do
        if [ -n "$(ss -Htln "sport = :$port")" ]; then
            say "port $port is in use; this test needs it"
            exit 1
        fi
    done
}

begin_run() { # PIPE_USER BUILD
    pipe_user=$1
    build=$2
    if getent passwd "$pipe_user" >/dev/null; then
        say "user $pipe_user exists already; remove it or run on a clean machine"
        exit 1
    fi
    tmp=$(mktemp -d "/tmp/kelvaro-$mail_name.XXXXXX")
    chmod 755 "$tmp"
    trap end_run EXIT
}

# Postfix comes without a configuration of its own: the instances bring
# theirs.
install_for_run() { # PACKAGE...
    if ! packages_installed postfix; then
        echo 'postfix postfix/main_mailer_type select No configuration' | debconf-set-selections
    fi
    packages_install "$@"
}

# For the mail tests in a row (.ci/run): Postfix and the PACKAGES they
# need, installed once until packages_purge, unless the tests would skip.
install_for_tests() { # PACKAGE...
    local other
    [ "$(id -u)" -eq 0 ] || return 0
    if other=$(other_mta); then
        say "another mail transport agent is installed ($other); nothing to install"
        return 0
    fi
    install_for_run postfix "$@"
}

# The pipe user's home holds the gateways' stores; the program and its mail
# module are copied where that user may run them.
make_pipe_user() {
    useradd --system --user-group --no-create-home --home-dir "$tmp/kelvaro" --shell /usr/sbin/nologin "$pipe_user"
    pipe_user_made=yes
    mkdir -p "$tmp/kelvaro" "$tmp/bin"
    chown "$pipe_user:" "$tmp/kelvaro"
    gateway_program=$tmp/bin/kelvaro-send
    install -m 755 "$build/bin/kelvaro-send" "$gateway_program"
    # The mail mode's module goes where the program looks for it: at the
    # same place relative to its folder as in the build tree.
    local module
    module=$(cd "$build" && find . -name kelvaro-mail-text.so -not -path '*/CMakeFiles/*' | head -n 1)
    [ -n "$module" ] || { say "the mail module is not built in $build"; exit 1; }
    install -D -m 644 "$build/$module" "$tmp/$module"
}

# A gateway's settings store, in the pipe user's home.
store_of() { echo "$tmp/kelvaro/$1"; }
# Runs kelvaro-send as the pipe user with the store of GATEWAY.
as_gateway() { # GATEWAY ARGUMENTS...
    local store
    store=$(store_of "$1")
    shift
    runuser -u "$pipe_user" -g dialout -- env XDG_CONFIG_HOME="$store/config" XDG_DATA_HOME="$store/data" \
        XDG_STATE_HOME="$store/state" "$gateway_program" "$@"
}
# Makes GATEWAY's store, as its administrator would: ARGUMENTS go to --save.
save_gateway() { # GATEWAY ARGUMENTS...
    local gateway=$1
    shift
    install -d -o "$pipe_user" -g "$pipe_user" "$(store_of "$gateway")"
    as_gateway "$gateway" --save "$@" >/dev/null
}

# Runs COMMAND in the background as NAME, stopped by its PID at the end.
start_process() { # NAME COMMAND...
    local name=$1
    shift
    "$@" &
    processes[$name]=$!
}
stop_process() { # NAME [SIGNAL]
    local pid=${processes[$1]:-}
    [ -n "$pid" ] || return 0
    kill -"${2:-TERM}" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset "processes[$1]"
}

# A modem simulator at $tmp/NAME, with its log in $tmp/NAME.log. It runs
# as root; its pty is handed to the dialout group the way a serial device
# is, so the pipe user reaches it only through the group that the pipe
# transport names.
start_simulator() { # NAME RECORD_FILE [modemsim options...]
    local name=$1 record=$2
    shift 2
    local out=$tmp/$name.out device
    # Its first line, the device, comes in one write.
    start_process "$name" "$build/bin/modemsim" --link "$tmp/$name" --record "$record" --log "$tmp/$name.log" \
        "$@" >"$out"
    wait_for 10 test -s "$out" || { say "the simulator $name did not start"; exit 1; }
    device=$(head -n 1 "$out")
    chgrp dialout "$device"
    chmod 660 "$device"
}

# The folder of an instance's configuration, for `postfix -c`, `sendmail -C`
# and `postqueue -c`; its log is maillog_of.
config_of() { echo "$tmp/$1/etc"; }
maillog_of() { echo "$tmp/$1/maillog"; }

# An instance with no local delivery and no way out but what its script
# adds to its main.cf and master.cf; with PORT, an SMTP listener on that
# loopback port. Mail waits for the test to flush the queue: no retry of
# its own.
make_instance() { # NAME HOSTNAME [PORT]
    local name=$1 hostname=$2 port=${3:-} dir=$tmp/$1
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
scache    unix  -       -       n       -       1       scache
smtp      unix  -       -       n       -       -       smtp
postlog   unix-dgram n  -       n       -       1       postlogd
EOF
    if [ -n "$port" ]; then
        cat >>"$dir/etc/master.cf" <<EOF
127.0.0.1:$port inet n  -       n       -       -       smtpd
proxymap  unix  -       -       n       -       -       proxymap
anvil     unix  -       -       n       -       1       anvil
EOF
    fi
}

# The pipe transport "pager" of instance NAME: kelvaro-send in mail mode
# as the pipe user, with the store of GATEWAY, one recipient a call. Its
# process limit (the seventh column) is the gateway's number of modems:
# with one recipient a delivery Postfix counts a destination's concurrency
# per recipient, so only this keeps calls from outnumbering the modems.
add_pager_transport() { # NAME GATEWAY MODEMS [kelvaro-send options...]
    local name=$1 store modems=$3
    store=$(store_of "$2")
    shift 3
    cat >>"$tmp/$name/etc/main.cf" <<EOF
pager_destination_recipient_limit = 1
EOF
    cat >>"$tmp/$name/etc/master.cf" <<EOF
pager     unix  -       n       n       -       $modems       pipe
  flags=X null_sender= user=$pipe_user:dialout
  argv=/usr/bin/env XDG_CONFIG_HOME=$store/config XDG_DATA_HOME=$store/data XDG_STATE_HOME=$store/state
  $gateway_program --mail --to \${user} --sender \${sender} --queue-id \${queue_id} $*
EOF
}

start_instance() { # NAME
    postfix -c "$(config_of "$1")" set-permissions
    postfix -c "$(config_of "$1")" start >/dev/null 2>&1
    [[ " ${started[*]} " == *" $1 "* ]] || started+=("$1")
}
stop_instance() { # NAME
    postfix -c "$(config_of "$1")" stop >/dev/null 2>&1
}

# Polls COMMAND every 0.1 s until it succeeds, for at most SECONDS.
wait_for() { # SECONDS COMMAND...
    local tenths=$(($1 * 10)) i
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

passed() {
    mail_passed=yes
    echo "$mail_name: $mail_checks passed, 0 failed"
}

end_run() {
    set +e
    if [ -z "$mail_passed" ]; then
        echo "$mail_name: 0 passed, 1 failed"
        ! declare -F report_failure >/dev/null || report_failure
    fi
    local instance name
    for instance in "${started[@]}"; do
        stop_instance "$instance"
    done
    for name in "${!processes[@]}"; do
        stop_process "$name"
    done
    # useradd made the user's group with it, and userdel takes it along.
    [ -z "$pipe_user_made" ] || userdel "$pipe_user"
    packages_purge
    rm -rf "$tmp"
}
