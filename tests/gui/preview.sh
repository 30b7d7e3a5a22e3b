#!/usr/bin/env bash
# The preview window on a private X server:
#
#   preview.sh GUI_PREVIEW_TEST WORK_DIR
#
# runs every case of gui_preview_test under Xvfb (Qt's xcb platform), where
# the desktop's opener is there: a PDF's pages shown and closed with
# Escape and Close, and a document the window cannot show (a text, a
# damaged PDF) handed to the desktop's viewer, here a handler of the test's
# own found through XDG_DATA_HOME and the test's mimeapps.list (never a
# real viewer: the data and configuration folders are the test's alone);
# and the Print dialog's Preview button in the window: the preview over
# the dialog and Escape back to it as it was, the button disabled without a
# document, a text handed to that handler and then printed.
set -uo pipefail

exe=${1:?usage: preview.sh GUI_PREVIEW_TEST WORK_DIR}
work=${2:?usage: preview.sh GUI_PREVIEW_TEST WORK_DIR}
source "$(dirname "$0")/xvfb.sh"
gui_test_begin preview Xvfb xdg-open
away_from_printers
xvfb_start
export TMPDIR=$work XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS BROWSER
GUI_PREVIEW_ON_DISPLAY=1 timeout 120 "$exe" > "$work/test.out" 2>&1
status=$?
cat "$work/test.out"
[ "$status" -eq 0 ] || die "gui_preview_test on the display: exit status $status"
for case in GuiPreview.AThreePagePdfShowsThreePagesAndEscapeClosesIt GuiPreview.WhatCannotBeShownGoesToTheDesktopsViewer \
  GuiPreviewButton.ShowsTheDocumentOverTheDialogAndEscapeReturnsToIt GuiPreviewButton.IsDisabledWithoutADocument \
  GuiPreviewButton.ADocumentThatCannotBeShownIsToldAndStillPrints; do
  grep -qF "[       OK ] $case" "$work/test.out" || die "$case did not pass on the display"
done
echo "preview: passed"
