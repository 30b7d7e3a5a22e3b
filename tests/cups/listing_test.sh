#!/usr/bin/env bash
# The listing of a server with many queues, beside the private scheduler
# of spooler.sh --queues N (many-queues.sh: Office and Floor-0001 ...): every queue's PPD asked for with one GET on one
# connection, no temporary file left behind (in TMPDIR or the cache), a
# second listing answered "not modified" for every PPD, writing nothing, and
# a third, after one PPD changed on the server, that notices it.
#   listing_test.sh PRINT_DIALOG WORK_DIR
set -uo pipefail
pd=$1
work=$2
n=${CUPS_TEST_QUEUES:?run beside spooler.sh --queues N}
rm -rf "$work" && mkdir -p "$work/tmp" "$work/cache" "$work/config" || exit 1
export TMPDIR=$work/tmp XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
access=$CUPS_TEST_DIR/log/access_log errors=$CUPS_TEST_DIR/log/error_log
queues=$n
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The requests and connections the scheduler saw since a mark.
mark() { access_at=$(wc -l < "$access"); accepted_at=$(grep -c 'Accepted from' "$errors"); }
since() { tail -n +"$((access_at + 1))" "$access"; }
gets() { since | grep -cE "\"GET /printers/[^ ]+\.ppd HTTP/1\.1\" $1 " ; }
connections() { echo $(($(grep -c 'Accepted from' "$errors") - accepted_at)); }
# Every file of the cache with its inode and modification time.
files() { find "$work/cache" -type f -printf '%P %i %T@\n' | sort; }

mark
"$pd" --list-printers > "$work/first" 2> "$work/first.err" || fail "the first listing: $(cat "$work/first.err")"
[ "$(wc -l < "$work/first")" -eq "$queues" ] || fail "the first listing has $(wc -l < "$work/first") lines, not $queues"
# Every 25th Floor queue is another maker's (many-queues.sh).
others=$(( (n - 1) / 25 ))
orvane=$(grep -cE '^destination: "(Office|Floor-[0-9]{4})" maker="Orvane" ' "$work/first")
[ "$orvane" -eq $((n - others)) ] || fail "$orvane of the $((n - others)) Orvane queues listed with their maker"
# One GET a queue, no IPP request a queue.
[ "$(gets 200)" -eq "$n" ] || fail "$(gets 200) PPDs came, not $n"
[ "$(since | grep -c '"POST ')" -le 3 ] || fail "$(since | grep -c '"POST ') IPP requests for one listing"
[ "$(connections)" -le 3 ] || fail "$(connections) connections for one listing"
# Nothing temporary left: TMPDIR empty, the cache only copies, records and entries.
[ -z "$(ls -A "$work/tmp")" ] || fail "left in TMPDIR: $(ls -A "$work/tmp" | head -3)"
left=$(files | cut -d' ' -f1 | grep -vE '^print-dialog/(ppd/[^/]+/[^/]+\.(ppd|record)|compiled/[0-9a-f]{32}\.cppd)$')
[ -z "$left" ] || fail "left in the cache: $(echo "$left" | head -3)"
files > "$work/files.first"

mark
"$pd" --list-printers > "$work/second" 2> "$work/second.err" || fail "the second listing: $(cat "$work/second.err")"
cmp -s "$work/first" "$work/second" || fail "the second listing differs: $(diff "$work/first" "$work/second" | head -4)"
[ "$(gets 304)" -eq "$n" ] || fail "$(gets 304) PPDs not modified, not $n"
[ "$(gets 200)" -eq 0 ] || fail "$(gets 200) PPDs came again"
[ "$(connections)" -le 3 ] || fail "$(connections) connections for the second listing"
files > "$work/files.second"
cmp -s "$work/files.first" "$work/files.second" ||
  fail "the second listing wrote: $(diff "$work/files.first" "$work/files.second" | head -4)"
[ -z "$(ls -A "$work/tmp")" ] || fail "left in TMPDIR by the second listing"

# A PPD changed on the server between two listings is noticed among the
# pipelined GETs: its queue comes again with its new maker, the others are
# not modified, and the requests still share one connection.
changed=Floor-0002
ppd=$CUPS_TEST_DIR/conf/ppd/$changed.ppd
sed -i 's/Orvane/Kestrel/g' "$ppd" || fail "cannot change $ppd"
# (The server's times have whole seconds: the file's is set past the last answer's.)
touch -d "@$(($(date +%s) + 2))" "$ppd"
mark
"$pd" --list-printers > "$work/third" 2> "$work/third.err" || fail "the third listing: $(cat "$work/third.err")"
grep -q "^destination: \"$changed\" maker=\"Kestrel\" model=\"Kestrel KVP-2050 PS\" " "$work/third" ||
  fail "the changed PPD was not noticed: $(grep "\"$changed\"" "$work/third")"
[ "$(diff "$work/second" "$work/third" | grep -c '^>')" -eq 1 ] ||
  fail "the third listing differs in more than the changed queue: $(diff "$work/second" "$work/third" | head -6)"
[ "$(gets 200)" -eq 1 ] || fail "$(gets 200) PPDs came the third time, not 1"
[ "$(gets 304)" -eq $((n - 1)) ] || fail "$(gets 304) PPDs not modified the third time, not $((n - 1))"
[ "$(connections)" -le 3 ] || fail "$(connections) connections for the third listing"

[ "$failures" -eq 0 ] || exit 1
echo "listing: $n queues listed twice, one GET each on one connection, 304s the second time; a changed PPD noticed"
