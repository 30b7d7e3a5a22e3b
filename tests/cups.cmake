# Printing through CUPS: the request building is unit-tested by cups_test
# (no server needed); the tests that need a real scheduler run beside a
# private cupsd that tests/cups/spooler.sh starts and always stops.
# libcups comes from the top level's find_package(Cups).
set(CUPS_TEST_LIBRARY Cups::Cups)

set(CUPS_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/cups)

# cups_test comes from the glob of tests/*_test.cpp; it tests the host's
# CUPS code (Host/Cups) directly, so it links the host's pieces.
if(TARGET cups_test)
  target_link_libraries(cups_test PRIVATE PrintDialogCore PrintDialogBuildTree ${CUPS_TEST_LIBRARY})
endif()

find_program(CUPS_TEST_CUPSD cupsd PATHS /usr/sbin /sbin NO_CACHE)
if(CUPS_TEST_CUPSD)
  message(STATUS "CUPS tests: private scheduler ${CUPS_TEST_CUPSD}")
else()
  message(STATUS "CUPS tests: cupsd not found; cups.spooler and cups.print-dialog will be skipped "
                 "(install cups, cups-client and cups-ipp-utils to run them)")
endif()

# Submission against the private scheduler, read back over IPP.
add_executable(cups_spooler_test ${CUPS_TEST_DIR}/spooler_test.cpp)
target_link_libraries(cups_spooler_test PRIVATE PrintDialogCore PrintDialogBuildTree test_support GTest::gtest_main ${CUPS_TEST_LIBRARY})
set_target_properties(cups_spooler_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_test(NAME cups.spooler
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run -- $<TARGET_FILE:cups_spooler_test>)
set_tests_properties(cups.spooler PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)

# The whole flow: print-dialog driven by a script, the job read back with
# ipptool and the test file in tests/cups/.
add_test(NAME cups.print-dialog
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --
          ${CUPS_TEST_DIR}/print_dialog_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/cups-work)
set_tests_properties(cups.print-dialog PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# A print's choices as they reach the job, and a dialog's starting values.
add_test(NAME cups.choices
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --
          ${CUPS_TEST_DIR}/choices_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/cups-choices)
set_tests_properties(cups.choices PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# What a start asks the server: the printer it opens on alone, no listing
# of every queue; a --printer print asks what lp asks, and the PPD's.
add_test(NAME cups.start-path
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --
          ${CUPS_TEST_DIR}/start_path_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/cups-start-path)
set_tests_properties(cups.start-path PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)

# print-dialog --agent: held jobs released with the pane's codes, against
# the private scheduler with its holding queues.
add_test(NAME cups.agent
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --held --
          ${CUPS_TEST_DIR}/agent_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/agent-work)
set_tests_properties(cups.agent PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

# Two private schedulers on one host, told apart by their ports, and the
# fetched copies of their PPDs (damaged, of the earlier layout).
add_test(NAME cups.two-servers
  COMMAND ${CUPS_TEST_DIR}/two_servers_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/cups-two-servers)
set_tests_properties(cups.two-servers PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# The scheduler of 1,000 queues written by spooler.sh --queues (what
# many_bench measures on): every queue listed, the makers, jobs printed
# (many_queues_test.sh); then the listing's cost (listing_test.sh): one GET
# of each PPD on one connection, no temporary file left, and "not modified"
# for every PPD the second time, nothing written.
add_test(NAME cups.many-queues
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --queues 1000 -- sh -c "\"$0\" \"$1\" \"$2\" && \"$3\" \"$1\" \"$4\""
          ${CUPS_TEST_DIR}/many_queues_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/cups-many-queues
          ${CUPS_TEST_DIR}/listing_test.sh ${CMAKE_BINARY_DIR}/cups-listing)
set_tests_properties(cups.many-queues PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# client.conf and lpoptions (the user's and the system's) that are no
# regular file: named and left out, never waited on.
add_test(NAME cups.config-files
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --
          ${CUPS_TEST_DIR}/config_files_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/cups-config-work)
set_tests_properties(cups.config-files PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# No password or code typed at the prompt left in the host's memory: a core
# of the running host (gcore, as root) after a password print and a prompt.
add_test(NAME cups.secrets
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --held --
          ${CUPS_TEST_DIR}/secrets_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/cups-secrets-work)
set_tests_properties(cups.secrets PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# PRINT_DIALOG_CUPS_TIMEOUT's bad values refused at the start (exit 2).
add_test(NAME cups.timeout-values COMMAND ${CUPS_TEST_DIR}/timeout_values_test.sh $<TARGET_FILE:print-dialog>)
set_tests_properties(cups.timeout-values PROPERTIES TIMEOUT 60)

# What the agent hears on the system bus (Host/Agent/AgentBus.h), beside a
# private scheduler started on a private system bus; skipped (77) when
# cupsd or dbus-daemon is not installed.
add_executable(cups_agent_bus_test ${CUPS_TEST_DIR}/agent_bus_test.cpp)
# The test asks the bus itself too, so it links libdbus.
target_link_libraries(cups_agent_bus_test PRIVATE PrintDialogCore PrintDialogBuildTree test_support GTest::gtest_main ${CUPS_TEST_LIBRARY}
                      PkgConfig::DBUS)
set_target_properties(cups_agent_bus_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_test(NAME cups.agent-bus
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --held --bus -- $<TARGET_FILE:cups_agent_bus_test>)
set_tests_properties(cups.agent-bus PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)

# The same cases with the scheduler on a private system bus: the agent is
# told of new jobs there rather than asking.
add_test(NAME cups.agent-pushed
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --held --bus --
          ${CUPS_TEST_DIR}/agent_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/agent-pushed-work)
set_tests_properties(cups.agent-pushed PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

# Holding jobs for their codes: the dialog's own jobs to queues that hold,
# a time of day in lpoptions, --hold-jobs and --no-hold-jobs seen through
# lp's jobs and the user's lpoptions.
add_test(NAME cups.hold-jobs
  COMMAND ${CUPS_TEST_DIR}/spooler.sh run --held --
          ${CUPS_TEST_DIR}/hold_jobs_test.sh $<TARGET_FILE:print-dialog> ${CMAKE_BINARY_DIR}/cups-hold-work)
set_tests_properties(cups.hold-jobs PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
