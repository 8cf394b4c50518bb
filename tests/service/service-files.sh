#!/bin/bash
# service-files.sh UNIT SOURCE_DIR: the port service's system files as the system's own tools read
# them. The service unit's overall exposure, as `systemd-analyze security` rates it, is 1.5 or less
# ("OK"); the polkit policy is valid against polkit's DTD and names the action the service asks
# about, with its defaults, and lets the service's account ask; the shipped rule is valid
# JavaScript for that action and the cabinet's group; the socket listens where the uploader
# connects.
set -euo pipefail
unit=$1
source=$2
system=$source/service/system
wire=$source/src/platform/PortWire.h
action=$(sed -nE 's/.*kAction\[\] = "([^"]+)".*/\1/p' "$source/service/Authority.h")
socket=$(sed -nE 's/.*kServiceSocket\[\] = "([^"]+)".*/\1/p' "$wire")
[ -n "$action" ] && [ -n "$socket" ] || { echo "the action or the socket is not named" >&2; exit 1; }
status=0
fail() { echo "$*" >&2; status=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$unit" "$work/"
rating=$(cd "$work" && systemd-analyze security --offline=true --no-pager "$(basename "$unit")" 2>&1 | tee "$work/rating")
exposure=$(sed -nE 's/.*Overall exposure level for [^:]*: ([0-9.]+).*/\1/p' <<<"$rating")
[ -n "$exposure" ] || { cat "$work/rating" >&2; fail "systemd-analyze gave no exposure"; }
if [ -n "$exposure" ] && ! awk -v e="$exposure" 'BEGIN { exit !(e <= 1.5) }'; then
  grep '✗' "$work/rating" >&2 || true
  fail "the service's exposure is $exposure, above 1.5"
fi

policy=$system/org.pallix.uploader.policy
xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" || fail "the policy is not valid"
[ "$(xmllint --xpath "string(//action/@id)" "$policy")" = "$action" ] || fail "the policy's action is not $action"
for default in allow_any:no allow_inactive:no allow_active:yes; do
  [ "$(xmllint --xpath "string(//action/defaults/${default%%:*})" "$policy")" = "${default#*:}" ] ||
    fail "the policy's $default does not hold"
done
# Polkit answers a question about another user's process only from root or the action's owner.
service_user=$(sed -nE 's/^User=(.+)/\1/p' "$unit")
[ "$(xmllint --xpath "string(//action/annotate[@key='org.freedesktop.policykit.owner'])" "$policy")" = \
  "unix-user:$service_user" ] || fail "the policy does not let $service_user ask polkit (its owner)"

rules=$system/50-pallix-uploader.rules
cp "$rules" "$work/rules.js"
node --check "$work/rules.js" || fail "the rule is not valid JavaScript"
grep -q "\"$action\"" "$rules" || fail "the rule does not name $action"
grep -q 'isInGroup("pallix-cabinet")' "$rules" || fail "the rule does not name the group pallix-cabinet"
grep -q '^g pallix-cabinet ' "$system/pallix-port.sysusers" || fail "sysusers does not make pallix-cabinet"

grep -qx "ListenStream=$socket" "$system/pallix-port.socket" || fail "the socket does not listen at $socket"
[ "$status" -eq 0 ] && echo "exposure $exposure; the policy, the rule and the socket hold"
exit "$status"
