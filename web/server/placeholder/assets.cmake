# SPDX-License-Identifier: MIT
# Stands in for the page's own list (web/page/assets.cmake) while that is
# not there: the same form, file;address;type for each file (UTF-8 is added
# to the text types).
set(MOKISARU_WEB_ASSETS
  ${CMAKE_CURRENT_LIST_DIR}/play.html;/play;text/html)
