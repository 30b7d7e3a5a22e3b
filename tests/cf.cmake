# The core-services plug-in tests load a tiny plug-in bundle built here:
# TestPlugIn.plugin/Contents/{Info.plist,MacOS/TestPlugIn} in the build tree.
set(CF_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/tests/cf/TestPlugIn.plugin)
add_library(cf_test_plugin MODULE ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/cf/plugin/TestPlugIn.cpp)
target_link_libraries(cf_test_plugin PRIVATE Platform)
set_target_properties(cf_test_plugin PROPERTIES
  PREFIX "" SUFFIX "" OUTPUT_NAME TestPlugIn
  LIBRARY_OUTPUT_DIRECTORY ${CF_TEST_PLUGIN_DIR}/Contents/MacOS
  BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
target_link_options(cf_test_plugin PRIVATE -Wl,--no-undefined)
add_custom_command(OUTPUT ${CF_TEST_PLUGIN_DIR}/Contents/Info.plist
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/cf/plugin/Info.plist
          ${CF_TEST_PLUGIN_DIR}/Contents/Info.plist
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/cf/plugin/Info.plist VERBATIM)
add_custom_target(cf_test_plugin_bundle DEPENDS ${CF_TEST_PLUGIN_DIR}/Contents/Info.plist cf_test_plugin)
if(TARGET cf_plugin_test)
  add_dependencies(cf_plugin_test cf_test_plugin_bundle)
  target_compile_definitions(cf_plugin_test PRIVATE CF_TEST_PLUGIN_DIR="${CF_TEST_PLUGIN_DIR}")
endif()
