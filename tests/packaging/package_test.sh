#!/usr/bin/env bash
# The Debian package of print-dialog, as a fresh Debian 12 machine gets it:
#
#   package_test.sh print-dialog_VERSION_ARCH.deb
#
#   control    the package's name and version (the project's, in
#              CMakeLists.txt); every file under /usr, but the agent's
#              autostart entry in /etc/xdg/autostart, a conffile; all owned
#              by root
#   depends    each shared library that an installed binary links (its
#              NEEDED entries, but the package's own platform library),
#              and libcups, which print-dialog loads at its first call,
#              belongs to a package that Depends names, so that apt-get
#              install ./print-dialog_*.deb brings it; apt-get resolves
#              Depends (a simulated install)
#   installed  the package unpacked into a scratch root (dpkg -x), and its
#              usr/ run by installed_test.sh: the layout, no build-tree
#              path, --version, the extension folders, the manual page, the
#              desktop entry, the agent's autostart entry and user unit,
#              --list-printers and a script-mode print with
#              the pane's codes to a private scheduler, the desktop entry's
#              Exec line under Xvfb, all from the unpacked tree
#
# Prints "package_test: N passed, N failed" and exits 1 when a case failed.
set -uo pipefail

deb=${1:?usage: package_test.sh print-dialog_VERSION_ARCH.deb}
[ -f "$deb" ] || { echo "package_test: no file $deb" >&2; exit 1; }
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
here=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
[ -n "$version" ] || { echo "package_test: no project(... VERSION ...) in CMakeLists.txt" >&2; exit 1; }

root=$(mktemp -d /tmp/package-test.XXXXXX) || exit 1
trap 'rm -rf "$root" "$root.results"' EXIT
CASES_RESULTS=$root.results
source "$here/cases.sh"

begin control
[ "$(dpkg-deb -f "$deb" Package)" = print-dialog ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version), the project's $version"
autostart=./etc/xdg/autostart/print-dialog-agent.desktop
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
outside=$(grep -v -x -e '\./' -e '\./usr/.*' -e '\./etc/' -e '\./etc/xdg/' -e '\./etc/xdg/autostart/' -e "$autostart" \
          <<< "$contents")
[ -z "$outside" ] || fail "files outside /usr: $outside"
grep -qxF "$autostart" <<< "$contents" || fail "no $autostart"
conffiles=$(dpkg-deb -I "$deb" conffiles 2>&1)
[ "$conffiles" = "${autostart#.}" ] || fail "conffiles: $conffiles"
owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" {print $2, $6}')
[ -z "$owners" ] || fail "files not owned by root: $owners"
end

dpkg -x "$deb" "$root" || { echo "package_test: dpkg -x failed" >&2; exit 1; }

begin depends
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no Depends"
# The package names in Depends, without versions or alternatives' bars.
names=" $(printf '%s' "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/^ *//; s/ *$//' | tr '\n' ' ') "
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q 'ELF' || continue
  loaded=""
  [ "$(basename "$file")" = print-dialog ] && loaded=libcups.so.2
  for needed in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') $loaded; do
    [ "$needed" = libPlatform.so ] && continue
    path=$(ldconfig -p | awk -v lib="$needed" '$1 == lib && /x86-64|x32|64bit/ {print $NF; exit}')
    [ -n "$path" ] || path=$(ldconfig -p | awk -v lib="$needed" '$1 == lib {print $NF; exit}')
    if [ -z "$path" ]; then
      fail "${file#"$root"} needs $needed, which this machine does not have"
      continue
    fi
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
    [[ "$names" == *" $owner "* ]] || fail "${file#"$root"} needs $needed of $owner, which Depends does not name: $depends"
  done
done < <(find "$root" -type f -print0)
if apt-get --version >/dev/null 2>&1; then
  apt-get install --simulate --no-install-recommends "$deb" > "$root.apt" 2>&1 ||
    fail "apt-get cannot install the package: $(tail -n 5 "$root.apt")"
  rm -f "$root.apt"
fi
end

begin installed
bash "$here/installed_test.sh" "$root/usr" "$version" --installed-as /usr --sysconfdir "$root/etc" ||
  fail "installed_test.sh failed"
end

summary package_test
