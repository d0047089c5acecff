# Run by cpack between staging and packaging: the staged tree made what
# Debian ships. Manual pages and the changelog gzipped without a name or a
# time stamp (gzip -n), so that the same files give the same bytes; the
# changelog made from NEWS.md (in its place) and signed by the package's maintainer; the
# program without the .comment and .note sections, which nothing reads.
include(${CPACK_ZORVANE_PACKAGING_DIR}/news.cmake)
find_program(ZORVANE_GZIP gzip REQUIRED)

function(zorvane_gzip file)
  execute_process(COMMAND ${ZORVANE_GZIP} -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed (${status}) on ${file}")
  endif()
endfunction()

file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man*/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    zorvane_gzip(${page})
  endif()
endforeach()

file(GLOB docs LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/${CPACK_PACKAGE_NAME}")
foreach(doc IN LISTS docs)
  zorvane_debian_changelog(${CPACK_ZORVANE_NEWS} ${CPACK_PACKAGE_NAME}
                           "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" changelog)
  file(WRITE ${doc}/changelog "${changelog}")
  file(REMOVE ${doc}/NEWS.md)
  zorvane_gzip(${doc}/changelog)
endforeach()

file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  file(READ ${program} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46" AND CPACK_ZORVANE_STRIP)
    execute_process(COMMAND ${CPACK_ZORVANE_STRIP} --remove-section=.comment
                            --remove-section=.note ${program}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip failed (${status}) on ${program}")
    endif()
  endif()
endforeach()
