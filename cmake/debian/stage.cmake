# Run by cpack on the staged package tree, after the install and before the
# package is made: adds the changelog and the lintian overrides, and takes
# the .comment section out of the tools, as Debian's own stripping does.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

foreach(tool IN LISTS CPACK_BOARDTOOLS_TOOLS)
  execute_process(COMMAND "${CPACK_BOARDTOOLS_OBJCOPY}" --remove-section=.comment "${usr}/bin/${tool}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The changelog of this native package, made from NEWS.md and signed by the
# maintainer.
include("${CPACK_BOARDTOOLS_SOURCE_DIR}/cmake/debian/news-changelog.cmake")
boardtools_news_changelog("${CPACK_BOARDTOOLS_SOURCE_DIR}/NEWS.md" "${CPACK_PACKAGE_NAME}"
                          "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" "${CPACK_BOARDTOOLS_VERSION}" changelog)
set(documents "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
file(WRITE "${documents}/changelog" "${changelog}")
find_program(GZIP_PROGRAM gzip REQUIRED)
execute_process(COMMAND "${GZIP_PROGRAM}" -9nf "${documents}/changelog" COMMAND_ERROR_IS_FATAL ANY)

file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
file(COPY_FILE "${CPACK_BOARDTOOLS_SOURCE_DIR}/cmake/debian/lintian-overrides"
     "${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
# Its mode is the package's own, whatever the source tree's files have.
file(CHMOD "${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
