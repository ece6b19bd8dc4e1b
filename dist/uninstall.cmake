# SPDX-License-Identifier: MIT
# `make uninstall`: takes away what the installs recorded in MANIFEST put in
# place (see manifest.cmake), the files first, then the folders they made,
# deepest first, where nothing else has come into them.
#   cmake -DMANIFEST=FILE -P dist/uninstall.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no install with this PREFIX and DESTDIR is recorded (${MANIFEST})")
endif()
file(STRINGS "${MANIFEST}" lines)
set(folders)
foreach(line ${lines})
  if(line MATCHES "^(.*)/$")
    list(APPEND folders "${CMAKE_MATCH_1}")
  elseif(EXISTS "${line}" OR IS_SYMLINK "${line}")
    message(STATUS "Removing ${line}")
    file(REMOVE "${line}")
  endif()
endforeach()
# A folder's own folders are longer paths: removed before it.
list(SORT folders COMPARE STRING ORDER DESCENDING)
foreach(folder ${folders})
  file(GLOB inside LIST_DIRECTORIES true "${folder}/*")
  if(IS_DIRECTORY "${folder}" AND NOT inside)
    message(STATUS "Removing ${folder}/")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
