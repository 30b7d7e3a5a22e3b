# The GUI's tests.  The gui_*_test programs link the Qt renderer and window
# (PrintDialogGui) when the build has them; without Qt they compile to a
# skipped test that says so.  gui.drive_print runs one whole print in the
# real window on a private X server (tests/gui/drive_print.sh),
# gui.refused_job a job the queue refuses (tests/gui/refused_job.sh),
# gui.window_choices a print's choices made in the window and read back from
# its job (tests/gui/window_choices.sh), and
# gui.window_place the window centred and gone at Print, its job a
# notification (tests/gui/window_place.sh), gui.desktop the window scaled and with a desktop's font
# (tests/gui/desktop.sh), gui.atspi what a screen reader meets
# (tests/gui/atspi.sh); gui.agent_prompt and gui.agent_gtk the agent
# with a job from lp and from a GTK application; gui.preview the preview
# window, the Print dialog's Preview button and the desktop's viewer
# (tests/gui/preview.sh).
file(GLOB GUI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui_*_test.cpp)
if(TARGET PrintDialogGui)
  # QtTest plays a person's mouse and keys into the windows.
  find_package(Qt6 COMPONENTS Test REQUIRED)
  foreach(src IN LISTS GUI_TEST_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    target_link_libraries(${name} PRIVATE PrintDialogCore PrintDialogBuildTree PrintDialogGui Qt6::Test)
  endforeach()
  add_test(NAME gui.drive_print
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/drive_print.sh $<TARGET_FILE:print-dialog>
            ${CMAKE_BINARY_DIR}/gui-work/drive_print)
  # The real window's tests run with nothing beside them: on a machine busy
  # with a sanitizer build's other tests, a window manager and X server of
  # their own can be starved for many seconds.
  set_tests_properties(gui.drive_print PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  # A refused job in the window, beside the private scheduler of the CUPS tests.
  add_test(NAME gui.refused_job
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cups/spooler.sh run --
            bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/refused_job.sh $<TARGET_FILE:print-dialog>
            ${CMAKE_BINARY_DIR}/gui-work/refused_job)
  set_tests_properties(gui.refused_job PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  # Pages 2-3 of a PDF, twice, two-sided, on A4, chosen in the window.
  add_test(NAME gui.window_choices
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cups/spooler.sh run --
            bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/window_choices.sh $<TARGET_FILE:print-dialog>
            ${CMAKE_BINARY_DIR}/gui-work/window_choices)
  set_tests_properties(gui.window_choices PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  # The window centred, gone at Print, its job's number a notification.
  add_test(NAME gui.window_place
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cups/spooler.sh run --
            bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/window_place.sh $<TARGET_FILE:print-dialog>
            ${CMAKE_BINARY_DIR}/gui-work/window_place)
  set_tests_properties(gui.window_place PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  # The agent's prompt for a job that lp sent to a holding queue.
  add_test(NAME gui.agent_prompt
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cups/spooler.sh run --held --
            bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/agent_prompt.sh $<TARGET_FILE:print-dialog>
            ${CMAKE_BINARY_DIR}/gui-work/agent_prompt)
  set_tests_properties(gui.agent_prompt PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  # A GTK application's job to the holding queue, released by the agent
  # with the printer's default codes.
  add_test(NAME gui.agent_gtk
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cups/spooler.sh run --held --
            bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/agent_gtk.sh $<TARGET_FILE:print-dialog>
            ${CMAKE_BINARY_DIR}/gui-work/agent_gtk)
  set_tests_properties(gui.agent_gtk PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  # The Printer popup filled by a thread after the window maps, a queue
  # added while it is up, and a popup of a thousand queues.
  add_test(NAME gui.printer_popup
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cups/spooler.sh run --log-level warn --
            bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/printer_popup.sh $<TARGET_FILE:print-dialog>
            ${CMAKE_BINARY_DIR}/gui-work/printer_popup)
  set_tests_properties(gui.printer_popup PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  add_test(NAME gui.desktop
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/desktop.sh $<TARGET_FILE:print-dialog>
            ${CMAKE_BINARY_DIR}/gui-work/desktop)
  set_tests_properties(gui.desktop PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  # The window as a screen reader meets it, over AT-SPI on a private
  # session bus.
  add_test(NAME gui.atspi
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/atspi.sh $<TARGET_FILE:print-dialog>
            ${CMAKE_BINARY_DIR}/gui-work/atspi)
  set_tests_properties(gui.atspi PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  # The preview window on a private X server: the desktop's viewer for what
  # it cannot show.
  add_test(NAME gui.preview
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gui/preview.sh $<TARGET_FILE:gui_preview_test>
            ${CMAKE_BINARY_DIR}/gui-work/preview)
  set_tests_properties(gui.preview PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  message(STATUS "GUI tests: offscreen renderer tests and the real window under Xvfb")
else()
  message(STATUS "GUI tests: built without the GUI; the gui_* tests skip")
endif()
