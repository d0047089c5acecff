# The Debian package: cpack -G DEB in the build directory makes
# zorvane_<version>_<arch>.deb, installed under /usr.
#
# The package names its maintainer, set once when configuring:
#   cmake -S . -B build -DZORVANE_MAINTAINER="Your Name <you@example.org>"
# cpack refuses to make a package without one (name and address), and
# without dpkg-shlibdeps (Debian: dpkg-dev), which finds its dependencies.

# Debian's copyright file: the licence in the machine-readable format.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ZORVANE_LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" ZORVANE_LICENSE_TEXT "${ZORVANE_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" ZORVANE_LICENSE_TEXT "${ZORVANE_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " ZORVANE_LICENSE_TEXT "${ZORVANE_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

set(ZORVANE_MAINTAINER "" CACHE STRING
    "Maintainer of the Debian package, \"Name <address>\"; cpack refuses to package without one")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR "The Zorvane developers")
set(CPACK_PACKAGE_CONTACT "${ZORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVANE_MAINTAINER}")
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

# What the packaging scripts below need from this build (CPACK_ variables
# are the ones cpack passes on).
set(CPACK_ZORVANE_NEWS ${PROJECT_SOURCE_DIR}/NEWS.md)
set(CPACK_ZORVANE_RELEASE_EPOCH ${ZORVANE_RELEASE_EPOCH})
set(CPACK_ZORVANE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_ZORVANE_STRIP "${CMAKE_STRIP}")
# Before anything is staged: the checks above, and the release date as the
# time of every file unless SOURCE_DATE_EPOCH says otherwise.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-checks.cmake)
# Between staging and packaging: the tree as Debian ships it.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-tree.cmake)

include(CPack)
