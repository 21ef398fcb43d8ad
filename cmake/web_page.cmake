# The game as a web page in KELLABY_WEB_OUT: index.html (web/shell.html), index.js,
# index.wasm, and index.data holding what the main menu draws (the list below) at /assets of
# the page's file system. Every other asset is a file of its own under files/, named by the
# hash of its content and listed in files.json; the page fetches those after the start
# (web/pack_page.mjs). .br and .gz copies of the large files sit beside them for servers that
# send pre-compressed files; sw.js keeps the page playable offline.
# -Oz: the smallest code; the page waits on its download and start, not on running it.
set(KELLABY_WEB_OPT "-Oz" CACHE STRING "Optimisation of the page's code (-Oz, -O2, …)")
set(CMAKE_CXX_FLAGS_RELEASE "${KELLABY_WEB_OPT} -DNDEBUG")
target_compile_definitions(kb_frame PUBLIC KELLABY_ASSETS_DIR="/assets")

# The first download: what the main menu draws and the first question screen is built from
# (the texts, the catalogue, the fonts, their interface pictures, the spinner) and the stand-in
# photos. The puzzles' photos, the sounds, the other screens' pictures and the launch image (the
# page shows its own loading bar instead) come later, one file each, the interface's first.
set(KELLABY_WEB_FIRST_GLOBS
    build-settings.json content/*.json content/en/*.jpg fonts/*.woff fonts/fonts.json
    texts/*.json q_options/*.png
    # the main menu and the top bar
    images/bar_*.png images/bgr.png images/btn_*.png images/icon_back.png images/icon_shop.png
    images/mm_b_*.png images/rank_*.png
    # the question screen
    images/hint_bomb.png images/hint_reveal.png images/hintshare_*.png images/qq_photoframe.png
    images/tile_*.png images/tutorial_*.png)
set(KELLABY_WEB_FIRST_ARGS "")
set(KELLABY_WEB_FIRST_LIST ${CMAKE_BINARY_DIR}/web-first-download.txt)
set(first_text "")
foreach(pattern ${KELLABY_WEB_FIRST_GLOBS})
  file(GLOB matches CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/assets
       ${CMAKE_SOURCE_DIR}/assets/${pattern})
  foreach(f ${matches})
    list(APPEND KELLABY_WEB_FIRST_ARGS "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/${f}@/assets/${f}")
    string(APPEND first_text "${f}\n")
  endforeach()
endforeach()
file(WRITE ${KELLABY_WEB_FIRST_LIST} "${first_text}")

add_executable(kellaby src/app/main_release.cpp)
target_link_libraries(kellaby PRIVATE kb_frame)
set_target_properties(kellaby PROPERTIES OUTPUT_NAME index SUFFIX .html
                                         RUNTIME_OUTPUT_DIRECTORY ${KELLABY_WEB_OUT})
target_link_options(kellaby PRIVATE
  ${KELLABY_WEB_OPT}
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/shell.html"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  ${KELLABY_WEB_FIRST_ARGS}
  # The page's own preload plugin (web/pre.js) decodes the first download's pictures.
  --use-preload-plugins
  -lidbfs.js
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sENVIRONMENT=web
  # The renderer needs no WebGL extension; turning on every one the browser offers cost tens
  # of milliseconds before the first frame.
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  -sMINIFY_HTML=0
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_kellaby_inspect']"
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','UTF8ToString']"
  # SDL's audio in the browser calls these from its JavaScript (read from a file: their "$"
  # would not survive the build tool).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/sdl_audio_funcs.json")

# A change of the page's own files or of any asset makes a new page.
file(GLOB_RECURSE KELLABY_WEB_ASSETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
file(GLOB KELLABY_WEB_OWN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
set_property(TARGET kellaby APPEND PROPERTY LINK_DEPENDS ${KELLABY_WEB_OWN} ${KELLABY_WEB_ASSETS})
add_custom_command(TARGET kellaby POST_BUILD
                   COMMAND node ${CMAKE_SOURCE_DIR}/web/pack_page.mjs ${CMAKE_SOURCE_DIR}/assets
                           ${KELLABY_WEB_OUT} ${KELLABY_WEB_FIRST_LIST}
                   WORKING_DIRECTORY ${KELLABY_WEB_OUT})
