# SPDX-License-Identifier: MIT
# The Debian changelog of a native package, made from the project's NEWS.
# There an entry starts with a heading "PACKAGE VERSION (YYYY-MM-DD)", and
# each change is an item "- text", its further lines indented by two spaces.

# The date of a YYYY-MM-DD day as the changelog writes it (RFC 5322).
function(changelog_date day out)
  execute_process(COMMAND date -u -R -d ${day}
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "NEWS: ${day} is no date")
  endif()
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

# The entry for the changes `items` (NEWS's lines) of `version` on `day`.
function(changelog_entry package version day items maintainer out)
  string(REGEX REPLACE "(^|\n)  " "\\1    " items "${items}")
  string(REGEX REPLACE "(^|\n)- " "\\1  * " items "${items}")
  string(STRIP "${items}" items)
  changelog_date(${day} date)
  set(${out} "${package} (${version}) unstable; urgency=medium\n\n  ${items}\n\n -- ${maintainer}  ${date}\n"
    PARENT_SCOPE)
endfunction()

# Writes `changelog` from `news`, whose newest entry must be `version`.
function(news_to_changelog news changelog package version maintainer)
  file(READ ${news} text)
  set(heading "(^|\n)${package} ([^ \n]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)\n")
  set(entries "")
  string(REGEX MATCH "${heading}" found "${text}")
  while(found)
    set(entry_version ${CMAKE_MATCH_2})
    set(day ${CMAKE_MATCH_3})
    string(FIND "${text}" "${found}" at)
    string(LENGTH "${found}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${text}" ${after} -1 text)
    string(REGEX MATCH "${heading}" found "${text}")
    if(found)
      string(FIND "${text}" "${found}" next)
      string(SUBSTRING "${text}" 0 ${next} items)
    else()
      set(items "${text}")
    endif()
    changelog_entry(${package} ${entry_version} ${day} "${items}" "${maintainer}" entry)
    if(entries STREQUAL "")
      if(NOT entry_version STREQUAL version)
        message(FATAL_ERROR "NEWS: the newest entry is ${entry_version}, not ${version}")
      endif()
    else()
      string(APPEND entries "\n")
    endif()
    string(APPEND entries "${entry}")
  endwhile()
  if(entries STREQUAL "")
    message(FATAL_ERROR "NEWS: no entry \"${package} ${version} (YYYY-MM-DD)\"")
  endif()
  file(WRITE ${changelog} "${entries}")
endfunction()
