# What an installation brings: the manual page (rendered without a warning,
# every option and script command in it), the desktop entry and its icon,
# and the installed tree itself, installed from this build into a folder of
# its own and run from a copy of it by tests/packaging/installed_test.sh
# (the Debian package is tested the same way by scripts/package --test).
set(PACKAGING_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)

add_test(NAME packaging.manual-page
  COMMAND bash ${PACKAGING_TEST_DIR}/manual_page_test.sh ${CMAKE_BINARY_DIR}/packaging/print-dialog.1
          $<TARGET_FILE:print-dialog> ${CMAKE_SOURCE_DIR}/README.md)
set_tests_properties(packaging.manual-page PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)

find_program(PACKAGING_DESKTOP_FILE_VALIDATE desktop-file-validate NO_CACHE)
if(PACKAGING_DESKTOP_FILE_VALIDATE)
  # A hint is as much a failure as an error: the output must be empty.  The
  # menu entry and the agent's autostart entry.
  add_test(NAME packaging.desktop-entry
    COMMAND sh -c "out=$(\"$0\" \"$@\" 2>&1) && [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
            ${PACKAGING_DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/packaging/print-dialog.desktop
            ${CMAKE_SOURCE_DIR}/packaging/print-dialog-agent.desktop)
  set_tests_properties(packaging.desktop-entry PROPERTIES TIMEOUT 60)
else()
  message(STATUS "packaging tests: desktop-file-validate not found (desktop-file-utils); "
                 "packaging.desktop-entry is left out")
endif()

# The installed tree.  A sanitizer build keeps source file names in its
# instrumentation, so there the search for build-tree paths is left out; a
# build without the window has no window to open a document in.
set(installed_flags)
if(ACCOUNTING_SANITIZE)
  list(APPEND installed_flags --no-path-check)
endif()
if(NOT TARGET PrintDialogGui)
  list(APPEND installed_flags --no-gui)
endif()
cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${CMAKE_BINARY_DIR} NORMALIZE build_in_source)
if(NOT build_in_source)
  list(APPEND installed_flags --hide ${CMAKE_BINARY_DIR})
endif()
add_test(NAME packaging.install
  COMMAND bash ${PACKAGING_TEST_DIR}/install_test.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
          ${CMAKE_BINARY_DIR}/packaging-test/stage ${PROJECT_VERSION} ${installed_flags})
set_tests_properties(packaging.install PROPERTIES TIMEOUT 240)
