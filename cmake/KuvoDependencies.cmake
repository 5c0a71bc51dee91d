# Third-party libraries, all from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)

if(KUVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KUVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
# Eigen (header-only) is the independent reference of the plan solver's tests
# and benchmarks; no library links it.
if(KUVO_BUILD_TESTS OR KUVO_BUILD_BENCH)
  find_package(Eigen3 3.3 REQUIRED NO_MODULE)
endif()
# SuiteSparse KLU and UMFPACK (Debian libsuitesparse-dev ships no CMake
# package): KLU factors the plan solver's large cores (platform/sparse); the
# benchmark compares against both.
find_path(SUITESPARSE_INCLUDE_DIR klu.h PATH_SUFFIXES suitesparse REQUIRED)
foreach(lib klu amd colamd btf suitesparseconfig)
  find_library(SUITESPARSE_${lib}_LIBRARY ${lib} REQUIRED)
endforeach()
add_library(SuiteSparse::KLU INTERFACE IMPORTED)
set_target_properties(SuiteSparse::KLU PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${SUITESPARSE_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${SUITESPARSE_klu_LIBRARY};${SUITESPARSE_btf_LIBRARY};${SUITESPARSE_amd_LIBRARY};${SUITESPARSE_colamd_LIBRARY};${SUITESPARSE_suitesparseconfig_LIBRARY}")
if(KUVO_BUILD_BENCH)
  find_library(SUITESPARSE_umfpack_LIBRARY umfpack REQUIRED)
  add_library(SuiteSparse::UMFPACK INTERFACE IMPORTED)
  set_target_properties(SuiteSparse::UMFPACK PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${SUITESPARSE_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${SUITESPARSE_umfpack_LIBRARY};${SUITESPARSE_amd_LIBRARY};${SUITESPARSE_suitesparseconfig_LIBRARY}")
endif()
# Qt 6 for the window adapters (src/ui/qt) and the engine's test window;
# found once here so that its imported targets are seen by every folder.
find_package(Qt6 COMPONENTS Widgets QUIET)
if(KUVO_BUILD_TESTS AND Qt6Widgets_FOUND)
  find_package(Qt6 COMPONENTS Test QUIET)
endif()
