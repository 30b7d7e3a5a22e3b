#!/usr/bin/env bash
# The manual page print-dialog(1) as the build makes it:
#
#   manual_page_test.sh PAGE PRINT_DIALOG README
#
#   format    man --warnings renders it without a warning, and lexgrog reads
#             its NAME line as apropos and whatis will
#   options   every option of print-dialog --help is in OPTIONS, and in the
#             README's option table, and every option OPTIONS describes is
#             one print-dialog takes
#   commands  the README's script table and the entries of SCRIPT LANGUAGE
#             are, line for line, those that print-dialog --script-commands
#             prints from the program's table of commands
#
# Prints "manual_page_test: N passed, N failed" and exits 1 when a case failed.
set -uo pipefail

page=${1:?usage: manual_page_test.sh PAGE PRINT_DIALOG README}
exe=${2:?usage: manual_page_test.sh PAGE PRINT_DIALOG README}
readme=${3:?usage: manual_page_test.sh PAGE PRINT_DIALOG README}
for tool in man lexgrog; do
  command -v $tool >/dev/null || { echo "manual_page_test: $tool is not installed (man-db); skipping" >&2; exit 77; }
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
CASES_RESULTS=$work/results
source "$(dirname "$0")/cases.sh"

# section NAME: the lines of the rendered section NAME, up to the next one.
section() { awk -v name="$1" '/^[A-Z]/ {on = ($0 == name); next} on' "$work/page.txt"; }
# tags: the lines of standard input that start an item (after a blank
# line, indented as a tag is).
tags() { awk 'prev == "" && /^       [^ ]/ {print} {prev = $0}'; }
# words: one per line, sorted, without repeats.
set_of() { tr ' ' '\n' | sed '/^$/d' | sort -u; }

begin format
warnings=$(LANG=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > "$work/page.txt")
[ -z "$warnings" ] || fail "man --warnings: $warnings"
for name in NAME SYNOPSIS DESCRIPTION OPTIONS "SCRIPT LANGUAGE" "EXIT STATUS" ENVIRONMENT FILES; do
  grep -qx "$name" "$work/page.txt" || fail "no section $name"
done
for variable in CUPS_SERVER PRINTER LPDEST XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME; do
  section ENVIRONMENT | grep -qw "$variable" || fail "ENVIRONMENT does not name $variable"
done
whatis=$(lexgrog "$page" 2>&1)
[[ "$whatis" == *': "print-dialog - '?*'"' ]] || fail "lexgrog: $whatis"
end

begin options
usage=$("$exe" --help | grep -o -e '--[a-z-]*' | set_of)
[ -n "$usage" ] || fail "no options in print-dialog --help"
described=$(section OPTIONS | grep -o -e '--[a-z-]*' | set_of)
tags=$(section OPTIONS | tags | grep -o -e '--[a-z-]*' | set_of)
table=$(sed -n '/^| Option | Meaning/,/^$/p' "$readme" | grep -o -e '--[a-z-]*' | set_of)
missing=$(comm -23 <(echo "$usage") <(echo "$described"))
[ -z "$missing" ] || fail "options of --help that OPTIONS does not describe: $missing"
missing=$(comm -23 <(echo "$usage") <(echo "$table"))
[ -z "$missing" ] || fail "options of --help that the README's option table lacks: $missing"
extra=$(comm -13 <(echo "$usage") <(echo "$tags"))
[ -z "$extra" ] || fail "options in OPTIONS that --help does not know: $extra"
end

begin commands
# The program's table of script commands (Host/Script/ScriptCommands.cpp)
# holds each command's row of the README's script table and its entry in
# SCRIPT LANGUAGE; print-dialog --script-commands prints them, and the
# committed documents must hold them as they are, in the same order.
rows=$("$exe" --script-commands=readme)
in_readme=$(sed -n '/^| Command | Effect |/,/^$/p' "$readme" | sed '1,2d;/^$/d')
[ -n "$rows" ] || fail "print-dialog --script-commands=readme printed nothing"
[ "$rows" = "$in_readme" ] || fail "the README's script table is not the program's table (< program, > README):
$(diff <(echo "$rows") <(echo "$in_readme"))"
# SCRIPT LANGUAGE from its first .TP to the .PP that ends the commands.
entries=$("$exe" --script-commands=manual)
in_page=$(awk '/^\.SH SCRIPT LANGUAGE/ {on = 1; next} on && /^\.(SH|PP)/ {exit} on && /^\.TP/ {tp = 1} on && tp' "$page")
[ -n "$entries" ] || fail "print-dialog --script-commands=manual printed nothing"
[ "$entries" = "$in_page" ] || fail "SCRIPT LANGUAGE is not the program's table (< program, > page):
$(diff <(echo "$entries") <(echo "$in_page"))"
end

summary manual_page_test
