# SPDX-License-Identifier: MIT
# Copies of sources with their narrow literals in code page 932, for
# compilers that have no -fexec-charset=CP932 (clang): every non-ASCII
# character of an ordinary literal is spelled as octal escapes of its bytes
# (tools/cp932_literals.py), so the program holds the same Shift-JIS bytes
# whichever compiler built it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CP932_CONVERTER ${CMAKE_CURRENT_LIST_DIR}/../tools/cp932_literals.py)

# Adds the custom target `target`, which writes the copy of each of `files`
# (paths relative to `root`) to the same path below `copies`. Whatever
# compiles a copy depends on `target`.
function(add_cp932_copies target root copies)
  set(outputs)
  foreach(file ${ARGN})
    add_custom_command(OUTPUT ${copies}/${file}
      COMMAND ${Python3_EXECUTABLE} ${CP932_CONVERTER} ${root}/${file} ${copies}/${file}
      DEPENDS ${root}/${file} ${CP932_CONVERTER}
      COMMENT "CP932 literals: ${file}"
      VERBATIM)
    list(APPEND outputs ${copies}/${file})
  endforeach()
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()

# Makes every target defined in the directory `dir` or below it compile the
# copies below `copies` of those of its sources that are among `files`
# (relative to `root`), once `target` has written them. The copies' folder
# must come before `root` on the include path, so that headers are taken
# from the copies too.
function(compile_cp932_copies target root copies dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(each ${targets})
    get_target_property(type ${each} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${each} SOURCES)
    # A target made only of other targets' objects has no sources of its own.
    if(NOT sources)
      continue()
    endif()
    set(compiled)
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      file(RELATIVE_PATH relative ${root} ${path})
      if(relative IN_LIST ARGN)
        set(source ${copies}/${relative})
      endif()
      list(APPEND compiled ${source})
    endforeach()
    set_property(TARGET ${each} PROPERTY SOURCES ${compiled})
    add_dependencies(${each} ${target})
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    compile_cp932_copies(${target} ${root} ${copies} ${subdirectory} ${ARGN})
  endforeach()
endfunction()
