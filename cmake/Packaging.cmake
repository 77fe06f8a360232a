# The Debian package of the tools, their manual pages and the copyright file:
# cpack -G DEB in the build directory. Its dependencies come from
# dpkg-shlibdeps (package dpkg-dev). The source tarball: the target dist.
# A Windows build packs a ZIP archive instead (cpack -G ZIP): the four .exe
# files beside README.txt, the manual pages as text and LICENSE.txt.

set(BOARDTOOLS_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer field of the Debian package, a name and an e-mail address in <>; required by cpack -G DEB")

# The time every file of the package carries: SOURCE_DATE_EPOCH when it is
# given, otherwise the time of the last commit, so that two package builds of
# one commit are byte-identical. In a source tarball (scripts/make-dist) git
# archive has written that time into cmake/commit-time; in a checkout the
# file holds its placeholder and git gives the time.
set(BOARDTOOLS_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(BOARDTOOLS_SOURCE_DATE_EPOCH STREQUAL "")
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/commit-time commit_time REGEX "^[0-9]+$")
  set(BOARDTOOLS_SOURCE_DATE_EPOCH "${commit_time}")
endif()
if(BOARDTOOLS_SOURCE_DATE_EPOCH STREQUAL "")
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE BOARDTOOLS_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_directory OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit configures again, for its own time.
    if(EXISTS "${git_directory}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_directory}/logs/HEAD")
    endif()
  endif()
endif()

# The DEP-5 copyright file, made from LICENSE: its copyright line, then the
# licence text, each line indented and an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${license}")
set(copyright_holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\nPermission" "Permission" license_text "${license}")
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
file(WRITE ${PROJECT_BINARY_DIR}/package/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holders}
License: Expat
${license_text}
")
# The README goes beside it: boardcheck's page points there for its sample
# reports, which are wider than a page.
if(NOT WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/package/copyright ${PROJECT_SOURCE_DIR}/README.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Beside the programs: README.txt, for the operator on Windows, and
  # LICENSE.txt, both with CR LF line ends (the manual pages as text come
  # from man/).
  # Its version line names the version this tree builds.
  block()
    set(PROJECT_VERSION ${BOARDTOOLS_VERSION})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/README.txt ${PROJECT_BINARY_DIR}/package/README.lf @ONLY)
  endblock()
  set(text_file_script ${PROJECT_SOURCE_DIR}/cmake/windows/text-file.cmake)
  set(windows_documents ${PROJECT_BINARY_DIR}/package/README.txt ${PROJECT_BINARY_DIR}/package/LICENSE.txt)
  set(document_sources ${PROJECT_BINARY_DIR}/package/README.lf ${PROJECT_SOURCE_DIR}/LICENSE)
  foreach(input output IN ZIP_LISTS document_sources windows_documents)
    cmake_path(GET output FILENAME name)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -P ${text_file_script}
      DEPENDS ${input} ${text_file_script}
      COMMENT "Writing ${name} with CR LF line ends")
  endforeach()
  add_custom_target(windows_documents ALL DEPENDS ${windows_documents})
  install(FILES ${windows_documents} DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGE_NAME boardtools)
set(CPACK_PACKAGE_VERSION ${BOARDTOOLS_VERSION})
set(CPACK_PACKAGE_CONTACT "${BOARDTOOLS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspect the data files of a DOS-era bulletin board")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Four console tools with which the operator of a bulletin-board system\n"
    "inspects the board's data files, as DOS-era board software wrote them:\n"
    "postview shows a message, dirshow a file area, boardshow a message area\n"
    "and markshow a user's read pointers. Each asks one question and shows one\n"
    "entry under fixed labels. They never write a record; postview and\n"
    "markshow can create an empty data file where it is missing. boardcheck\n"
    "reports what the four tools will meet in each of the board's files.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BOARDTOOLS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(BOARDTOOLS_DEBIAN_ARCHITECTURE)
  # A cross build (cmake/linux-cross.cmake) packs for its target. Its
  # Depends come from dpkg-shlibdeps too, run by cmake/debian/stage.cmake on
  # the target's C library under /usr/TRIPLE (see there).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${BOARDTOOLS_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_BOARDTOOLS_TARGET_ROOT ${BOARDTOOLS_TARGET_ROOT})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Read by cpack: the maintainer check and SOURCE_DATE_EPOCH.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/project-config.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "\
if(CPACK_GENERATOR STREQUAL \"DEB\" AND CPACK_DEBIAN_PACKAGE_MAINTAINER STREQUAL \"\")
  message(FATAL_ERROR \"The Debian package needs a maintainer: configure with \"
          \"-DBOARDTOOLS_PACKAGE_MAINTAINER=\\\"Your Name <you@example.org>\\\"\")
endif()
if(\"\$ENV{SOURCE_DATE_EPOCH}\" STREQUAL \"\" AND NOT \"${BOARDTOOLS_SOURCE_DATE_EPOCH}\" STREQUAL \"\")
  set(ENV{SOURCE_DATE_EPOCH} \"${BOARDTOOLS_SOURCE_DATE_EPOCH}\")
endif()
")

# Run by cpack in the staged tree: the changelog, the lintian overrides, and
# no .comment section in the tools.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/stage.cmake)
set(CPACK_BOARDTOOLS_TOOLS ${BOARDTOOLS_TOOLS})
set(CPACK_BOARDTOOLS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_BOARDTOOLS_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_BOARDTOOLS_VERSION ${BOARDTOOLS_VERSION})
set(CPACK_BOARDTOOLS_SOURCE_DATE_EPOCH "${BOARDTOOLS_SOURCE_DATE_EPOCH}")

# The source tarball, boardtools-VERSION.tar.gz, is the last commit as git
# archive writes it (scripts/make-dist): `cmake --build BUILD --target dist`.
find_package(Git QUIET)
if(Git_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  add_custom_target(dist
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-dist ${PROJECT_BINARY_DIR}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Writing the source tarball of the last commit"
    VERBATIM)
endif()

# CPack's own source package would pack the whole source directory, build
# trees included: its configuration is written out of the place where CMake
# looks for it, so no package_source target is made (also in a build tree
# configured before).
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/CPackSourceConfig.cmake)
file(REMOVE ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)

include(CPack)
