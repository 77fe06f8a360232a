# What the four Linux cross builds share (cmake/linux-ARCH.cmake sets
# BOARDTOOLS_TARGET_TRIPLE, BOARDTOOLS_DEBIAN_ARCHITECTURE and, for a target
# the host cannot run itself, BOARDTOOLS_QEMU): Debian's cross compiler of
# that triple, its C library under /usr/TRIPLE, and the emulator through
# which the tests start every built program. Nothing relies on binfmt_misc.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${BOARDTOOLS_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${BOARDTOOLS_TARGET_TRIPLE}-g++)

set(BOARDTOOLS_TARGET_ROOT /usr/${BOARDTOOLS_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${BOARDTOOLS_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(DEFINED BOARDTOOLS_QEMU)
  # qemu-user, the target's libraries and loader taken from its root.
  find_program(BOARDTOOLS_QEMU_PROGRAM ${BOARDTOOLS_QEMU} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BOARDTOOLS_QEMU_PROGRAM} -L ${BOARDTOOLS_TARGET_ROOT})
else()
  # The x86-64 kernel runs i386 programs itself, but fork hangs under
  # qemu-i386: the target's own loader starts them, with the target's
  # libraries (the host has none of its own at /lib/ld-linux.so.2).
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${BOARDTOOLS_TARGET_ROOT}/lib/ld-linux.so.2 --library-path ${BOARDTOOLS_TARGET_ROOT}/lib)
endif()
