# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# variant of g++-mingw-w64-x86-64), and runs what it builds under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests run the programs with Wine, quietly (no debug channels), in the
# build tree's own prefix, which the test run prepares once (tests/windows).
find_program(BOARDTOOLS_WINE64 NAMES wine64 PATHS /usr/lib/wine REQUIRED)
set(BOARDTOOLS_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEDEBUG=-all WINEPREFIX=${BOARDTOOLS_WINE_PREFIX} ${BOARDTOOLS_WINE64})
