# The host's tests: every tests/host*_test.cpp links the host's own pieces
# (PrintDialogCore, with the build tree's places), and four broken dialog extensions are built for
# host_test's loading tests, with one that logs its calls for host_panes_test, each as a bundle under <build>/host-test-plugins/.
foreach(src IN LISTS TEST_SOURCES)
  get_filename_component(name ${src} NAME_WE)
  if(name MATCHES "^host(_.*)?_test$")
    target_link_libraries(${name} PRIVATE PrintDialogCore PrintDialogBuildTree)
  endif()
endforeach()

set(HOST_TEST_PLUGINS ${CMAKE_BINARY_DIR}/host-test-plugins)
set(host_plugin_variants
  "MissingSlots\;1\;7A1B2C3D-0001-4000-8000-00000000A001"
  "OtherAPI\;2\;7A1B2C3D-0002-4000-8000-00000000A002"
  "NoInterface\;3\;7A1B2C3D-0003-4000-8000-00000000A003"
  "NullFactory\;4\;7A1B2C3D-0004-4000-8000-00000000A004"
  "Logger\;5\;7A1B2C3D-0005-4000-8000-00000000A005")
foreach(entry IN LISTS host_plugin_variants)
  list(GET entry 0 NAME)
  list(GET entry 1 variant)
  list(GET entry 2 FACTORY)
  set(target HostTestPlugIn${NAME})
  add_library(${target} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/host/plugin/TestPlugIn.cpp)
  target_link_libraries(${target} PRIVATE Platform)
  target_compile_definitions(${target} PRIVATE HOST_TEST_VARIANT=${variant})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${NAME}
    LIBRARY_OUTPUT_DIRECTORY ${HOST_TEST_PLUGINS}/${NAME}.plugin/Contents/MacOS)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/fixtures/host/plugin/Info.plist.in
                 ${HOST_TEST_PLUGINS}/${NAME}.plugin/Contents/Info.plist @ONLY)
  add_dependencies(host_test ${target})
  add_dependencies(host_panes_test ${target})
endforeach()
target_compile_definitions(host_test PRIVATE HOST_TEST_PLUGINS_DIR="${HOST_TEST_PLUGINS}")
target_compile_definitions(host_panes_test PRIVATE HOST_TEST_PLUGINS_DIR="${HOST_TEST_PLUGINS}")

# host_ppd_test writes gzip-compressed copies of PPDs (zlib, which libpng
# brings in anyway).
find_package(ZLIB REQUIRED)
target_link_libraries(host_ppd_test PRIVATE ZLIB::ZLIB)

# host_libraries_test checks what print-dialog loads; with the GUI built it
# also loads the GUI module for a picture.
if(TARGET print-dialog-gui)
  target_compile_definitions(host_libraries_test PRIVATE ACCOUNTING_HAVE_GUI=1)
  add_dependencies(host_libraries_test print-dialog-gui)
endif()
# The sanitizer build links the window into print-dialog (Host/CMakeLists.txt).
if(ACCOUNTING_SANITIZE)
  target_compile_definitions(host_libraries_test PRIVATE ACCOUNTING_GUI_LINKED_IN=1)
endif()
