# SPDX-License-Identifier: MIT
# Each `make install` keeps a manifest of its own, named by the Makefile in
# MOKISARU_MANIFEST: the files it put in place and the folders it made for
# them, so that `make uninstall` with the same PREFIX and DESTDIR takes away
# exactly those. A folder that was there before is left, as is one that
# holds something else by then. Run inside cmake --install: with no
# MOKISARU_MANIFEST (CPack, a plain cmake --install) they do nothing.
cmake_policy(VERSION 3.20)

# Notes, before anything is installed, the folders that the install of
# `destinations` (relative to the prefix) is going to make.
function(manifest_note_new_folders)
  if(NOT DEFINED ENV{MOKISARU_MANIFEST})
    return()
  endif()
  set(new)
  foreach(destination ${ARGN})
    set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
    while(NOT EXISTS "${folder}" AND NOT folder IN_LIST new)
      list(APPEND new "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
  set(MOKISARU_NEW_FOLDERS "${new}" PARENT_SCOPE)
endfunction()

# Writes the manifest once everything is installed, keeping what an earlier
# install to the same place put there. A folder's line ends with a slash.
function(manifest_write)
  if(NOT DEFINED ENV{MOKISARU_MANIFEST})
    return()
  endif()
  set(manifest "$ENV{MOKISARU_MANIFEST}")
  set(lines)
  foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
    list(APPEND lines "$ENV{DESTDIR}${file}")
  endforeach()
  foreach(folder ${MOKISARU_NEW_FOLDERS})
    list(APPEND lines "${folder}/")
  endforeach()
  if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" earlier)
    list(APPEND lines ${earlier})
  endif()
  list(REMOVE_DUPLICATES lines)
  list(JOIN lines "\n" text)
  file(WRITE "${manifest}" "${text}\n")
endfunction()
