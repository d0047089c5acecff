# Run by cpack between staging and packaging: Debian ships manual pages
# compressed with gzip.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man*/*")
foreach(page ${pages})
  if(page MATCHES "\\.gz$")
    continue()
  endif()
  file(ARCHIVE_CREATE OUTPUT ${page}.gz PATHS ${page} FORMAT raw COMPRESSION GZip
       COMPRESSION_LEVEL 9)
  file(REMOVE ${page})
endforeach()
