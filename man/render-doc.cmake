# cmake -DGROFF=... -DOUTPUT=... -DPAGES="a;b" -P render-doc.cmake
# Plain ASCII: no bold, underline or colour escapes, 78 columns, one page.
set(ENV{GROFF_NO_SGR} 1)
execute_process(
    COMMAND ${GROFF} -man -Tascii -P-bcou -rLL=78n -rcR=1 -rHY=0 ${PAGES}
    OUTPUT_FILE ${OUTPUT}.new
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "groff failed (${status}) rendering ${PAGES}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
