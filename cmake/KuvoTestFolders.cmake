# The folders of one test program's tests (kuvo_isolate_tests), made afresh:
#   cmake -DROOT=<build>/test-env/<program> -P KuvoTestFolders.cmake
# Whatever an earlier run left below ROOT goes.
if(NOT ROOT MATCHES "/test-env/[^/]+$")
  message(FATAL_ERROR "ROOT must be a test program's folder below test-env/, not \"${ROOT}\"")
endif()
file(REMOVE_RECURSE "${ROOT}")
file(MAKE_DIRECTORY "${ROOT}/home/Documents" "${ROOT}/etc/xdg" "${ROOT}/tmp" "${ROOT}/runtime")
# Programs refuse a runtime folder that others may enter.
file(CHMOD "${ROOT}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
