# Cross build for aarch64 Linux (see cross-linux.cmake).
set(KESTO_CROSS aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
