# Cross-compiles for big-endian 64-bit IBM Z (s390x) Linux with Debian's
# g++-s390x-linux-gnu.
# What it builds runs under qemu-user (linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BOARDTOOLS_TARGET_TRIPLE s390x-linux-gnu)
set(BOARDTOOLS_DEBIAN_ARCHITECTURE s390x)
set(BOARDTOOLS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
