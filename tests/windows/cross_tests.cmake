# Test set-up for the Windows cross build.
#
# No GoogleTest package exists for the MinGW target, so GoogleTest is built from Debian's
# sources with the same toolchain. The suites cannot run while the build runs (they are
# Windows programs), so test discovery is replaced by one CTest entry per suite, labelled
# `windows`; CMAKE_CROSSCOMPILING_EMULATOR (wine) runs them, and scripts/test-windows.sh
# prepares the Wine prefix around that run.

set(HALVERN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources built for the Windows target")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${HALVERN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The names find_package(GTest) gives on Linux, so every suite links the same way on both.
foreach(lib gtest gtest_main gmock gmock_main)
  if(TARGET ${lib} AND NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

include(GoogleTest)

# Replaces GoogleTest's discovery, which would run each .exe at build time: one entry per
# suite, keeping the suite's extra arguments, working folder and properties.
function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES;TEST_FILTER")
  set(name ${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX})
  set(args ${arg_EXTRA_ARGS})
  if(arg_TEST_FILTER)
    list(APPEND args --gtest_filter=${arg_TEST_FILTER})
  endif()
  if(arg_WORKING_DIRECTORY)
    add_test(NAME ${name} COMMAND ${target} ${args} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  else()
    add_test(NAME ${name} COMMAND ${target} ${args})
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
  endif()
  get_test_property(${name} LABELS labels)
  if(NOT labels)
    set(labels "")
  endif()
  list(APPEND labels windows)
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  get_test_property(${name} TIMEOUT timeout)
  if(NOT timeout)
    set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  endif()
endfunction()
