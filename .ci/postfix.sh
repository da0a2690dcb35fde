#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Mail to pager through a real Postfix. A private Postfix instance (its own
# configuration and queue in a temporary folder, nothing under /etc/postfix,
# an SMTP listener on 127.0.0.1 port 10025 only) delivers mail for pager.test
# through a pipe transport to kelvaro-send, which calls the modem simulator;
# bounces for sender.test land in a file. Checks delivery, a deferral on NO
# CARRIER and its retry, the bounces of an unsendable mail and of an unknown
# sender, a group address paged once per member with one member deferred
# alone, a long sender's delivered line, and Debian's Prometheus
# Alertmanager sending its alerts over SMTP: with its default template
# (fitted to the pager) and with the README's Subject template, firing and
# resolved.
#
# Debian's postfix and prometheus-alertmanager are installed for the run
# when missing, and exactly what this run installed is purged again at the
# end (.ci/lib/postfix.sh); when another mail transport agent is installed
# the test is skipped. Needs root, and the ports 10025 and 10093 of
# 127.0.0.1.
#
# Usage: .ci/postfix.sh [BUILD_DIR]   (default: build)
set -euo pipefail

readme=$(cd "$(dirname "$0")/.." && pwd)/README.md
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/lib/postfix.sh"
mail_test postfix 7
need_mail_machine "a pipe user, a private Postfix instance"
# Alertmanager's API is spoken to with Python's standard library (python3
# comes with .ci/deps.sh).
[ -x /usr/bin/python3 ] || { say "needs /usr/bin/python3"; exit 1; }
smtp_port=10025
am_port=10093
need_free_ports $smtp_port $am_port
begin_run kelvaro-ci-pager "$(cd "${1:-build}" && pwd)"

cfg=$(config_of gateway)
maillog=$(maillog_of gateway)
am=$tmp/alertmanager
report_failure() {
    say "the mail log ($maillog):"
    cat "$maillog" 2>/dev/null
    say "the simulator's records:"
    cat "$tmp"/calls*.jsonl 2>/dev/null
    say "the simulator's log:"
    tail -n 60 "$tmp/modem.log" 2>/dev/null
    if [ -f "$am/log" ]; then
        say "Alertmanager's log:"
        tail -n 30 "$am/log"
    fi
}

install_for_run postfix prometheus-alertmanager
make_pipe_user
long_sender=monitoring-notifications-for-the-database-oncall@sender.test
[ ${#long_sender} -eq 60 ] || { say "the long sender has ${#long_sender} characters, not 60"; exit 1; }
printf '%s\n' ops@sender.test alertmanager@sender.test "$long_sender" >"$tmp/senders"

records=$tmp/calls.jsonl
start_simulator modem "$records"
save_gateway gateway --port COM1 --device "$tmp/modem" --line-kind 0 --waits 0,0,0,0,0

make_instance gateway gateway.test $smtp_port
# One modem: one call at a time.
add_pager_transport gateway gateway 1 --allow "$tmp/senders"
members="0331110001 0331110002 0331110003"
echo "oncall@pager.test $(printf '%s@pager.test, ' $members | sed 's/, $//')" >"$cfg/virtual"
cat >>"$cfg/main.cf" <<EOF
relay_domains = pager.test
transport_maps = inline:{ pager.test=pager:, sender.test=bounces:, copies.test=copies: }
# A copy of each mail Alertmanager sends, to read what its template made.
sender_bcc_maps = inline:{ alertmanager@sender.test=copy@copies.test }
virtual_alias_maps = texthash:$cfg/virtual
EOF
cat >>"$cfg/master.cf" <<EOF
bounces   unix  -       n       n       -       -       pipe
  flags= user=$pipe_user argv=/bin/sh -c { cat > $tmp/bounces/\$\$\$\$ }
copies    unix  -       n       n       -       -       pipe
  flags= user=$pipe_user argv=/bin/sh -c { cat > $tmp/copies/\$\$\$\$ }
EOF
mkdir "$tmp/bounces" "$tmp/copies"
chown "$pipe_user:" "$tmp/bounces" "$tmp/copies"
start_instance gateway

mail_to_pager() { # SENDER SUBJECT [RECIPIENT]
    local to=${3:-0312345678@pager.test}
    printf 'From: %s\nTo: %s\nSubject: %s\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n\nbody\n' \
        "$1" "$to" "$2" | sendmail -C "$cfg" -f "$1" "$to"
}
# The queue id of the newest mail the pickup service took in.
newest_queue_id() { sed -n 's/.*postfix\/pickup\[[0-9]*\]: \([0-9A-Za-z]*\): .*/\1/p' "$maillog" | tail -n 1; }
logged() { grep -q -- "$1" "$maillog"; }
show_logged() { grep -- "$1" "$maillog" | sed 's/^/    /'; }
lines_in() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
has_lines() { [ "$(lines_in "$1")" -ge "$2" ]; }
bounces() { find "$tmp/bounces" -type f | wc -l; }
has_bounces() { [ "$(bounces)" -ge "$1" ]; }
# Call records of RECORD_FILE that keyed MESSAGE completely [to NUMBER].
complete_calls() {
    grep -F "\"message\":\"$2\"" "$1" 2>/dev/null | grep -F "\"destination\":\"${3:-}" |
        grep -c -F '"result":"complete"' || true
}
# Calls of RECORD_FILE that dialled NUMBER, whether or not it was taken.
calls_to() { grep -c -F "\"ATDT$2;\"" "$1" 2>/dev/null || true; }
has_complete_call() { [ "$(complete_calls "$@")" -ge 1 ]; }
deferred() { postqueue -c "$cfg" -j | grep "\"queue_id\": *\"$1\"" | grep -q '"queue_name": *"deferred"'; }
queue_empty() { [ -z "$(postqueue -c "$cfg" -j)" ]; }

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
show_logged "$first_id: to=<0312345678@pager.test>.*status=sent"
say "1: paged in $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }') s from sendmail to the simulator's record"

# 2. NO CARRIER on the first call: deferred, then delivered once on a flush.
stop_process modem
records2=$tmp/calls-2.jsonl
start_simulator modem "$records2" --fault 'no-carrier@1:ATDT0312345678*'
say "2: NO CARRIER on the destination step"
mail_to_pager ops@sender.test 'DB2 halt'
wait_for 30 has_lines "$records2" 1
second_id=$(newest_queue_id)
check "Postfix deferred the mail" wait_for 10 logged "$second_id: to=<0312345678@pager.test>.*status=deferred"
check "the mail waits in the deferred queue" deferred "$second_id"
check "nothing keyed on the failed call" equal "$(complete_calls "$records2" 'ＤＢ２　ＨＡＬＴ')" 0
say "2: deferred; Postfix logged:"
show_logged "$second_id: to=<0312345678@pager.test>.*status=deferred"
say "2: flushing the queue"
postqueue -c "$cfg" -f
check "the flush delivered it" wait_for 60 logged "$second_id: to=<0312345678@pager.test>.*status=sent"
check "two calls in all" equal "$(lines_in "$records2")" 2
check "keyed once" equal "$(complete_calls "$records2" 'ＤＢ２　ＨＡＬＴ')" 1
check "the queue is empty" queue_empty

# 3. A mail that cannot become a page, and one from a sender not allowed:
# both bounce, and neither dials.
calls_so_far=$(lines_in "$records2")
say "3: unsendable mail"
mail_to_pager ops@sender.test '停止'
check "it bounced" wait_for 30 has_bounces 1
unsendable_id=$(newest_queue_id)
bounce=$(find "$tmp/bounces" -type f)
say "3: the bounce:"
sed 's/^/    /' "$bounce"
check "a permanent failure" grep -q '^Status: 5\.' "$bounce"
check "nothing was left once fitted" logged "$unsendable_id: .*status=bounced (.*kelvaro-send: $unsendable_id: outcome=bounced (the message is empty once fitted to the pager)"
say "4: mail from a sender not allowed"
mail_to_pager mallory@sender.test 'Hello'
check "it bounced" wait_for 30 has_bounces 2
check "the bounce went to mallory" grep -q -l '^To: mallory@sender.test' $(find "$tmp/bounces" -type f ! -path "$bounce")
check "neither dialled" equal "$(lines_in "$records2")" "$calls_so_far"

# 5. A group address: one recipient per member, each paged on its own call;
# NO CARRIER on the second member defers that member alone, and the flush
# pages it without paging the others again.
stop_process modem
records3=$tmp/calls-3.jsonl
start_simulator modem "$records3" --fault 'no-carrier@1:ATDT0331110002*'
say "5: mail to the group oncall@pager.test ($members)"
mail_to_pager ops@sender.test 'DB2 DOWN' oncall@pager.test
group_id=$(newest_queue_id)
check "the second member deferred" wait_for 60 logged "$group_id: to=<0331110002@pager.test>, orig_to=<oncall@pager.test>.*status=deferred"
for number in 0331110001 0331110003; do
    check "$number paged" wait_for 60 logged "$group_id: to=<$number@pager.test>, orig_to=<oncall@pager.test>.*status=sent"
done
say "5: flushing the queue"
postqueue -c "$cfg" -f
check "the flush paged the second member" wait_for 60 logged "$group_id: to=<0331110002@pager.test>, orig_to=<oncall@pager.test>.*status=sent"
for number in $members; do
    check "$number keyed once" equal "$(complete_calls "$records3" 'ＤＢ２　ＤＯＷＮ' "$number")" 1
done
check "the others called once" equal "$(calls_to "$records3" 0331110001)/$(calls_to "$records3" 0331110003)" 1/1
check "the second member called twice" equal "$(calls_to "$records3" 0331110002)" 2
check "the queue is empty" queue_empty
say "5: Postfix logged, one line a member:"
show_logged "$group_id: to=<.*orig_to=<oncall@pager.test>.*status="

# 6. A long sender comes last in the record, so the 100 characters that
# Postfix keeps of the output still hold the outcome.
say "6: mail from a sender of ${#long_sender} characters"
mail_to_pager "$long_sender" 'DISK FULL'
long_id=$(newest_queue_id)
check "delivered with its outcome in Postfix's log" wait_for 60 logged \
    "$long_id: to=<0312345678@pager.test>.*status=sent (delivered via pager service (kelvaro-send: $long_id: outcome=sent, connect="
show_logged "$long_id: to=<0312345678@pager.test>.*status=sent"

# 7. Alertmanager's email receiver through the SMTP listener, on a loopback
# port with a configuration and storage of its own and no cluster. The
# default template's Subject "[FIRING:1] DiskFull (web01 critical)" is
# fitted (its only text part is HTML); the README's Subject template puts
# the alert name and the instance first, and "OK" before a resolved one.
template=$(sed -n "s/^ *Subject: '\(.*\)'\$/\1/p" "$readme" | head -n 1)
[ -n "$template" ] || { say "no Subject template in $readme"; exit 1; }
mkdir -p "$am/data"
cat >"$am/alertmanager.yml" <<EOF
global:
  smtp_smarthost: 127.0.0.1:$smtp_port
  smtp_from: alertmanager@sender.test
  smtp_hello: alertmanager.test
  smtp_require_tls: false
route:
  receiver: default-template
  group_by: [alertname]
  group_wait: 0s
  group_interval: 1s
  repeat_interval: 1h
  routes:
    - matchers: ['team="db"']
      receiver: readme-template
receivers:
  - name: default-template
    email_configs:
      - to: 0312345678@pager.test
        send_resolved: true
  - name: readme-template
    email_configs:
      - to: 0322223333@pager.test
        send_resolved: true
        headers:
          Subject: '$template'
EOF
chown -R prometheus: "$am"
stop_process modem
records4=$tmp/calls-4.jsonl
start_simulator modem "$records4"
say "7: Alertmanager on 127.0.0.1:$am_port"
start_process alertmanager setpriv --reuid=prometheus --regid=prometheus --init-groups -- \
    /usr/bin/prometheus-alertmanager --config.file="$am/alertmanager.yml" --storage.path="$am/data" \
    --web.listen-address=127.0.0.1:$am_port --cluster.listen-address= >"$am/log" 2>&1
api=http://127.0.0.1:$am_port
http() { # METHOD URL [JSON]
    /usr/bin/python3 -c '
import sys, urllib.request
data = sys.argv[3].encode() if len(sys.argv) > 3 else None
request = urllib.request.Request(sys.argv[2], data=data, method=sys.argv[1],
                                 headers={"Content-Type": "application/json"})
urllib.request.urlopen(request, timeout=5).read()' "$@" 2>/dev/null
}
check "Alertmanager is ready" wait_for 20 http GET "$api/-/ready"
alerts() { # STARTS [ENDS]
    local ends=""
    [ -z "${2:-}" ] || ends=", \"endsAt\": \"$2\""
    printf '[{"labels": {"alertname": "DiskFull", "instance": "web01", "severity": "critical"}, "startsAt": "%s"%s},
 {"labels": {"alertname": "LoadHigh", "instance": "db02", "severity": "warning", "team": "db"}, "startsAt": "%s"%s}]' \
        "$1" "$ends" "$1" "$ends"
}
now() { date -u +%Y-%m-%dT%H:%M:%S.%3NZ; }
began=$(now)
start=$(date +%s.%N)
check "the alerts were taken" http POST "$api/api/v2/alerts" "$(alerts "$began")"
check "the default template paged, fitted" wait_for 60 has_complete_call "$records4" '（ＦＩＲＩＮＧ：１）　ＤＩＳＫＦＵＬＬ' 0312345678
check "the README's template paged" wait_for 60 has_complete_call "$records4" 'ＬＯＡＤＨＩＧＨ　ＤＢ０２' 0322223333
say "7: both alerts paged $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }') s after the POST"
check "the alerts were resolved" http POST "$api/api/v2/alerts" "$(alerts "$began" "$(now)")"
check "the default template's resolved notice" wait_for 60 has_complete_call "$records4" '（ＲＥＳＯＬＶＥＤ）　ＤＩＳＫＦＵＬＬ' 0312345678
check "the README's template's resolved notice" wait_for 60 has_complete_call "$records4" 'ＯＫ　ＬＯＡＤＨＩＧＨ　ＤＢ０２' 0322223333
check "four pages, each once" equal "$(grep -c -F '"result":"complete"' "$records4")/$(lines_in "$records4")" 4/4
stop_process alertmanager
# What the default template made: the Subject the pages come from, and a
# body of HTML alone.
default_copies=$(grep -l -F -x 'To: 0312345678@pager.test' "$tmp"/copies/* || true)
check "copies of the default template's mails" test -n "$default_copies"
check "the default template's Subject" grep -q -F -x 'Subject: [FIRING:1] DiskFull (web01 critical)' $default_copies
check "its only text part is HTML" equal "$(cat $default_copies | grep -i -o '^Content-Type: text/[a-z]*' | sort -u | tr '\n' ' ')" "Content-Type: text/html "
say "7: the Subjects Alertmanager sent:"
for copy in "$tmp"/copies/*; do
    echo "    $(grep -m 1 '^To: ' "$copy"), $(grep -m 1 '^Subject: ' "$copy")"
done
say "7: what the simulated message centre received:"
sed -n 's/.*"destination":"\([0-9]*\)".*"message":"\([^"]*\)".*/    \1: \2/p' "$records4"
say "7: Postfix logged, for the mails Alertmanager sent:"
for id in $(sed -n 's/.*postfix\/smtpd\[[0-9]*\]: \([0-9A-Za-z]*\): client=.*/\1/p' "$maillog"); do
    show_logged "$id: to=<[0-9]*@pager.test>.*status=sent"
done

passed
