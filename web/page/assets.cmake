# SPDX-License-Identifier: MIT
# The fixed list of what the server may send of the page: for each file, its
# path here, the path it is served at and its content type. Nothing outside
# this list is ever served. Names carrying a version (the terminal's files)
# never change and may be cached for good; the rest may change with a release.
set(_page ${CMAKE_CURRENT_LIST_DIR})
set(MOKISARU_WEB_ASSETS
  ${_page}/play.html                 /play                               "text/html; charset=utf-8"
  ${_page}/play.js                   /assets/play.js                     "text/javascript; charset=utf-8"
  ${_page}/play.css                  /assets/play.css                    "text/css; charset=utf-8"
  ${_page}/font/mokisaru.woff2       /assets/mokisaru.woff2              "font/woff2"
  ${_page}/font/OFL.txt              /assets/licences/font.txt           "text/plain; charset=utf-8"
  ${_page}/vendor/xterm.mjs          /assets/xterm-6.0.0.mjs             "text/javascript; charset=utf-8"
  ${_page}/vendor/xterm.css          /assets/xterm-6.0.0.css             "text/css; charset=utf-8"
  ${_page}/vendor/addon-webgl.mjs    /assets/addon-webgl-0.19.0.mjs      "text/javascript; charset=utf-8"
  ${_page}/vendor/xterm.LICENSE      /assets/licences/xterm.txt          "text/plain; charset=utf-8"
  ${_page}/vendor/addon-webgl.LICENSE /assets/licences/addon-webgl.txt   "text/plain; charset=utf-8"
)
unset(_page)
