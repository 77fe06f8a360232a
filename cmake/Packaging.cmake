# The Debian package of the tools and their manual pages: cpack -G DEB in the
# build directory. Its dependencies come from dpkg-shlibdeps (package dpkg-dev).
# A Windows build packs a ZIP archive instead (cpack -G ZIP): the four .exe
# files beside the README and the licence.

set(BOARDTOOLS_PACKAGE_MAINTAINER "Board tools maintainers <boardtools@example.org>"
    CACHE STRING "Maintainer field of the Debian package: a name and an e-mail address in <>")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  endif()
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGE_NAME boardtools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BOARDTOOLS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspect the data files of a DOS-era bulletin board")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Four console tools with which the operator of a bulletin-board system\n"
    "inspects the board's data files, as DOS-era board software wrote them:\n"
    "postview shows a message, dirshow a file area, boardshow a message area\n"
    "and markshow a user's read pointers. Each asks one question, shows one\n"
    "entry under fixed labels and never writes into a data file.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BOARDTOOLS_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
