#!/usr/bin/env bash
# The files libcups reads of itself (client.conf and lpoptions, the
# system's under CUPS_SERVERROOT and the user's under ~/.cups), each made
# something that is no regular file: a FIFO nobody writes to, /dev/zero,
# /dev/urandom, a folder.  Each is named in one line and left out; the
# destinations come as they do without it, and the good files beside it
# still count.
#
#   spooler.sh run -- config_files_test.sh PRINT_DIALOG WORK_DIR
set -uo pipefail

exe=${1:?usage: config_files_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: config_files_test.sh PRINT_DIALOG WORK_DIR}
: "${CUPS_SERVER:?run through spooler.sh}" "${CUPS_TEST_OTHER:?run through spooler.sh}"
: "${CUPS_TEST_RECORDER:?run through spooler.sh}"
[ -x "$exe" ] || { echo "config_files_test: no program $exe" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
source "$(cd "$(dirname "$0")" && pwd)/cases.sh"
# list NAME: --list-printers with the case's home and server root, under
# a watchdog (libcups waiting on a FIFO would never end); the stand-in
# folders go in the case's own temporary folder.
list() {
  case_name=$1
  mkdir -p "$work/$1.tmp"
  HOME=$home CUPS_SERVERROOT=$root TMPDIR=$work/$1.tmp XDG_RUNTIME_DIR= \
    timeout 10 "$exe" --list-printers > "$work/$1.out" 2> "$work/$1.err"
  status=$?
  [ "$status" -ne 124 ] || fail "print-dialog waited on the file"
  [ "$status" -eq 0 ] || fail "exit status $status: $(head -c 600 "$work/$1.err")"
  [ -z "$(ls -A "$work/$1.tmp")" ] || fail "the stand-in folders are left: $(ls -A "$work/$1.tmp")"
}

# fresh: a home folder and a server root of their own, the user's
# lpoptions naming Other the default.
fresh() {
  home=$work/$1.home root=$work/$1.root
  mkdir -p "$home/.cups" "$root"
  printf 'Default %s\n' "$CUPS_TEST_OTHER" > "$home/.cups/lpoptions"
}

fresh baseline
list baseline
grep -q "^destination: \"$CUPS_TEST_OTHER\" .* default=1 " "$work/baseline.out" ||
  fail "the user's lpoptions default is not marked: $(cat "$work/baseline.out")"
[ ! -s "$work/baseline.err" ] || fail "a line on standard error: $(cat "$work/baseline.err")"

# case NAME WHERE FILE KIND MADE-BY...: FILE in WHERE (user or system)
# replaced by what MADE-BY makes; the listing is the baseline's (less the
# user's default when the user's lpoptions is the one left out) and the
# one line names the file.
check() {
  local name=$1 where=$2 file=$3 kind=$4
  shift 4
  fresh "$name"
  local folder=$home/.cups
  [ "$where" = system ] && folder=$root
  rm -f "$folder/$file"
  "$@" "$folder/$file"
  list "$name"
  local what="print-server settings"
  [ "$file" = lpoptions ] && what="printer options"
  local expected="print-dialog: $folder/$file: not a regular file ($kind); the $what in it are ignored"
  [ "$(cat "$work/$name.err")" = "$expected" ] ||
    fail "standard error: '$(cat "$work/$name.err")', expected '$expected'"
  if [ "$where/$file" = user/lpoptions ]; then
    # Without the user's default, the server's is marked.
    grep -q "^destination: \"$CUPS_TEST_RECORDER\" .* default=1 " "$work/$name.out" ||
      fail "the server's default is not marked: $(cat "$work/$name.out")"
    diff <(sed 's/ default=1 / default=0 /' "$work/$name.out") \
      <(sed 's/ default=1 / default=0 /' "$work/baseline.out") > /dev/null ||
      fail "the destinations differ: $(cat "$work/$name.out")"
  else
    cmp -s "$work/$name.out" "$work/baseline.out" || fail "the destinations differ: $(cat "$work/$name.out")"
  fi
}

link_zero() { ln -s /dev/zero "$1"; }
link_urandom() { ln -s /dev/urandom "$1"; }
make_folder() { mkdir "$1"; }

check user-lpoptions-fifo user lpoptions "a FIFO" mkfifo
check user-lpoptions-zero user lpoptions "a device" link_zero
check user-lpoptions-urandom user lpoptions "a device" link_urandom
check user-lpoptions-folder user lpoptions "a folder" make_folder
check user-client-fifo user client.conf "a FIFO" mkfifo
check user-client-zero user client.conf "a device" link_zero
check system-lpoptions-fifo system lpoptions "a FIFO" mkfifo
check system-lpoptions-urandom system lpoptions "a device" link_urandom
check system-client-fifo system client.conf "a FIFO" mkfifo

# All four at once: four lines, the listing still there.
fresh all
rm -f "$home/.cups/lpoptions"
for file in "$home/.cups/lpoptions" "$home/.cups/client.conf" "$root/lpoptions" "$root/client.conf"; do
  mkfifo "$file"
done
list all
[ "$(wc -l < "$work/all.err")" -eq 4 ] || fail "not four lines: $(cat "$work/all.err")"
grep -q "^destination: \"$CUPS_TEST_OTHER\" " "$work/all.out" || fail "no destinations: $(cat "$work/all.out")"

# A script run: the destinations and a print, with the user's lpoptions a FIFO.
fresh print
rm -f "$home/.cups/lpoptions"
mkfifo "$home/.cups/lpoptions"
case_name=print
printf 'printers\nprint\n' > "$work/print.script"
HOME=$home CUPS_SERVERROOT=$root TMPDIR=$work XDG_CONFIG_HOME=$work/print.config XDG_CACHE_HOME=$work/print.cache \
  timeout 10 "$exe" --no-settings --script "$work/print.script" > "$work/print.out" 2> "$work/print.err"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(head -c 600 "$work/print.err")"
grep -q '^job: ' "$work/print.out" || fail "no job: $(cat "$work/print.out")"

if [ "$failures" -ne 0 ]; then
  echo "config_files_test: $failures failure(s); outputs in $work" >&2
  exit 1
fi
echo "config_files_test: all cases passed"
