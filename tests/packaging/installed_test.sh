#!/usr/bin/env bash
# An installed print-dialog, run as a person runs it, with no build tree in
# reach:
#
#   installed_test.sh PREFIX VERSION [--no-path-check] [--no-gui] [--hide DIR]...
#                     [--installed-as DIR] [--sysconfdir DIR]
#
# PREFIX is an installed tree: cmake --install's prefix, or usr/ of the
# package unpacked with dpkg -x.  --installed-as names the prefix it was
# installed for (PREFIX itself; the package's is /usr), --sysconfdir the
# folder of its files under etc (PREFIX/etc; the package's, etc/ beside
# usr/).  The tree is copied into a scratch folder
# first, so what runs is a copy in another place than it was installed to.
# As root, the cases then run in a mount namespace of their own in which the
# source tree (and so the build trees in it) and each --hide DIR are empty
# folders: a file of the build tree that the installed program needed would
# be missing.  Elsewhere the path check below stands for that.
#
#   layout     every file in its place; the platform library only in the
#              product's own library folder
#   paths      no installed file holds a path of the source or build tree
#              (--no-path-check: a sanitizer build, whose instrumentation
#              keeps source file names); run paths are relative ($ORIGIN),
#              and each binary finds the libraries it links by itself, the
#              platform library in the tree
#   version    --version prints "print-dialog VERSION"
#   example    script mode on the example printer: the resources and the
#              extension are found, the pane works
#   extensions an extension in $XDG_DATA_HOME/print-dialog/Extensions is
#              loaded instead of the system's; --plugin overrides it
#   manual     man --warnings and lexgrog on the installed manual page; man
#              finds it through MANPATH
#   desktop    desktop-file-validate on the desktop entry; its icon is in the
#              hicolor theme and well-formed
#   agent      the agent's XDG autostart entry (etc/xdg/autostart), validated,
#              runs print-dialog --agent from the path; the systemd user unit
#              (lib/systemd/user) is bound to graphical-session.target,
#              restarts on failure and starts the installed program by its
#              path, and systemd-analyze verify takes it, where it is there
#   cups       beside a private scheduler (tests/cups/spooler.sh):
#              --list-printers, and a script-mode print with codes asked for
#              at Print to the default queue, the job read back with ipptool
#   open-with  the desktop entry's Exec line with a document, under Xvfb: the
#              window opens on the default printer, a click on Print sends
#              the document (--no-gui: a build without the window; skipped)
#
# Prints "installed_test: N passed, N failed" and exits 1 when a case failed.
set -uo pipefail

stage=${INSTALLED_TEST_STAGE:-outer}

if [ "$stage" = outer ]; then
  usage() {
    echo "usage: $0 PREFIX VERSION [--no-path-check] [--no-gui] [--hide DIR]... [--installed-as DIR] [--sysconfdir DIR]" >&2
    exit 2
  }
  [ $# -ge 2 ] || usage
  prefix=$(cd "$1" 2>/dev/null && pwd) || { echo "installed_test: no folder $1" >&2; exit 1; }
  export INSTALLED_TEST_VERSION=$2
  shift 2
  export INSTALLED_TEST_PATH_CHECK=1 INSTALLED_TEST_GUI=1 INSTALLED_TEST_AS=$prefix
  sysconfdir=$prefix/etc
  here=$(cd "$(dirname "$0")" && pwd)
  source_root=$(cd "$here/../.." && pwd)
  hide=("$source_root")
  while [ $# -gt 0 ]; do
    case "$1" in
      --no-path-check) INSTALLED_TEST_PATH_CHECK=0; shift ;;
      --no-gui) INSTALLED_TEST_GUI=0; shift ;;
      --hide) hide+=("$(cd "${2:?}" && pwd)"); shift 2 ;;
      --installed-as) INSTALLED_TEST_AS=${2:?}; shift 2 ;;
      --sysconfdir) sysconfdir=${2:?}; shift 2 ;;
      *) usage ;;
    esac
  done

  # Socket paths are limited to about 100 bytes: stay short and in /tmp.
  work=$(mktemp -d /tmp/installed.XXXXXX) || exit 1
  trap 'rm -rf "$work"' EXIT
  chmod 0755 "$work"
  # The tree, and the test files it is checked with, copied out of the
  # source tree.
  cp -a "$prefix" "$work/tree"
  if [ -d "$sysconfdir" ]; then cp -a "$sysconfdir" "$work/etc"; else mkdir "$work/etc"; fi
  mkdir -p "$work/tests"
  cp -a "$here/../cups" "$work/tests/cups"
  cp "$0" "$here/cases.sh" "$work/tests/"
  export INSTALLED_TEST_WORK=$work INSTALLED_TEST_TREE=$work/tree CASES_RESULTS=$work/results
  source "$here/cases.sh"
  # The folders no installed file may name, and that are hidden.
  export INSTALLED_TEST_SOURCE=$source_root INSTALLED_TEST_PATHS="${hide[*]}" INSTALLED_TEST_HIDE="${hide[*]}"
  : > "$CASES_RESULTS"

  export INSTALLED_TEST_STAGE=inside
  if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    unshare -m --propagation private bash "$work/tests/installed_test.sh"
  else
    echo "installed_test: cannot hide the source tree (unshare -m needs root); the path check stands for it" >&2
    INSTALLED_TEST_HIDE="" bash "$work/tests/installed_test.sh"
  fi
  status=$?
  if [ "$status" -ne 0 ]; then begin cases; fail "the cases ended with status $status"; end; fi
  grep '^skip ' "$CASES_RESULTS" | sed 's/^skip /installed_test: skipped /' >&2
  summary installed_test
  exit
fi

# ---- The cases ---------------------------------------------------------------
work=$INSTALLED_TEST_WORK
tree=$INSTALLED_TEST_TREE
version=$INSTALLED_TEST_VERSION
exe=$tree/bin/print-dialog
tests=$work/tests
cd "$work" || exit 1
export LANG=C
unset LC_ALL LC_MESSAGES WAYLAND_DISPLAY DISPLAY XDG_DATA_HOME

source "$tests/cases.sh"
skip() { echo "skip $1: $2" >> "$CASES_RESULTS"; }

if [ "$stage" = inside ]; then
  for dir in $INSTALLED_TEST_HIDE; do
    mount -t tmpfs -o size=64k,mode=0755 print-dialog-hidden "$dir" ||
      { echo "installed_test: cannot hide $dir" >&2; exit 1; }
  done
  # Away from this machine's printers and the user's own files.
  export HOME=$work/home CUPS_SERVER=$work/no-cups.sock
  unset XDG_CONFIG_HOME XDG_CACHE_HOME LPDEST PRINTER CUPS_SERVERROOT
  mkdir -p "$HOME"

  begin layout
  for file in bin/print-dialog lib/print-dialog/libPlatform.so \
              lib/print-dialog/Extensions/Accounting.plugin/Contents/Info.plist \
              lib/print-dialog/Extensions/Accounting.plugin/Contents/MacOS/Accounting \
              lib/print-dialog/Extensions/Accounting.plugin/Contents/Resources/Base.lproj/Accounting.nib \
              lib/print-dialog/Extensions/Accounting.plugin/Contents/Resources/English.lproj/Localizable.strings \
              lib/print-dialog/Extensions/Accounting.plugin/Contents/Resources/German.lproj/Accounting.strings \
              share/print-dialog/PrintDialog.bundle/Contents/Resources/Base.lproj/Dialog.nib \
              share/print-dialog/PrintDialog.bundle/Contents/Resources/German.lproj/Dialog.strings \
              share/print-dialog/PrimaryPDE.bundle/Contents/Info.plist \
              share/print-dialog/Orvane.ppd share/print-dialog/OtherMaker.ppd share/print-dialog/Document.ps \
              share/print-dialog/sample-print.script share/applications/print-dialog.desktop \
              share/icons/hicolor/scalable/apps/print-dialog.svg share/man/man1/print-dialog.1.gz \
              share/doc/print-dialog/README.md share/doc/print-dialog/Host/CUPS.md \
              lib/systemd/user/print-dialog-agent.service; do
    [ -f "$tree/$file" ] || fail "no $file"
  done
  [ -x "$exe" ] || fail "bin/print-dialog is not executable"
  others=$(find "$tree" -name 'libPlatform*' ! -path "$tree/lib/print-dialog/*")
  [ -z "$others" ] || fail "the platform library outside lib/print-dialog: $others"
  [ -z "$(find "$tree" -name README.md ! -path "$tree/share/doc/*")" ] ||
    fail "a developers' README.md outside the documentation: $(find "$tree" -name README.md ! -path "$tree/share/doc/*")"
  if [ -n "$INSTALLED_TEST_HIDE" ] && [ -n "$(ls -A "$INSTALLED_TEST_SOURCE")" ]; then
    fail "the source tree $INSTALLED_TEST_SOURCE is not hidden"
  fi
  end

  begin paths
  if [ "$INSTALLED_TEST_PATH_CHECK" = 1 ]; then
    # The source tree, and the build trees outside it that were named.
    # (The user unit names the program where it was installed, which the
    # agent case checks.)
    for dir in $INSTALLED_TEST_PATHS; do
      held=$(grep -rlaF --exclude=print-dialog-agent.service -- "$dir" "$tree")
      [ -z "$held" ] || fail "files that hold the path $dir: $held"
    done
  fi
  while IFS= read -r -d '' file; do
    head -c 4 "$file" | grep -q 'ELF' || continue
    runpath=$(readelf -d "$file" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]/\1/p')
    for entry in ${runpath//:/ }; do
      [[ "$entry" == '$ORIGIN'* ]] || fail "${file#"$tree"/} has the run path $entry"
    done
    # Each binary finds every library it links by itself, the platform
    # library in the tree's own folder.
    libraries=$(ldd "$file" 2>&1)
    [[ "$libraries" != *"not found"* ]] || fail "${file#"$tree"/}: $(grep 'not found' <<< "$libraries")"
    platform=$(sed -n 's/^[[:space:]]*libPlatform\.so => \([^ ]*\) .*/\1/p' <<< "$libraries")
    [ -z "$platform" ] || [ "$(readlink -f "$platform")" = "$(readlink -f "$tree/lib/print-dialog/libPlatform.so")" ] ||
      fail "${file#"$tree"/} links $platform"
  done < <(find "$tree" -type f -print0)
  [ -n "$(readelf -d "$exe" | grep -F '$ORIGIN/../lib/print-dialog')" ] ||
    fail "print-dialog's run path does not lead to lib/print-dialog: $(readelf -d "$exe" | grep PATH)"
  end

  begin version
  got=$(timeout 20 "$exe" --version 2>&1)
  [ "$got" = "print-dialog $version" ] || fail "--version printed: $got"
  end

  begin example
  out=$(printf 'printer\nsummary\nchoose 100 3\nsummary\n' | timeout 60 "$exe" --no-settings --script - 2> "$work/example.err")
  status=$?
  want='printer: "Orvane" "Orvane KVP-2050 PS"
summary: " Accounting" " Disabled"
summary: " Accounting" " Enabled"'
  [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/example.err")"
  [ "$out" = "$want" ] || fail "got: $out"
  grep -qF "the dialog shows the example printer" "$work/example.err" || fail "stderr: $(cat "$work/example.err")"
  end

  begin extensions
  export XDG_DATA_HOME=$work/data
  user=$XDG_DATA_HOME/print-dialog/Extensions
  mkdir -p "$user"
  # A copy of the system's extension in the user's folder runs; a broken
  # one there is the one loaded, and --plugin goes past it.
  cp -a "$tree/lib/print-dialog/Extensions/Accounting.plugin" "$user/"
  out=$(printf 'choose 100 3\nsummary\n' | timeout 60 "$exe" --no-settings --script - 2> "$work/user.err")
  [ "$out" = 'summary: " Accounting" " Enabled"' ] || fail "the user's copy: $out $(cat "$work/user.err")"
  : > "$user/Accounting.plugin/Contents/Info.plist"
  printf 'summary\n' | timeout 60 "$exe" --no-settings --script - > /dev/null 2> "$work/broken.err"
  status=$?
  [ "$status" -eq 1 ] || fail "a broken extension in the user's folder: exit status $status"
  grep -qF "cannot load the plug-in $user/Accounting.plugin:" "$work/broken.err" ||
    fail "not the user's extension loaded: $(cat "$work/broken.err")"
  out=$(printf 'summary\n' | timeout 60 "$exe" --no-settings --plugin "$tree/lib/print-dialog/Extensions/Accounting.plugin" \
        --script - 2> "$work/plugin.err")
  [ "$out" = 'summary: " Accounting" " Disabled"' ] || fail "--plugin: $out $(cat "$work/plugin.err")"
  unset XDG_DATA_HOME
  end

  begin manual
  page=$tree/share/man/man1/print-dialog.1.gz
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > "$work/manual.txt")
  [ -z "$warnings" ] || fail "man --warnings: $warnings"
  grep -q '^EXIT STATUS' "$work/manual.txt" || fail "the page does not render: $(head -5 "$work/manual.txt")"
  whatis=$(lexgrog "$page" 2>&1)
  [[ "$whatis" == *': "print-dialog - '* ]] || fail "lexgrog: $whatis"
  found=$(MANPATH=$tree/share/man man -w print-dialog 2>&1)
  [ "$found" = "$page" ] || fail "man -w print-dialog with MANPATH=$tree/share/man: $found"
  end

  begin desktop
  entry=$tree/share/applications/print-dialog.desktop
  if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$entry" 2>&1)
    [ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
  else
    fail "desktop-file-validate is not installed (desktop-file-utils)"
  fi
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$tree/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon.svg in the hicolor theme"
  xmllint --noout "$tree/share/icons/hicolor/scalable/apps/$icon.svg" 2>&1 || fail "the icon is not well-formed"
  end

  begin agent
  autostart=$work/etc/xdg/autostart/print-dialog-agent.desktop
  if [ ! -f "$autostart" ]; then
    fail "no autostart entry xdg/autostart/print-dialog-agent.desktop"
  elif command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$autostart" 2>&1)
    [ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate on the autostart entry: $out"
    for field in 'Exec=print-dialog --agent' 'TryExec=print-dialog' 'NoDisplay=true' 'Terminal=false'; do
      grep -qxF "$field" "$autostart" || fail "the autostart entry has no $field"
    done
    [ "$(PATH="$tree/bin:$PATH" command -v "$(sed -n 's/^TryExec=//p' "$autostart")")" = "$exe" ] ||
      fail "the autostart entry does not run the installed program"
  fi
  unit=$tree/lib/systemd/user/print-dialog-agent.service
  for field in 'PartOf=graphical-session.target' 'After=graphical-session.target' \
               'WantedBy=graphical-session.target' 'Restart=on-failure' \
               "ExecStart=$INSTALLED_TEST_AS/bin/print-dialog --agent"; do
    grep -qxF "$field" "$unit" || fail "the user unit has no $field: $(grep -v '^#' "$unit" | tr '\n' ' ')"
  done
  if command -v systemd-analyze >/dev/null; then
    # A user manager of the test's own checks the unit offline; the copy
    # starts this tree's program, and its manual page is found in the tree.
    mkdir -p -m 0700 "$work/runtime" && mkdir -p "$work/units"
    sed "s|^ExecStart=$INSTALLED_TEST_AS/bin/|ExecStart=$tree/bin/|" "$unit" > "$work/units/print-dialog-agent.service"
    out=$(XDG_RUNTIME_DIR=$work/runtime MANPATH=$tree/share/man \
          systemd-analyze verify --user "$work/units/print-dialog-agent.service" 2>&1)
    [ $? -eq 0 ] && [ -z "$out" ] || fail "systemd-analyze verify --user: $out"
  else
    skip agent-verify "systemd-analyze is not installed (systemd)"
  fi
  end

  if command -v ipptool >/dev/null; then
    INSTALLED_TEST_STAGE=scheduler bash "$tests/cups/spooler.sh" run -- bash "$tests/installed_test.sh"
    status=$?
    [ "$status" -eq 0 ] || { begin scheduler; fail "the scheduler's cases ended with status $status"; end; }
  else
    skip cups "ipptool is not installed (cups-ipp-utils)"
  fi
  exit 0
fi

# ---- Beside the private scheduler (stage "scheduler") -------------------------
[ "$stage" = scheduler ] || { echo "installed_test: unknown stage $stage" >&2; exit 2; }
orvane=$CUPS_TEST_RECORDER

begin cups
out=$(timeout 60 "$exe" --list-printers 2> "$work/list.err")
[ $? -eq 0 ] || fail "--list-printers: $(cat "$work/list.err")"
[[ "$out" == *"destination: \"$orvane\" maker=\"Orvane\" model=\"Orvane Recorder\" state=idle accepting=1 default=1"* ]] ||
  fail "--list-printers: $out"
printf 'choose 100 3\nprint\ntype 501 "4711"\ntype 503 "k-42"\nclick 1000\n' |
  timeout 60 "$exe" --settings "$work/cups.plist" --script - > "$work/cups.out" 2> "$work/cups.err"
status=$?
[ "$status" -eq 0 ] || fail "the print: exit status $status: $(cat "$work/cups.err")"
grep -qxF 'print: accepted' "$work/cups.out" || fail "the print: $(cat "$work/cups.out")"
id=$(sed -n "s/^job: $orvane-\([0-9][0-9]*\)\$/\1/p" "$work/cups.out")
if [ -z "$id" ]; then
  fail "no job at $orvane: $(cat "$work/cups.out")"
else
  uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's|/|%2F|g')/printers/$orvane"
  ipptool -t -d "job=$id" -d user_code=4711 -d account_code=k-42 -d on=3 -d prm=1 -d uid=4711 -d aid=k-42 \
    "$uri" "$tests/cups/get-job.test" > "$work/cups.ipp" 2>&1
  grep -q "Summary: 2 tests, 2 passed" "$work/cups.ipp" ||
    fail "the job's attributes: $(grep -E 'FAIL|EXPECTED|GOT|ipptool:' "$work/cups.ipp" | head -n 8)"
fi
! grep -qF -e 4711 -e k-42 "$work/cups.out" "$work/cups.err" || fail "a code shows in the output"
end

if [ "$INSTALLED_TEST_GUI" != 1 ]; then
  skip open-with "a build without the window"
  exit 0
fi
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { skip open-with "$tool is not installed"; exit 0; }
done

begin open-with
export QT_QPA_PLATFORM=xcb
xvfb_pid="" dialog_pid=""
cleanup() {
  [ -n "$dialog_pid" ] && kill "$dialog_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
document="$work/My report.txt"
printf 'a document opened with print-dialog\n' > "$document"
# The Exec line as a launcher expands it: %F is the files, each one word.
entry=$tree/share/applications/print-dialog.desktop
read -r -a words <<< "$(sed -n 's/^Exec=//p' "$entry")"
command=()
for word in "${words[@]}"; do
  case "$word" in
    %F | %f | %U | %u) command+=("$document") ;;
    *) command+=("$word") ;;
  esac
done
export PATH="$tree/bin:$PATH"
[ "$(command -v "${command[0]}")" = "$exe" ] || fail "Exec runs ${command[0]}, not the installed program"
# Where Print is, from script mode.
bounds=$(printf 'show 6\n' | timeout 60 "$exe" --no-settings --script - 2>/dev/null |
         sed -n 's/^control 6: .* bounds=\([0-9-]*\),\([0-9-]*\),\([0-9-]*\),\([0-9-]*\) focus=[01]$/\1 \2 \3 \4/p')
read -r top left bottom right <<< "$bounds"
[ -n "${right:-}" ] || fail "no bounds of Print: $bounds"
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  fail "Xvfb did not start: $(cat "$work/xvfb.log")"
else
  export DISPLAY=:$(head -n 1 "$work/display")
  timeout 90 "${command[@]}" < /dev/null > "$work/open.out" 2> "$work/open.err" &
  dialog_pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Print$' 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then
    fail "no Print window: $(cat "$work/open.err")"
  else
    xdotool mousemove --window "$window" $(((left + right) / 2)) $(((top + bottom) / 2)) click 1
    wait "$dialog_pid"
    status=$?
    dialog_pid=""
    [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/open.err")"
    id=$(sed -n "s/^job: $orvane-\([0-9][0-9]*\)\$/\1/p" "$work/open.out")
    if [ -z "$id" ]; then
      fail "no job at the default printer $orvane: $(cat "$work/open.out") $(cat "$work/open.err")"
    else
      spooled=$(printf '%s/spool/d%05d-001' "$CUPS_TEST_DIR" "$id")
      cmp -s "$spooled" "$document" || fail "the job's document is not the file opened"
    fi
  fi
fi
end
exit 0
