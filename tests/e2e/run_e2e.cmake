# Runs one end-to-end script through print-dialog and compares what it
# wrote with what is expected.  Called by CTest (tests/CMakeLists.txt) with
#   -DEXE=print-dialog -DSCRIPT=tests/e2e/NAME.script
#   -DHOST_RESOURCES_DIR=Host/Resources -DWORK_DIR=<build>/e2e-work
# The files beside NAME.script are described in README.md.
cmake_minimum_required(VERSION 3.25)

foreach(var EXE SCRIPT HOST_RESOURCES_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_e2e.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(name ${SCRIPT} NAME_WE)
get_filename_component(dir ${SCRIPT} DIRECTORY)
set(base ${dir}/${name})
get_filename_component(fixtures ${dir}/../fixtures/host ABSOLUTE)
set(work ${WORK_DIR}/${name})

# A fresh scratch folder, seeded from tests/fixtures/host/e2e/NAME/.
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
if(IS_DIRECTORY ${fixtures}/e2e/${name})
  file(GLOB seeds ${fixtures}/e2e/${name}/*)
  file(COPY ${seeds} DESTINATION ${work})
endif()

function(expand text out)
  string(REPLACE "@SCRIPT@" "${current_script}" text "${text}")
  string(REPLACE "@RES@" "${HOST_RESOURCES_DIR}" text "${text}")
  string(REPLACE "@WORK@" "${work}" text "${text}")
  string(REPLACE "@FIXTURES@" "${fixtures}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")

function(compare what got file)
  file(READ ${file} want)
  expand("${want}" want)
  if(NOT got STREQUAL want)
    set(failures "${failures}${what} differs.\n--- got ---\n${got}--- expected (${file}) ---\n${want}---\n"
        PARENT_SCOPE)
  endif()
endfunction()

# One run: the script STEM (NAME.script, or NAME.after for a second run in
# the same scratch folder), with STEM.args, checked against STEM.expected,
# STEM.stderr and STEM.status.
function(run_step stem script)
  set(current_script ${script})
  set(args)
  set(script_given FALSE)
  if(EXISTS ${stem}.args)
    file(STRINGS ${stem}.args lines ENCODING UTF-8)
    foreach(line IN LISTS lines)
      expand("${line}" arg)
      list(APPEND args "${arg}")
      if(arg STREQUAL "--gui" OR arg STREQUAL "--script")
        set(script_given TRUE)
      endif()
    endforeach()
  endif()
  if(NOT script_given)
    list(APPEND args --script ${script})
  endif()

  set(expected_status 0)
  if(EXISTS ${stem}.status)
    file(READ ${stem}.status expected_status)
    string(STRIP "${expected_status}" expected_status)
  endif()

  execute_process(COMMAND ${EXE} ${args}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
    TIMEOUT 50)

  set(before "${failures}")
  if(NOT status STREQUAL expected_status)
    string(APPEND failures "exit status: got ${status}, expected ${expected_status}\n")
  endif()
  if(EXISTS ${stem}.expected)
    compare("standard output" "${out}" ${stem}.expected)
  else()
    string(APPEND failures "missing ${stem}.expected\n")
  endif()
  if(EXISTS ${stem}.stderr)
    compare("standard error" "${err}" ${stem}.stderr)
  endif()
  if(NOT failures STREQUAL before)
    string(APPEND failures "--- command ---\n${EXE} ${args}\n--- standard error ---\n${err}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The output does not depend on the machine's language, its printers or
# the user's own settings: no print server answers, and the user's folders
# are in the scratch folder.
set(ENV{LANG} "C")
unset(ENV{LC_ALL})
unset(ENV{LC_MESSAGES})
set(ENV{CUPS_SERVER} "${work}/no-cups.sock")
set(ENV{HOME} "${work}/home")
unset(ENV{XDG_CONFIG_HOME})
unset(ENV{XDG_CACHE_HOME})
unset(ENV{LPDEST})
unset(ENV{PRINTER})

run_step(${base} ${SCRIPT})
if(EXISTS ${base}.after)
  run_step(${base}.after ${base}.after)
endif()

# NAME.files: one file a line that the runs must have left in the scratch
# folder (a saved settings file, a snapshot).
if(EXISTS ${base}.files)
  file(STRINGS ${base}.files wanted_files ENCODING UTF-8)
  foreach(f IN LISTS wanted_files)
    expand("${f}" f)
    if(NOT EXISTS ${work}/${f})
      string(APPEND failures "the run left no ${f} in ${work}\n")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "e2e ${name}:\n${failures}")
endif()
message(STATUS "e2e ${name}: ok")
