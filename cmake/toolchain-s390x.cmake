# Cross build for s390x Linux (see cross-linux.cmake).
set(KESTO_CROSS s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
