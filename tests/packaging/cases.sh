# tests/packaging/cases.sh - the cases of a test script, which sources it:
#
#   begin NAME; ... fail MESSAGE ...; end       one case
#   summary PROGRAM                             "PROGRAM: N passed, N failed"
#
# A case passes unless fail was called in it.  Each end appends "pass NAME"
# or "fail NAME" to the file $CASES_RESULTS, which the cases of several
# processes may share; summary counts them and fails when a case failed.
case_name="" case_failed=0
begin() {
  case_name=$1
  case_failed=0
}
fail() {
  echo "FAIL [$case_name]: $*" >&2
  case_failed=1
}
end() {
  if [ "$case_failed" -eq 0 ]; then echo "pass $case_name"; else echo "fail $case_name"; fi >> "$CASES_RESULTS"
}
summary() {
  local passed failed
  passed=$(grep -c '^pass ' "$CASES_RESULTS")
  failed=$(grep -c '^fail ' "$CASES_RESULTS")
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
