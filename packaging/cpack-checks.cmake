# Read by cpack before it stages anything: a Debian package is refused
# rather than made without a maintainer's address or without its
# dependencies (cpack itself would only print a notice for either).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR
          "The package needs a maintainer with an address, not "
          "\"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\": configure the build with "
          "-DZORVANE_MAINTAINER=\"Your Name <you@example.org>\", then run cpack again.")
endif()

cmake_policy(SET CMP0109 NEW)  # a program must be executable, as for cpack itself
find_program(ZORVANE_SHLIBDEPS dpkg-shlibdeps)
if(NOT ZORVANE_SHLIBDEPS)
  message(FATAL_ERROR
          "dpkg-shlibdeps was not found: without it the package would have no "
          "Depends. Install it (Debian: apt install dpkg-dev), then run cpack again.")
endif()

# Every file of the package dated at the release unless the builder says
# otherwise, so that two packages of one release are the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ZORVANE_RELEASE_EPOCH})
endif()
