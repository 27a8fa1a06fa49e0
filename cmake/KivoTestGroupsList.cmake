# Lists the GoogleTest test suites of `executable` and writes `tests_file`: one CTest test per
# suite, running that suite's cases in one process, with `properties` (set_tests_properties
# arguments) and `working_directory`; a suite that `desktop_suites` (a regular expression, or
# empty) matches takes `desktop_properties` instead. Included by the file
# kivo_discover_test_groups generates.
execute_process(
  COMMAND "${executable}" --gtest_list_tests
  WORKING_DIRECTORY "${working_directory}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${executable} failed (${result}):\n${listing}${errors}")
endif()

# Suite names hold no semicolons or brackets, which would split or join list items; a
# parameter's value shown beside a case may.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot (typed suites add "  # TypeParam = ..."); its cases
  # follow indented. Disabled suites run only on request, as gtest runs them.
  if(line MATCHES "^([^ #]+)\\.(  #.*)?$")
    set(suite "${CMAKE_MATCH_1}")
  else()
    continue()
  endif()
  if(NOT suite MATCHES "^DISABLED_")
    set(suite_properties "${properties}")
    if(desktop_suites AND suite MATCHES "${desktop_suites}")
      set(suite_properties "${desktop_properties}")
    endif()
    string(APPEND content
           "add_test([==[${suite}]==] [==[${executable}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY "
           "[==[${working_directory}]==]${suite_properties})\n")
  endif()
endforeach()
file(WRITE "${tests_file}" "${content}")
