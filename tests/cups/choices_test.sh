#!/usr/bin/env bash
# A print's choices (copies, pages, layout, paper, the PPD's options) as
# they reach the job, and where a dialog's starting values come from:
#
#   spooler.sh run -- choices_test.sh PRINT_DIALOG WORK_DIR
#
# It adds a queue "Features", an Orvane printer whose PPD has two paper
# sizes (Letter the default), two paper sources and two-sided printing
# (long edge the default).  Each case runs the host with a script; jobs are
# read back with ipptool (get-job-attributes.test), the starting values with
# the script's `options`.
set -uo pipefail

exe=${1:?usage: choices_test.sh PRINT_DIALOG WORK_DIR}
work=${2:?usage: choices_test.sh PRINT_DIALOG WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
: "${CUPS_SERVER:?run through spooler.sh}" "${CUPS_TEST_DIR:?run through spooler.sh}"
: "${CUPS_TEST_RECORDER:?run through spooler.sh}"

if ! command -v ipptool >/dev/null; then
  echo "choices_test: ipptool is not installed (cups-ipp-utils); skipping" >&2
  exit 77
fi
[ -x "$exe" ] || { echo "choices_test: no program $exe" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
source "$here/cases.sh"
orvane=$CUPS_TEST_RECORDER features=Features
lpadmin=$(command -v lpadmin || echo /usr/sbin/lpadmin)
sed -e "s|@FILTER@|$CUPS_TEST_DIR/filter/record|g" "$here/features.ppd.in" > "$work/features.ppd"
if ! "$lpadmin" -p "$features" -E -v "file://$CUPS_TEST_DIR/out/$features" -P "$work/features.ppd" \
     > "$work/lpadmin.out" 2>&1; then
  echo "choices_test: could not add the queue $features: $(cat "$work/lpadmin.out")" >&2
  exit 1
fi


# expect_job QUEUE: the case printed one job to the queue; its attributes,
# as "NAME (SYNTAX) = VALUE" lines, go to $work/NAME.job.
expect_job() {
  local queue=$1 id uri
  : > "$work/$case_name.job"
  id=$(sed -n "s/^job: $queue-\([0-9][0-9]*\)\$/\1/p" "$work/$case_name.out" | head -n 1)
  if [ -z "$id" ]; then
    fail "no \"job: $queue-ID\" line in: $(cat "$work/$case_name.out") $(head -c 300 "$work/$case_name.err")"
    return
  fi
  uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$queue"
  ipptool -tv -d "job=$id" -d "user=$(id -un)" "$uri" "$here/get-job-attributes.test" > "$work/$case_name.ipp" 2>&1 ||
    fail "job $id at $queue: $(head -n 8 "$work/$case_name.ipp")"
  sed -n '/The job.s attributes/,$s/^        \([^ ]* ([^)]*) = .*\)$/\1/p' "$work/$case_name.ipp" > "$work/$case_name.job"
}

# expect_attr LINE...: each LINE is one attribute of the job, the only one
# of its name.
expect_attr() {
  for line in "$@"; do
    local name=${line%% *}
    grep -qxF -- "$line" "$work/$case_name.job" || fail "the job has no '$line': $(grep -F -- "$name (" "$work/$case_name.job")"
    [ "$(grep -c -- "^$name (" "$work/$case_name.job")" -le 1 ] || fail "the job has $name more than once"
  done
}

# expect_no_attr NAME...: the job carries no attribute NAME.
expect_no_attr() {
  for name in "$@"; do
    ! grep -q -- "^$name (" "$work/$case_name.job" || fail "the job carries $(grep -- "^$name (" "$work/$case_name.job")"
  done
}

# Each choice set from a script reaches the job, one job each, in the
# attribute the scheduler keeps for it (a PPD option under its keyword).
while IFS='|' read -r option line; do
  run "choice-${option%%=*}" "option $option
print" --printer "$features" --no-settings
  expect_status 0
  expect_job "$features"
  expect_attr "$line"
done <<'TABLE'
copies=3|copies (integer) = 3
collate=false|collate (boolean) = false
page-ranges=2-3,5|page-ranges (1setOf rangeOfInteger) = 2-3,5-5
number-up=4|number-up (integer) = 4
number-up-layout=tblr|number-up-layout (keyword) = tblr
orientation-requested=4|orientation-requested (enum) = landscape
sides=two-sided-short-edge|sides (keyword) = two-sided-short-edge
media=A4|media (keyword) = A4
InputSlot=Tray2|InputSlot (nameWithoutLanguage) = Tray2
output-order=reverse|output-order (nameWithoutLanguage) = reverse
page-set=even|page-set (nameWithoutLanguage) = even
TABLE

# A PPD option of the Printer Features, set by its keyword, reaches the job
# under it; PageSize goes in as media and the duplex option as sides, so
# that the job carries one value of each.  A choice the PPD lacks is named.
run features-option 'option Resolution=600dpi
option PageSize=A4
option Duplex=DuplexTumble
options
print' --printer "$features" --no-settings
expect_status 0
expect_out 'option: Resolution=600dpi (touched)' 'option: media=A4 (touched)' \
  'option: sides=two-sided-short-edge (touched)'
expect_no_out 'PageSize|Duplex='
expect_job "$features"
expect_attr 'Resolution (nameWithoutLanguage) = 600dpi' 'media (keyword) = A4' 'sides (keyword) = two-sided-short-edge'
expect_no_attr PageSize Duplex
run features-option-bad 'option Resolution=9000dpi
print' --printer "$features" --no-settings
expect_status 2
grep -qF 'line 1: Resolution has no choice "9000dpi" (its choices: 300dpi, 600dpi)' "$work/$case_name.err" ||
  fail "stderr: $(cat "$work/$case_name.err")"
# lpoptions name PPD options by keyword: the pane starts with them.
lpoptions -p "$features" -o Resolution=600dpi -o PageSize=A4 > /dev/null
run features-lpoptions 'features
options
print' --printer "$features" --no-settings
expect_status 0
expect_out '  choice: "600dpi" "600 DPI" marked' '  choice: "A4" "A4" marked' \
  'option: Resolution=600dpi (destination)' 'option: media=A4 (destination)'
expect_no_out 'PageSize='
expect_job "$features"
expect_attr 'Resolution (nameWithoutLanguage) = 600dpi' 'media (keyword) = A4'
lpoptions -x "$features" > /dev/null

# Pages 2 to 3, twice, two-sided, on A4, from a script, on the printer
# that has no two-sided option of its own: exactly that reaches the job.
run done-when 'option page-ranges=2-3
option copies=2
option sides=two-sided-long-edge
option media=A4
options
print' --printer "$orvane" --no-settings
expect_status 0
expect_out 'option: copies=2 (touched)' 'option: media=A4 (touched)' 'option: page-ranges=2-3 (touched)' \
  'option: sides=two-sided-long-edge (touched)'
expect_job "$orvane"
expect_attr 'page-ranges (rangeOfInteger) = 2-3' 'copies (integer) = 2' 'sides (keyword) = two-sided-long-edge' \
  'media (keyword) = A4'

# The starting values: the PPD's defaults, the server's, nothing touched;
# untouched, they reach the job as they are.
run starting 'options
print' --printer "$features" --no-settings
expect_status 0
expect_out 'option: media=Letter (printer)' 'option: InputSlot=Tray1 (printer)' \
  'option: sides=two-sided-long-edge (printer)' 'option: copies=1 (destination)'
expect_no_out 'touched|page-ranges'
expect_job "$features"
expect_attr 'media (keyword) = Letter' 'InputSlot (nameWithoutLanguage) = Tray1' \
  'sides (keyword) = two-sided-long-edge' 'copies (integer) = 1'
expect_no_attr page-ranges page-set output-order

# lpoptions of the destination and of an instance are the starting values
# and reach the job; the instance starts from its own.
lpoptions -p "$features" -o InputSlot=Tray2 -o number-up=2 > /dev/null
lpoptions -p "$features/draft" -o sides=one-sided -o number-up=4 -o media=A4 > /dev/null
run lpoptions 'options
print' --printer "$features" --no-settings
expect_status 0
expect_out 'option: InputSlot=Tray2 (destination)' 'option: number-up=2 (destination)' \
  'option: sides=two-sided-long-edge (printer)' 'option: media=Letter (printer)'
expect_job "$features"
expect_attr 'InputSlot (nameWithoutLanguage) = Tray2' 'number-up (integer) = 2' 'sides (keyword) = two-sided-long-edge'
run instance 'options
print' --printer "$features/draft" --no-settings
expect_status 0
expect_out 'option: InputSlot=Tray2 (destination)' 'option: number-up=4 (destination)' \
  'option: sides=one-sided (destination)' 'option: media=A4 (destination)'
expect_job "$features"
expect_attr 'InputSlot (nameWithoutLanguage) = Tray2' 'number-up (integer) = 4' 'sides (keyword) = one-sided' \
  'media (keyword) = A4'

# -o goes over lpoptions, as lp takes it: repeated, several in one
# argument, glued to the -o.
run dash-o 'options
print' --printer "$features" --no-settings -o InputSlot=Tray1 -o 'number-up=6 orientation-requested=5' -opage-set=odd
expect_status 0
expect_out 'option: InputSlot=Tray1 (command line)' 'option: number-up=6 (command line)' \
  'option: orientation-requested=5 (command line)' 'option: page-set=odd (command line)'
expect_job "$features"
expect_attr 'InputSlot (nameWithoutLanguage) = Tray1' 'number-up (integer) = 6' \
  'orientation-requested (enum) = reverse-landscape' 'page-set (nameWithoutLanguage) = odd'
run dash-o-bad 'print' --printer "$features" --no-settings -o 'copies=0'
expect_status 2
grep -qF -- '-o "copies=0": copies is a whole number from 1 to 9999, not "0"' "$work/$case_name.err" ||
  fail "stderr: $(cat "$work/$case_name.err")"
run option-bad 'option number-up=3
print' --printer "$features" --no-settings
expect_status 2
grep -qF 'line 1: number-up is 1, 2, 4, 6, 9 or 16, not "3"' "$work/$case_name.err" ||
  fail "stderr: $(cat "$work/$case_name.err")"
lpoptions -x "$features" > /dev/null
lpoptions -x "$features/draft" > /dev/null

# The printer keeps what the person chose for it but the document's
# choices: after a print to another printer, its next dialog starts with
# them, copies and pages afresh; an untouched choice follows lpoptions.
settings=$work/kept.plist
run keep-first 'option media=A4
option InputSlot=Tray2
option copies=3
option page-ranges=1
print' --printer "$features" --settings "$settings"
expect_status 0
expect_job "$features"
expect_attr 'media (keyword) = A4' 'InputSlot (nameWithoutLanguage) = Tray2' 'copies (integer) = 3'
run keep-other 'options
option number-up=2
print' --printer "$orvane" --settings "$settings"
expect_status 0
expect_no_out 'InputSlot|kept'
lpoptions -p "$features" -o sides=one-sided > /dev/null
run keep-back 'options
print' --printer "$features" --settings "$settings"
expect_status 0
expect_out 'option: media=A4 (kept)' 'option: InputSlot=Tray2 (kept)' 'option: copies=1 (destination)' \
  'option: sides=one-sided (destination)'
expect_no_out 'page-ranges|number-up=2'
expect_job "$features"
expect_attr 'media (keyword) = A4' 'InputSlot (nameWithoutLanguage) = Tray2' 'copies (integer) = 1' \
  'sides (keyword) = one-sided'
expect_no_attr page-ranges
run keep-other-back 'options' --printer "$orvane" --settings "$settings"
expect_out 'option: number-up=2 (kept)'
expect_no_out 'InputSlot'
lpoptions -x "$features" > /dev/null

# In one dialog: the touched copies go along to another printer, its paper
# stays its own; a new dialog starts copies afresh.
run switch 'option copies=2
option InputSlot=Tray2
select-printer "'"$orvane"'"
options
print
dialog
options' --printer "$features" --no-settings
expect_status 0
expect_out 'option: copies=2 (touched)' 'option: copies=1 (destination)'
expect_no_out 'InputSlot'
expect_job "$orvane"
expect_attr 'copies (integer) = 2'

finish choices_test
