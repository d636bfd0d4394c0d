# Cross build for Linux on the processor KESTO_CROSS (aarch64, s390x) with Debian's
# cross compiler (g++-<processor>-linux-gnu); included by cmake/toolchain-<processor>.cmake.
# The tests run under qemu-user (scripts/cross.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTO_CROSS})
set(CMAKE_C_COMPILER ${KESTO_CROSS}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${KESTO_CROSS}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KESTO_CROSS}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(KESTO_QEMU NAMES qemu-${KESTO_CROSS}-static qemu-${KESTO_CROSS})
if(KESTO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTO_QEMU} -L /usr/${KESTO_CROSS}-linux-gnu)
endif()
