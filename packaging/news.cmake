# NEWS.md, the release notes, read at configure time (the newest release's
# version and date) and at packaging time (the Debian changelog made from
# it, so the two never disagree).
#
# A release is "## VERSION (YYYY-MM-DD)", then items "- text" continued on
# lines indented by two spaces.
set(ZORVANE_WEEKDAYS Sun Mon Tue Wed Thu Fri Sat)
set(ZORVANE_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(ZORVANE_NEWS_HEADING "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")

# The lines of NEWS.md, with semicolons kept as text.
function(zorvane_news_lines news out)
  file(STRINGS ${news} lines ENCODING UTF-8)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
function(zorvane_days_from_civil year month day out)
  # The year taken to begin on 1 March, so that the leap day comes last.
  if(month GREATER 2)
    math(EXPR y "${year}")
    math(EXPR m "${month} - 3")
  else()
    math(EXPR y "${year} - 1")
    math(EXPR m "${month} + 9")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${m} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# The newest release: its version, its date as YYYY-MM-DD, and midnight UTC
# of that date in seconds since the epoch (the packaged files' time).
function(zorvane_newest_release news out_version out_date out_epoch)
  zorvane_news_lines(${news} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "${ZORVANE_NEWS_HEADING}")
      set(${out_version} ${CMAKE_MATCH_1} PARENT_SCOPE)
      set(${out_date} "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}" PARENT_SCOPE)
      zorvane_days_from_civil(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} days)
      math(EXPR epoch "${days} * 86400")
      set(${out_epoch} ${epoch} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${news} has no release heading \"## VERSION (YYYY-MM-DD)\"")
endfunction()

# The trailer line of a Debian changelog entry: maintainer and RFC 5322 date.
function(zorvane_changelog_trailer maintainer year month day out)
  zorvane_days_from_civil(${year} ${month} ${day} days)
  math(EXPR weekday "(${days} + 4) % 7")  # 1970-01-01 was a Thursday
  list(GET ZORVANE_WEEKDAYS ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET ZORVANE_MONTHS ${month_index} month_name)
  set(${out} " -- ${maintainer}  ${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000"
      PARENT_SCOPE)
endfunction()

# NEWS.md as a Debian changelog for package: one entry for each release,
# each item a "  * " item, signed by maintainer.
function(zorvane_debian_changelog news package maintainer out)
  zorvane_news_lines(${news} lines)
  set(text "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${ZORVANE_NEWS_HEADING}")
      if(trailer)
        string(APPEND text "\n${trailer}\n\n")
      endif()
      string(APPEND text "${package} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      zorvane_changelog_trailer("${maintainer}" ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}
                                ${CMAKE_MATCH_4} trailer)
    elseif(trailer AND line MATCHES "^- (.*)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(trailer AND line MATCHES "^  (.*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(NOT trailer)
    message(FATAL_ERROR "${news} has no release heading \"## VERSION (YYYY-MM-DD)\"")
  endif()
  set(${out} "${text}\n${trailer}\n" PARENT_SCOPE)
endfunction()
