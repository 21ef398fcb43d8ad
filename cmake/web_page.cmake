# The game as a web page in KELLABY_WEB_OUT: index.html (web/shell.html), index.js,
# index.wasm, and index.data holding assets/ at /assets of the page's file system; .gz copies
# of the large files sit beside them for servers that send pre-compressed files.
# -Oz: the smallest code; the page waits on its download and start, not on running it.
set(KELLABY_WEB_OPT "-Oz" CACHE STRING "Optimisation of the page's code (-Oz, -O2, …)")
set(CMAKE_CXX_FLAGS_RELEASE "${KELLABY_WEB_OPT} -DNDEBUG")
target_compile_definitions(kb_frame PUBLIC KELLABY_ASSETS_DIR="/assets")

add_executable(kellaby src/app/main_release.cpp)
target_link_libraries(kellaby PRIVATE kb_frame)
set_target_properties(kellaby PROPERTIES OUTPUT_NAME index SUFFIX .html
                                         RUNTIME_OUTPUT_DIRECTORY ${KELLABY_WEB_OUT})
target_link_options(kellaby PRIVATE
  ${KELLABY_WEB_OPT}
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/shell.html"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--exclude-file *.md"
  # The launch images' uncompressed copies speed up the desktop's first frame; the page
  # would download them for nothing.
  "SHELL:--exclude-file *.bmp"
  -lidbfs.js
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sENVIRONMENT=web
  -sMINIFY_HTML=0
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_kellaby_inspect']"
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','UTF8ToString']"
  # SDL's audio in the browser calls these from its JavaScript (read from a file: their "$"
  # would not survive the build tool).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/sdl_audio_funcs.json")

# A change of the page's own files or of any asset makes a new page.
file(GLOB_RECURSE KELLABY_WEB_ASSETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set_property(TARGET kellaby APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/shell.html
                                                         ${CMAKE_SOURCE_DIR}/web/pre.js
                                                         ${KELLABY_WEB_ASSETS})
add_custom_command(TARGET kellaby POST_BUILD
                   COMMAND gzip -9 -k -f -n index.wasm index.data index.js
                   WORKING_DIRECTORY ${KELLABY_WEB_OUT})
