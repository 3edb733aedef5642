# The browser version: the layers of CMakeLists.txt compiled by emscripten, and the web back end
# with its page glue and entry as najcas.js and najcas.wasm. The site folder around them (page,
# service worker, manifest, icons) is put together by web/build_site.sh.
najcas_layer(najcas_web_backend FOLDERS backends/web
    DEPENDS najcas_input najcas_live najcas_picture najcas_virtual
    SOURCES src/backends/web/charconv_compat.cpp src/backends/web/fast_backend.cpp
    src/backends/web/page.cpp src/backends/web/storage_record_store.cpp
    src/backends/web/web_backend.cpp)

add_executable(najcas_web src/app/web_main.cpp)
target_link_libraries(najcas_web PRIVATE najcas_session najcas_web_backend najcas_warnings)
target_compile_definitions(najcas_web PRIVATE NAJCAS_VERSION="${PROJECT_VERSION}")
set_target_properties(najcas_web PROPERTIES OUTPUT_NAME najcas SUFFIX ".js")
# The game's blocking loop runs as it is: each wait gives the browser its thread back. The page
# loads the module itself (web/page.js) and starts it once the demo it is to play has come.
target_link_options(najcas_web PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB -sENVIRONMENT=web -sINVOKE_RUN=0
    -sEXPORTED_FUNCTIONS=_main,_najcas_touch,_najcas_speed,_najcas_canvas,_najcas_daily_start,_malloc,_free -sEXPORTED_RUNTIME_METHODS=callMain,FS
    -sEXIT_RUNTIME=0 --closure=0)
