# Installation in the FHS places and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(ZUMELTO_PACKAGE_MAINTAINER "Zumelto developers <zumelto@example.org>"
    CACHE STRING "Maintainer of the Debian package: name <address>")
set(ZUMELTO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ZUMELTO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/zumelto)

install(TARGETS zumelto-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zumelto)
  install(TARGETS zumelto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ZUMELTO_PACKAGING_DIR}/zumelto.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${ZUMELTO_PACKAGING_DIR}/zumelto.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# Manual pages, gzip-compressed without a time stamp: zumelto-cli's from its own --help
# (every command's), zumelto's written by hand.
find_program(ZUMELTO_HELP2MAN help2man)
find_program(ZUMELTO_GZIP gzip)
set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(man_pages "")
if(TARGET zumelto)
  configure_file(${ZUMELTO_PACKAGING_DIR}/zumelto.1.in ${man_dir}/zumelto.1 @ONLY)
  list(APPEND man_pages zumelto)
endif()
if(ZUMELTO_HELP2MAN)
  add_custom_command(
    OUTPUT ${man_dir}/zumelto-cli.1
    COMMAND ${CMAKE_COMMAND} -E env ZUMELTO_CLI=$<TARGET_FILE:zumelto-cli>
            ${ZUMELTO_HELP2MAN} --no-info --no-discard-stderr --section=1
            "--name=change the fonts of Jw_cad drawings and figures in bulk"
            --include=${ZUMELTO_PACKAGING_DIR}/zumelto-cli.h2m
            --output=${man_dir}/zumelto-cli.1 ${ZUMELTO_PACKAGING_DIR}/cli-help.sh
    DEPENDS zumelto-cli ${ZUMELTO_PACKAGING_DIR}/zumelto-cli.h2m
            ${ZUMELTO_PACKAGING_DIR}/cli-help.sh
    COMMENT "Writing the manual page of zumelto-cli"
    VERBATIM)
  list(APPEND man_pages zumelto-cli)
else()
  message(STATUS "help2man not found: zumelto-cli is installed without its manual page")
endif()
set(man_outputs "")
foreach(page IN LISTS man_pages)
  add_custom_command(
    OUTPUT ${man_dir}/${page}.1.gz
    COMMAND ${ZUMELTO_GZIP} -9nkf ${man_dir}/${page}.1
    DEPENDS ${man_dir}/${page}.1
    VERBATIM)
  list(APPEND man_outputs ${man_dir}/${page}.1.gz)
endforeach()
add_custom_target(zumelto_man ALL DEPENDS ${man_outputs})
if(man_outputs)
  install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The copyright file and the changelog Debian expects in the package's documentation.
# The day of the build (or of $SOURCE_DATE_EPOCH), so that reconfiguring changes nothing.
string(TIMESTAMP ZUMELTO_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${ZUMELTO_PACKAGING_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
               @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
  COMMAND ${ZUMELTO_GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
  VERBATIM)
add_custom_target(zumelto_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${ZUMELTO_PACKAGING_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${ZUMELTO_DOC_DIR})

# Everything the installation holds; installing (and cpack) builds nothing itself, so a
# package can be made without building the tests.
add_custom_target(zumelto_installed)
add_dependencies(zumelto_installed zumelto-cli zumelto_man zumelto_changelog)
if(TARGET zumelto)
  add_dependencies(zumelto_installed zumelto)
endif()
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# zumelto_<version>_amd64.deb; Depends are what dpkg-shlibdeps finds the programs linking.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zumelto)
set(CPACK_PACKAGE_VENDOR "Zumelto developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulk font changer for Jw_cad drawings and figures")
set(CPACK_PACKAGE_DESCRIPTION
    "Zumelto changes the font names of the texts in Jw_cad drawings (.jww) and
figures (.jws) in bulk, by font pairs or per layer group, layer or line
colour, and writes the converted files into another folder. The source
files are only read.
.
This package holds the Qt desktop program (zumelto) and the command-line
tool (zumelto-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZUMELTO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/package)
include(CPack)
