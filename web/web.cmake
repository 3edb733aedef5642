# The browser build: the game and the device-free services compiled by emscripten, and the web
# back end with its page glue as najcas.js and najcas.wasm. The site folder around them (page,
# service worker, manifest, icons) is put together by web/build_site.sh.
if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "NAJCAS_WEB needs emscripten's toolchain: emcmake cmake -DNAJCAS_WEB=ON")
endif()

# Its standard library lacks the floating-point to_chars and from_chars: supplied beside it.
add_compile_options(-fexceptions
    "SHELL:-include ${CMAKE_SOURCE_DIR}/src/platform/web/charconv_compat.h")
add_link_options(-fexceptions)

# The services without what only the native program has (PNG files, signals, the tick log): the
# browser's shots come from the canvas.
add_library(najcas_platform STATIC ${NAJCAS_PLATFORM_SOURCES}
    src/platform/web/charconv_compat.cpp)
target_include_directories(najcas_platform PUBLIC src)
target_link_libraries(najcas_platform PRIVATE najcas_warnings)

add_library(najcas_game STATIC ${NAJCAS_GAME_SOURCES})
target_link_libraries(najcas_game PUBLIC najcas_platform PRIVATE najcas_warnings)

# The program layer the page needs: the session every entry point assembles (no command line).
add_library(najcas_session STATIC ${NAJCAS_SESSION_SOURCES})
target_link_libraries(najcas_session PUBLIC najcas_game PRIVATE najcas_warnings)

add_executable(najcas_web
    src/platform/web/fast_backend.cpp src/platform/web/page.cpp
    src/platform/web/storage_record_store.cpp src/platform/web/web_backend.cpp
    src/app/web_main.cpp)
target_link_libraries(najcas_web PRIVATE najcas_session najcas_warnings)
target_compile_definitions(najcas_web PRIVATE NAJCAS_VERSION="${PROJECT_VERSION}")
set_target_properties(najcas_web PROPERTIES OUTPUT_NAME najcas SUFFIX ".js")
# The game's blocking loop runs as it is: each wait gives the browser its thread back. The page
# loads the module itself (web/page.js) and starts it once the demo it is to play has come.
target_link_options(najcas_web PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB -sENVIRONMENT=web -sINVOKE_RUN=0
    -sEXPORTED_FUNCTIONS=_main,_najcas_touch,_najcas_speed,_najcas_canvas,_malloc,_free -sEXPORTED_RUNTIME_METHODS=callMain,FS
    -sEXIT_RUNTIME=0 --closure=0)
