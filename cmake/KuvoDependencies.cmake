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
