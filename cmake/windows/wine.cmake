# The Windows tests run the programs with Wine, quietly (no debug channels),
# in the build tree's own prefix, which the test run prepares once
# (tests/windows). Included before any target is made, since each target
# takes its emulator from CMAKE_CROSSCOMPILING_EMULATOR when it is made.
find_program(BOARDTOOLS_WINE64 NAMES wine64 PATHS /usr/lib/wine REQUIRED)
set(BOARDTOOLS_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEDEBUG=-all WINEPREFIX=${BOARDTOOLS_WINE_PREFIX} ${BOARDTOOLS_WINE64})
