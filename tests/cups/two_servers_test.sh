#!/usr/bin/env bash
# Two private schedulers on one host, told apart by their ports alone, and
# the fetched copies of their PPDs:
#
#   two_servers_test.sh PRINT_DIALOG WORK_DIR
#
# Starts the first scheduler (spooler.sh --port P1), inside it the second
# (--port P2), and runs the cases inside both.  Each has a queue "Orvane";
# on the second it is made a Kestrel printer, and both PPDs carry one
# modification time on their servers, so that a copy of one server's asked
# for again at the other would be "not modified".  Each queue must show its
# own maker, whichever server is asked first; copies of the earlier layout
# (keyed by the host alone) are never read; and a cached copy that is
# damaged, or whose file time is in the future, is fetched again.
set -uo pipefail

exe=${1:?usage: two_servers_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: two_servers_test.sh PRINT_DIALOG WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")

# A port on localhost that nothing listens on (a scheduler started there
# that cannot listen fails its case, never another program's).
free_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 12000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  return 1
}

if [ -z "${TWO_SERVERS_FIRST:-}" ]; then
  if [ -z "${CUPS_TEST_DIR:-}" ]; then
    port=$(free_port) || { echo "two_servers_test: no free port" >&2; exit 1; }
    exec "$here/spooler.sh" run --port "$port" -- "$self" "$exe" "$work"
  fi
  # Inside the first: its folder and port kept, as the second's replace them.
  export TWO_SERVERS_FIRST=$CUPS_TEST_DIR:${CUPS_TEST_PORT:?} TWO_SERVERS_FIRST_SOCKET=$CUPS_SERVER
  port=$(free_port) || { echo "two_servers_test: no free port" >&2; exit 1; }
  exec "$here/spooler.sh" run --port "$port" -- "$self" "$exe" "$work"
fi

first_dir=${TWO_SERVERS_FIRST%:*} first_port=${TWO_SERVERS_FIRST##*:}
first=localhost:$first_port second=localhost:${CUPS_TEST_PORT:?}
first_socket=$TWO_SERVERS_FIRST_SOCKET second_dir=$CUPS_TEST_DIR
lpadmin=$(command -v lpadmin || echo /usr/sbin/lpadmin)
rm -rf "$work"
mkdir -p "$work"
export XDG_CACHE_HOME=$work/cache
source "$here/cases.sh"
"$lpadmin" -h "$second" -p Orvane -P "$second_dir/conf/other.ppd" 2>> "$work/lpadmin.err" || { echo "cannot change Orvane" >&2; exit 1; }
same_time() { touch -d '2001-02-03 04:05:06 UTC' "$first_dir/conf/ppd/Orvane.ppd" "$second_dir/conf/ppd/Orvane.ppd"; }
same_time

# maker SERVER: the maker the listing of SERVER gives the queue Orvane.
maker() {
  CUPS_SERVER=$1 timeout 60 "$exe" --list-printers > "$work/list.out" 2> "$work/list.err" ||
    fail "--list-printers on $1: $(cat "$work/list.err")"
  sed -n 's/^destination: "Orvane" maker="\([^"]*\)".*/\1/p' "$work/list.out"
}
# expect_maker SERVER MAKER
expect_maker() {
  local got
  got=$(maker "$1")
  [ "$got" = "$2" ] || fail "Orvane on $1 shows maker \"$got\", not \"$2\""
}

for order in first-then-second second-then-first; do
  case_name=$order
  rm -rf "$XDG_CACHE_HOME"
  if [ "$order" = first-then-second ]; then
    expect_maker "$first" Orvane
    expect_maker "$second" Kestrel
  else
    expect_maker "$second" Kestrel
    expect_maker "$first" Orvane
  fi
  expect_maker "$first_socket" Orvane
  expect_maker "$first" Orvane
  expect_maker "$second" Kestrel
  # A dialog on the queue reads the same PPD as the listing.
  printf 'printer\n' > "$work/printer.script"
  CUPS_SERVER=$second timeout 60 "$exe" --printer Orvane --no-settings --script "$work/printer.script" \
    > "$work/printer.out" 2> "$work/printer.err"
  grep -qF 'printer: "Kestrel" "Kestrel Recorder"' "$work/printer.out" ||
    fail "the dialog on Orvane at $second: $(cat "$work/printer.out" "$work/printer.err")"
done

case_name=folders
folders=$(cd "$XDG_CACHE_HOME/print-dialog/ppd" && ls | sort | tr '\n' ' ')
socket_folder=local.$(printf '%s' "$first_socket" | sed -e 's|/|%2F|g' -e 's|\.|%2E|g')
want=$(printf '%s\n' "ipp.localhost.$first_port" "ipp.localhost.$CUPS_TEST_PORT" "$socket_folder" | sort | tr '\n' ' ')
[ "$folders" = "$want" ] || fail "cache folders: got $folders, expected $want"

# The earlier layout's copy (the host alone, another maker's PPD, a time in
# the future) is neither read nor kept.
case_name=earlier-layout
rm -rf "$XDG_CACHE_HOME"
mkdir -p "$XDG_CACHE_HOME/print-dialog/ppd/localhost"
cp "$second_dir/conf/other.ppd" "$XDG_CACHE_HOME/print-dialog/ppd/localhost/Orvane.ppd"
touch -d '2100-01-01' "$XDG_CACHE_HOME/print-dialog/ppd/localhost/Orvane.ppd"
expect_maker "$first" Orvane
[ ! -e "$XDG_CACHE_HOME/print-dialog/ppd/localhost" ] || fail "the earlier layout's folder is still there"

# A fetched copy damaged in the cache, its file time kept (as the server's
# time was all the earlier cache went by): each is fetched again, the
# maker right, the copy the server's again.
case_name=damaged
rm -rf "$XDG_CACHE_HOME"
expect_maker "$first" Orvane
copy=$(find "$XDG_CACHE_HOME/print-dialog/ppd" -name Orvane.ppd)
cp -p "$copy" "$work/good.ppd"
damage() {
  case $1 in
    random) head -c 3000 /dev/urandom > "$copy" ;;
    empty) : > "$copy" ;;
    40MiB) head -c 1000 "$work/good.ppd" > "$copy" && truncate -s 40M "$copy" ;;
    manufacturer) sed 's/^\*Manufacturer: "Orvane"/*Manufacturer: "Kestrel"/' "$work/good.ppd" > "$copy" ;;
    cut) head -c 700 "$work/good.ppd" > "$copy" ;;
  esac
  touch -r "$work/good.ppd" "$copy"
}
for how in random empty 40MiB manufacturer cut; do
  case_name="damaged: $how"
  damage "$how"
  expect_maker "$first" Orvane
  cmp -s "$copy" "$work/good.ppd" || fail "the copy is not the server's again"
done

# A copy whose file time is in the future still gets the server's newer
# PPD: the request asks with the server's time, not the file's.
case_name=future
touch -d "@$(($(date +%s) + 30 * 86400))" "$copy"
"$lpadmin" -h "$first" -p Orvane -P "$second_dir/conf/other.ppd" 2>> "$work/lpadmin.err" || fail "cannot change Orvane on $first"
# The server's time has whole seconds: its new PPD a second or more after
# the time the copy came with, as a change made later would be.
touch -d "@$(($(date +%s) + 5))" "$first_dir/conf/ppd/Orvane.ppd"
expect_maker "$first" Kestrel

[ "$failures" -eq 0 ] || { echo "two_servers_test: $failures failures" >&2; exit 1; }
echo "two_servers_test: all cases passed"
