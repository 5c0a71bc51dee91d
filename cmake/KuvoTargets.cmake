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

# kuvo_add_test(<name> SOURCES ... DEPS ... [ENVIRONMENT VAR=value])
# One GoogleTest executable per subsystem, its cases discovered by CTest.
# ENVIRONMENT sets one more variable for every case (the Qt tests' platform).
function(kuvo_add_test name)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "SOURCES;DEPS" ${ARGN})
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
  set(extra_properties)
  if(ARG_ENVIRONMENT)
    string(REGEX REPLACE "^([^=]*)=" "\\1=set:" modification "${ARG_ENVIRONMENT}")
    set(extra_properties ENVIRONMENT_MODIFICATION "${modification}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ENVIRONMENT "KUVO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data" ${extra_properties}
    DISCOVERY_TIMEOUT 60)
endfunction()

# kuvo_add_program(<name> SOURCES ... DEPS ...)
function(kuvo_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  kuvo_set_flags(${name})
endfunction()
