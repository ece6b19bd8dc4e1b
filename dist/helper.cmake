# SPDX-License-Identifier: MIT
# `make install` as root straight onto the system: the records helper's
# own account, its set-user-ID mode and the folder for the classes, as the
# package's postinst makes them. Anywhere else (a DESTDIR, CPack, another
# user) it says what is left to the administrator. Run inside cmake
# --install, MOKISARU_HELPER and MOKISARU_CLASS_ROOT set.
cmake_policy(VERSION 3.20)

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(helper "$ENV{DESTDIR}${MOKISARU_HELPER}")
if(NOT "$ENV{DESTDIR}" STREQUAL "" OR NOT uid STREQUAL "0")
  message(STATUS "The records helper for classes is left to the administrator (as root):\n"
    "  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin mokisaru\n"
    "  chown mokisaru:root ${MOKISARU_HELPER} && chmod 4755 ${MOKISARU_HELPER}\n"
    "  install -d -m 755 ${MOKISARU_CLASS_ROOT}")
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "failed: ${ARGN}")
  endif()
endfunction()

execute_process(COMMAND getent passwd mokisaru OUTPUT_QUIET RESULT_VARIABLE missing)
if(missing)
  run(useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin mokisaru)
endif()
# chown first: it clears a set-user-ID bit.
run(chown mokisaru:root ${helper})
run(chmod 4755 ${helper})
run(install -d -m 755 ${MOKISARU_CLASS_ROOT})
message(STATUS "The records helper runs as the account mokisaru; classes go in ${MOKISARU_CLASS_ROOT}.\n"
  "  A class (as root): install -d -o mokisaru -g TEACHERS -m 2750 ${MOKISARU_CLASS_ROOT}/NAME")
