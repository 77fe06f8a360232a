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

# The changelog of this native package, dated SOURCE_DATE_EPOCH (which
# string(TIMESTAMP) honours) and signed by the maintainer.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(PROJECT_VERSION "${CPACK_BOARDTOOLS_VERSION}")
set(documents "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
configure_file("${CPACK_BOARDTOOLS_SOURCE_DIR}/cmake/debian/changelog.in" "${documents}/changelog" @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
execute_process(COMMAND "${GZIP_PROGRAM}" -9nf "${documents}/changelog" COMMAND_ERROR_IS_FATAL ANY)

file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
file(COPY_FILE "${CPACK_BOARDTOOLS_SOURCE_DIR}/cmake/debian/lintian-overrides"
     "${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
