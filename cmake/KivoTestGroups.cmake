# One CTest test per GoogleTest test suite of an executable (`exe --gtest_filter=Suite.*`), in
# place of gtest_discover_tests' one test per case: every process of a sanitizer build costs a
# good part of a second to start and to check for leaks at its end, and a suite's cases share
# what their fixture starts once (a test desktop, say). The suites are listed when CTest starts,
# again only after the executable or the properties changed. PROPERTIES takes the test
# properties LABELS, ENVIRONMENT, RESOURCE_LOCK, RUN_SERIAL, FIXTURES_REQUIRED and TIMEOUT, given
# to every suite. TIMEOUT is 900 seconds unless given: a suite's cases share one time limit, and
# a desktop suite of sixteen cases has been seen to take 200 seconds on a loaded machine.
# DESKTOP_SUITES, a regular expression, names the suites that start a test desktop: they get the
# label `desktop` as well (an executable whose every suite starts one gives it in LABELS).
set(KIVO_TEST_GROUPS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/KivoTestGroupsList.cmake")

function(kivo_discover_test_groups target)
  cmake_parse_arguments(GROUPS "" "DESKTOP_SUITES" "PROPERTIES" ${ARGN})
  cmake_parse_arguments(PROPERTY "" "RESOURCE_LOCK;RUN_SERIAL;TIMEOUT"
                        "LABELS;ENVIRONMENT;FIXTURES_REQUIRED" ${GROUPS_PROPERTIES})
  if(PROPERTY_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kivo_discover_test_groups: unknown properties ${PROPERTY_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED PROPERTY_TIMEOUT)
    set(PROPERTY_TIMEOUT 900)
  endif()
  # The properties as set_tests_properties arguments, each value one bracket argument so that a
  # list (ENVIRONMENT) stays one value; the desktop suites' with their label added.
  set(properties "")
  foreach(name ENVIRONMENT RESOURCE_LOCK RUN_SERIAL FIXTURES_REQUIRED TIMEOUT)
    if(DEFINED PROPERTY_${name})
      string(APPEND properties " ${name} [==[${PROPERTY_${name}}]==]")
    endif()
  endforeach()
  set(desktop_labels ${PROPERTY_LABELS} desktop)
  set(desktop_properties "${properties} LABELS [==[${desktop_labels}]==]")
  if(DEFINED PROPERTY_LABELS)
    string(APPEND properties " LABELS [==[${PROPERTY_LABELS}]==]")
  endif()

  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(executable [==[$<TARGET_FILE:${target}>]==])
set(tests_file [==[${tests_file}]==])
if(NOT EXISTS \"\${executable}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
elseif(NOT EXISTS \"\${tests_file}\" OR \"\${executable}\" IS_NEWER_THAN \"\${tests_file}\"
       OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${tests_file}\")
  set(properties [===[${properties}]===])
  set(desktop_suites [===[${GROUPS_DESKTOP_SUITES}]===])
  set(desktop_properties [===[${desktop_properties}]===])
  set(working_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  include([==[${KIVO_TEST_GROUPS_SCRIPT}]==])
endif()
if(EXISTS \"\${tests_file}\")
  include(\"\${tests_file}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
