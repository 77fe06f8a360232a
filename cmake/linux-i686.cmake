# Cross-compiles for 32-bit x86 (i386) Linux with Debian's g++-i686-linux-gnu.
# The tools run directly on the x86-64 kernel, through the target's own
# loader (linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BOARDTOOLS_TARGET_TRIPLE i686-linux-gnu)
set(BOARDTOOLS_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
