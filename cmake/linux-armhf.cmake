# Cross-compiles for 32-bit ARM Linux with hardware floating point (armhf)
# with Debian's g++-arm-linux-gnueabihf.
# What it builds runs under qemu-user (linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(BOARDTOOLS_TARGET_TRIPLE arm-linux-gnueabihf)
set(BOARDTOOLS_DEBIAN_ARCHITECTURE armhf)
set(BOARDTOOLS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
