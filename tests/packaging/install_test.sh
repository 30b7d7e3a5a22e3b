#!/usr/bin/env bash
# The tree that `cmake --install` makes of a build, run as installed:
#
#   install_test.sh CMAKE BUILD_DIR STAGE VERSION [installed_test.sh's flags]
#
# Installs BUILD_DIR into the folder STAGE (made anew; --strip, as a package
# is) and runs installed_test.sh on it.
set -uo pipefail
cmake=${1:?usage: install_test.sh CMAKE BUILD_DIR STAGE VERSION [FLAG...]}
build=${2:?} stage=${3:?} version=${4:?}
shift 4
rm -rf "$stage"
mkdir -p "$stage"
if ! "$cmake" --install "$build" --prefix "$stage" --strip > "$stage.log" 2>&1; then
  cat "$stage.log" >&2
  exit 1
fi
exec bash "$(dirname "$0")/installed_test.sh" "$stage" "$version" "$@"
