#!/usr/bin/env bash
# No secret left in the host's memory after it is used:
#
#   spooler.sh run -- secrets_test.sh PRINT_DIALOG WORK_DIR
#
# The host runs a script that comes through a pipe, prints, and then waits
# for the next line; while it waits, gcore takes a core of it, which must
# hold neither the password given with `password` (as typed, nor "user:
# password" in base64 as it went to the server) nor a code typed at the
# prompt (as UTF-8 or UTF-16).  Needs root: the password case makes a user
# of the system, and the host is not dumpable, so only root may take its
# core.
set -uo pipefail

exe=${1:?usage: secrets_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: secrets_test.sh PRINT_DIALOG WORK_DIR}
: "${CUPS_SERVER:?run through spooler.sh}" "${CUPS_TEST_LOCKED:?run through spooler.sh}"
: "${CUPS_TEST_RECORDER:?run through spooler.sh}"

if [ "$(id -u)" -ne 0 ]; then
  echo "secrets_test: not root, so no core of the (non-dumpable) host and no user to log in with; skipping" >&2
  exit 77
fi
# Under AddressSanitizer the process reserves terabytes of shadow and heap
# address space, which gcore would write out whole: that build's leak and
# memory checks run in the other tests.
if nm -D "$exe" 2>/dev/null | grep -q ' __asan_init' || ldd "$exe" 2>/dev/null | grep -q libasan; then
  echo "secrets_test: a sanitizer build, whose core would be terabytes; skipping" >&2
  exit 77
fi
for tool in gcore useradd chpasswd base64 iconv; do
  command -v "$tool" >/dev/null || { echo "secrets_test: no $tool; skipping" >&2; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
source "$(cd "$(dirname "$0")" && pwd)/cases.sh"
user=pdsecret$$
# One password long enough to live on the heap, codes of both kinds.
secret='Zq8-hunter2-Xk-a-longer-pass'
useradd -M -N -s /usr/sbin/nologin "$user" && printf '%s:%s\n' "$user" "$secret" | chpasswd
trap 'userdel "$user" 2>/dev/null' EXIT
export CUPS_USER=$user

# glibc's malloc keeps small freed blocks in a per-thread cache and hands
# them out again as they were, so which freed block a later allocation
# partly overwrites, and which bytes of an earlier owner stay, changes from
# run to run.  Without that cache the heap is the same every run: a copy
# the host frees unwiped is found every time, and the test does not depend
# on what the allocator happened to reuse.
export GLIBC_TUNABLES=glibc.malloc.tcache_count=0

# core_after NAME PRINTER SCRIPT-TEXT: runs the host on SCRIPT-TEXT through
# a pipe kept open, waits for its job line, takes a core while it waits
# for more, then ends the script.  The core is $work/NAME.core.
core_after() {
  case_name=$1
  local fifo=$work/$1.in pid
  mkfifo "$fifo"
  timeout 60 "$exe" --printer "$2" --no-settings < "$fifo" > "$work/$1.out" 2> "$work/$1.err" &
  pid=$!
  exec 3> "$fifo"
  printf '%s\n' "$3" >&3
  for _ in $(seq 300); do
    grep -q '^job: ' "$work/$1.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^job: ' "$work/$1.out" || fail "no job: $(cat "$work/$1.out" "$work/$1.err")"
  # The host is in the timeout's child: the core is of the host itself.
  local host
  host=$(pgrep -P "$pid" -x print-dialog || echo "$pid")
  gcore -o "$work/$1.core" "$host" > "$work/$1.gcore" 2>&1 || fail "gcore: $(tail -n 3 "$work/$1.gcore")"
  mv "$work/$1.core.$host" "$work/$1.core" 2>/dev/null
  exec 3>&-
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/$1.err")"
  [ -s "$work/$1.core" ] || fail "no core"
}

# expect_absent TEXT...: no text is in the core, as UTF-8 or UTF-16.
expect_absent() {
  local core=$work/$case_name.core text wide
  for text in "$@"; do
    LC_ALL=C grep -qaF -- "$text" "$core" && fail "the core holds '$text'"
    wide=$(printf '%s' "$text" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/ \([0-9a-f][0-9a-f]\)/\\x\1/g' | tr -d ' ')
    LC_ALL=C grep -qaP -- "$wide" "$core" && fail "the core holds '$text' as UTF-16"
  done
}

core_after password "$CUPS_TEST_LOCKED" "password \"$secret\"
print"
expect_absent "$secret" "$(printf '%s:%s' "$user" "$secret" | base64 -w 0)"

user_code='Ucode7731-typed-at-the-prompt' account_code='Ac5528y'
core_after prompt "$CUPS_TEST_RECORDER" "choose 100 3
print
type 501 \"$user_code\"
type 503 \"$account_code\"
click 1000"
expect_absent "$user_code" "$account_code"

# The agent's prompt for a held job (spooler.sh --held): the codes typed
# there are gone from its memory once the job is released, while it waits
# for the next job.
if [ -n "${CUPS_TEST_HELD:-}" ]; then
  case_name=agent
  printf '%s\n' 'com.orvane.Act.jopt.On=3' 'com.orvane.Act.jopt.Prm=1' > "$work/prompt.ticket"
  chmod 0600 "$work/prompt.ticket"
  echo "a page" > "$work/page.txt"
  id=$(lp -d "$CUPS_TEST_HELD" "$work/page.txt" | sed -n "s/^request id is $CUPS_TEST_HELD-\([0-9]*\) .*/\1/p")
  mkfifo "$work/agent.in"
  XDG_RUNTIME_DIR=$work timeout 60 "$exe" --agent --script "$work/agent.in" --no-settings \
    --ticket-file "$work/prompt.ticket" > "$work/agent.out" 2> "$work/agent.err" &
  pid=$!
  exec 3> "$work/agent.in"
  printf '%s\n' 'wait-job 20' "type 501 \"$user_code\"" "type 503 \"$account_code\"" 'click 1000' >&3
  for _ in $(seq 300); do grep -q "^released: $CUPS_TEST_HELD-$id" "$work/agent.out" && break; sleep 0.1; done
  grep -q "^released: " "$work/agent.out" || fail "no release: $(cat "$work/agent.out" "$work/agent.err")"
  host=$(pgrep -P "$pid" -x print-dialog || echo "$pid")
  gcore -o "$work/agent.core" "$host" > "$work/agent.gcore" 2>&1 || fail "gcore: $(tail -n 3 "$work/agent.gcore")"
  mv "$work/agent.core.$host" "$work/agent.core" 2>/dev/null
  exec 3>&-
  wait "$pid"
  expect_absent "$user_code" "$account_code"
fi

if [ "$failures" -ne 0 ]; then
  echo "secrets_test: $failures failure(s); outputs in $work" >&2
  exit 1
fi
rm -f "$work"/*.core
echo "secrets_test: all cases passed"
