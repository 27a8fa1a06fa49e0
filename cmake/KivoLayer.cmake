# One static library per layer, made of every .cpp in the layer's folder (subfolders included),
# with the repository root on the include path so headers are included as "KivoApp/<layer>/X.h".
function(kivo_layer name)
  cmake_parse_arguments(LAYER "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    add_library(kivo_${name} INTERFACE)
    target_include_directories(kivo_${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(kivo_${name} INTERFACE ${LAYER_LINKS})
    return()
  endif()
  add_library(kivo_${name} STATIC ${sources})
  target_include_directories(kivo_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(kivo_${name} PUBLIC ${LAYER_LINKS})
endfunction()

# One GoogleTest executable per test folder, registered with CTest suite by suite and labelled
# with the executable name (so `ctest -L kivo_control_tests` runs one folder). LINKS names the
# test support of the suite's layer (tests/support) and anything else the suite needs. A suite
# that starts test desktops says DESKTOP: its cases run one at a time with the other desktop
# suites, since test desktops started side by side have been seen to stall window mapping.
# DESKTOP_SUITES, a regular expression, names the GoogleTest suites of the folder that start
# one: they are labelled `desktop`, which the quick test run leaves out.
function(kivo_test_suite name)
  cmake_parse_arguments(SUITE "DESKTOP" "DESKTOP_SUITES" "LINKS" ${ARGN})
  set(lock "")
  if(SUITE_DESKTOP)
    set(lock RESOURCE_LOCK kivo_test_desktop)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${SUITE_LINKS} GTest::gmock GTest::gtest_main)
  kivo_discover_test_groups(${name}
                            DESKTOP_SUITES "${SUITE_DESKTOP_SUITES}"
                            PROPERTIES LABELS ${name} ${lock}
                                       ENVIRONMENT "KIVO_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()
