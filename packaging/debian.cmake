# The Debian package: cpack -G DEB in the build directory makes
# zorvane_<version>_<arch>.deb, installed under /usr.

# Debian's copyright file: the licence in the machine-readable format.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ZORVANE_LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" ZORVANE_LICENSE_TEXT "${ZORVANE_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" ZORVANE_LICENSE_TEXT "${ZORVANE_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " ZORVANE_LICENSE_TEXT "${ZORVANE_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

set(ZORVANE_MAINTAINER "The Zorvane developers" CACHE STRING
    "Maintainer field of the Debian package (name <address>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR "The Zorvane developers")
set(CPACK_PACKAGE_CONTACT "${ZORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The pkzip stand-in archives with Info-ZIP zip; without it the listing is
# still written and the run says the archiver failed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS zip)
# The summary above is the first line; this is the rest.
set(CPACK_PACKAGE_DESCRIPTION
    "Zorvane reads a TriBBS board's file-area records and the file list of every
area, writes one plain-text listing of every file the board offers, and has
pkzip move the listing into an archive. It runs unattended from cron or a
systemd timer; a stand-in pkzip built on Info-ZIP zip is included.")

# Between staging and packaging: the manual pages gzipped.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress-man.cmake)

include(CPack)
