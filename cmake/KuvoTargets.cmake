# Flags and target helpers shared by every library, test and program.

function(kuvo_set_flags target)
  # -Wshadow=local and -Wno-restrict are GCC's; clang has its own shadow check.
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic $<IF:$<CXX_COMPILER_ID:GNU>,-Wshadow=local,-Wshadow-uncaptured-local>
    -Wnon-virtual-dtor -Woverloaded-virtual -Wno-unused-parameter
    # GCC 12 reports false -Wrestrict positives inside std::string at -O2.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
    # Sized global deallocation as g++ has it by default (clang before 19
    # leaves it off), so that the test build and the clang fuzz build declare
    # the same operator delete forms.
    $<$<AND:$<CXX_COMPILER_ID:Clang>,$<COMPILE_LANGUAGE:CXX>>:-fsized-deallocation>)
  if(KUVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KUVO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(KUVO_FUZZ)
    # Coverage for libFuzzer in every library; only the targets link its main.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# kuvo_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Creates the static library kuvo_<name> with the alias kuvo::<name>.
# Headers are included relative to src/ ("foundation/strings.h").
function(kuvo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(kuvo_${name} STATIC ${ARG_SOURCES})
  add_library(kuvo::${name} ALIAS kuvo_${name})
  target_include_directories(kuvo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kuvo_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  kuvo_set_flags(kuvo_${name})
  if(KUVO_UNITY_LIBS)
    set_target_properties(kuvo_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KUVO_UNITY_LIB_BATCH})
  endif()
endfunction()

# kuvo_isolate_tests(<program> TESTS <names>... | DISCOVERED <list variable> [ENVIRONMENT VAR=value...])
# Every test of a test program runs in folders of the program's own below the
# build tree, test-env/<program>/: a home (HOME) with its configuration, data,
# state, cache and documents folders (the XDG variables point there; the other
# XDG user folders fall back to the home), machine-wide configuration folders
# (XDG_CONFIG_DIRS, where machine-wide registrations and the all-users settings
# go), a runtime folder and a temporary folder (TMPDIR). So no test reads or
# writes the user's settings, documents, message log or /tmp. A setup test
# (<program>.environment, a CTest fixture) makes the folders afresh before the
# program's first test of every CTest run; what the last run left stays there
# to be looked at. ENVIRONMENT adds variables (the Qt tests' platform).
# TESTS names tests added with add_test; DISCOVERED names the variable that
# holds the tests of gtest_discover_tests when CTest reads them (their
# PROPERTIES option cannot carry a list such as an environment).
# kuvo_add_test and kuvo_add_fuzz_target call it; a test added otherwise
# should too.
function(kuvo_isolate_tests program)
  cmake_parse_arguments(ARG "" "DISCOVERED" "TESTS;ENVIRONMENT" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/test-env/${program})
  set(home ${root}/home)
  set(environment
    HOME=${home}
    XDG_CONFIG_HOME=${home}/.config
    XDG_DATA_HOME=${home}/.local/share
    XDG_STATE_HOME=${home}/.local/state
    XDG_CACHE_HOME=${home}/.cache
    XDG_DOCUMENTS_DIR=${home}/Documents
    XDG_CONFIG_DIRS=${root}/etc/xdg
    XDG_RUNTIME_DIR=${root}/runtime
    TMPDIR=${root}/tmp
    KUVO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data
    ${ARG_ENVIRONMENT})
  # User folders a desktop session may export; without them they follow HOME.
  set(unset XDG_DESKTOP_DIR=unset: XDG_PICTURES_DIR=unset: XDG_PUBLICSHARE_DIR=unset:)
  set(fixture ${program}.environment)
  add_test(NAME ${fixture} COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${PROJECT_SOURCE_DIR}/cmake/KuvoTestFolders.cmake)
  set_tests_properties(${fixture} PROPERTIES FIXTURES_SETUP ${fixture})
  if(ARG_TESTS)
    set_tests_properties(${ARG_TESTS} PROPERTIES FIXTURES_REQUIRED ${fixture}
      ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION "${unset}")
  endif()
  if(ARG_DISCOVERED)
    # Read by CTest after the file of the discovered tests, which sets the variable.
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_environment.cmake)
    file(WRITE ${file}
      "if(${ARG_DISCOVERED})\n"
      "  set_tests_properties(\${${ARG_DISCOVERED}} PROPERTIES FIXTURES_REQUIRED [==[${fixture}]==]\n"
      "    ENVIRONMENT [==[${environment}]==]\n"
      "    ENVIRONMENT_MODIFICATION [==[${unset}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
endfunction()

# kuvo_add_test(<name> SOURCES ... DEPS ... [ENVIRONMENT VAR=value...])
# One GoogleTest executable per subsystem, its cases discovered by CTest and
# run in folders of their own (kuvo_isolate_tests). ENVIRONMENT sets more
# variables for every case (the Qt tests' platform).
function(kuvo_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kuvo_test_support GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  kuvo_set_flags(${name})
  # CTest starts every case as a process of its own: a test program that is
  # not position-independent carries no run-time relocations, which makes it
  # a third smaller and starts it two to three times faster.
  target_link_options(${name} PRIVATE -no-pie)
  # File-local helpers of a test source live in a namespace named after the
  # file, so that the sources of one program can be compiled together.
  if(KUVO_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KUVO_UNITY_TEST_BATCH})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 60)
  kuvo_isolate_tests(${name} DISCOVERED ${name}_TESTS ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()

# kuvo_add_program(<name> SOURCES ... DEPS ...)
function(kuvo_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  kuvo_set_flags(${name})
endfunction()
