# What the test scripts beside the private scheduler share: sourced with
# $work (a scratch folder) set.  Each case names itself in $case_name and
# leaves its program's exit status in $status and its output in
# $work/$case_name.out and .err.
#   fail MESSAGE          counts a failure of the case and says it
#   expect_status N       the case's program ended with status N
#   expect_out LINE...    each LINE is a whole line of its standard output
#   expect_no_out PATTERN...  no line of it matches the extended PATTERN
#   expect_hidden CODE... no CODE shows in its standard output or error
#   finish NAME           ends the script: status 1 after any failure
#   run NAME SCRIPT-TEXT ARG...  runs $exe with SCRIPT-TEXT as its script
#                         and ARG..., as the case NAME, within 60 seconds
failures=0

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status: got $status, expected $1; stderr: $(head -c 600 "$work/$case_name.err")"
}

expect_out() {
  for line in "$@"; do
    grep -qxF -- "$line" "$work/$case_name.out" || fail "no line '$line' in: $(cat "$work/$case_name.out")"
  done
}

expect_no_out() {
  for pattern in "$@"; do
    if grep -qE -- "$pattern" "$work/$case_name.out"; then
      fail "a line like '$pattern' in: $(cat "$work/$case_name.out")"
    fi
  done
}

expect_hidden() {
  for code in "$@"; do
    if grep -qF -- "$code" "$work/$case_name.out" "$work/$case_name.err"; then
      fail "the code \"$code\" shows in the host's output: $(grep -hF -- "$code" "$work/$case_name.out" "$work/$case_name.err" | head -n 2)"
    fi
  done
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures failure(s); outputs in $work" >&2
    exit 1
  fi
  echo "$1: all cases passed"
}

run() {
  case_name=$1
  printf '%s\n' "$2" > "$work/$1.script"
  shift 2
  # A watchdog: a host that hangs fails its case instead of the whole run.
  timeout 60 "$exe" --script "$work/$case_name.script" "$@" > "$work/$case_name.out" 2> "$work/$case_name.err"
  status=$?
  [ "$status" -ne 124 ] || fail "print-dialog did not finish within 60 seconds"
}
