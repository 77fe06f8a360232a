# Cross-compiles for 64-bit ARM (arm64) Linux with Debian's
# g++-aarch64-linux-gnu.
# What it builds runs under qemu-user (linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BOARDTOOLS_TARGET_TRIPLE aarch64-linux-gnu)
set(BOARDTOOLS_DEBIAN_ARCHITECTURE arm64)
set(BOARDTOOLS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
