# WebBuild.cmake -- the show for the browser: the same layers compiled to
# wasm with emscripten, the platform layer of src/platform/web in place of
# SDL's, and one folder any static web host can serve (index.html, the .js
# and .wasm, the archive and the soundtrack in one preloaded .data file).
#
# Configured by tools/web/build-web.sh (emcmake, with the toolchain's
# workarounds of tools/web/emenv.sh). Needs:
#   QX_WEB_LIBS   the prefix of the libraries built by tools/web/build-libs.sh
#   QX_DATA_FROM  the native build folder holding bzed.qx7, quorvex.mp3 and
#                 generated/ArchiveDirectory.cpp (the data is made natively)
set(QX_WEB_LIBS "" CACHE PATH "prefix of the wasm libraries (tools/web/build-libs.sh)")
set(QX_DATA_FROM "" CACHE PATH "native build folder with the show's data")
if(NOT EXISTS ${QX_WEB_LIBS}/lib/libz.a OR NOT EXISTS ${QX_DATA_FROM}/bzed.qx7)
    message(FATAL_ERROR "web: QX_WEB_LIBS (${QX_WEB_LIBS}) needs the wasm libraries and QX_DATA_FROM "
                        "(${QX_DATA_FROM}) the native build's data")
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_compile_options(-Wall -Wextra -O2)

foreach(lib z png16 jpeg 3ds GLU)
    add_library(qxweb_${lib} STATIC IMPORTED)
    set_target_properties(qxweb_${lib} PROPERTIES IMPORTED_LOCATION ${QX_WEB_LIBS}/lib/lib${lib}.a
        INTERFACE_INCLUDE_DIRECTORIES ${QX_WEB_LIBS}/include)
endforeach()
target_link_libraries(qxweb_png16 INTERFACE qxweb_z)

set(QX_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
set(QX_SRC ${CMAKE_SOURCE_DIR}/src)

# The layers as in src/CMakeLists.txt: each its folder's sources (FILES
# picks some of them), an include root holding its own folders only.
function(qx_web_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 QX "" "" "FOLDERS;FILES;LINKS;SYSTEM")
    set(root ${QX_LAYER_ROOTS}/${name})
    set(sources ${QX_FILES})
    foreach(folder ${QX_FOLDERS})
        if(NOT QX_FILES)
            file(GLOB found CONFIGURE_DEPENDS ${QX_SRC}/${folder}/*.cpp)
            list(FILTER found EXCLUDE REGEX "_main\\.cpp$")
            list(APPEND sources ${found})
        endif()
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${QX_SRC}/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    add_library(qx_${name} STATIC ${sources})
    target_include_directories(qx_${name} PUBLIC ${root})
    target_link_libraries(qx_${name} PUBLIC ${QX_LINKS} qx_gl PRIVATE ${QX_SYSTEM})
endfunction()

add_library(qx_gl INTERFACE)
target_compile_definitions(qx_gl INTERFACE GL_GLEXT_PROTOTYPES)
target_link_libraries(qx_gl INTERFACE qxweb_GLU)

# The media layer compiles against FFmpeg's headers (the shell's state
# holds a capture file) but links no FFmpeg: capture (option m) and video
# export are not in the page. Its FFmpeg calls stay unresolved imports,
# which tools/web/build-web.sh checks are FFmpeg's and nothing else.
set(QX_FFMPEG_HEADERS ${CMAKE_BINARY_DIR}/ffmpeg-headers)
foreach(lib libavcodec libavformat libavutil libswscale libswresample)
    if(EXISTS /usr/include/x86_64-linux-gnu/${lib})
        file(MAKE_DIRECTORY ${QX_FFMPEG_HEADERS})
        file(CREATE_LINK /usr/include/x86_64-linux-gnu/${lib} ${QX_FFMPEG_HEADERS}/${lib} SYMBOLIC)
    endif()
endforeach()
qx_web_layer(media FOLDERS platform/media SYSTEM qxweb_png16)
target_include_directories(qx_media SYSTEM PUBLIC ${QX_FFMPEG_HEADERS})
qx_web_layer(gles FOLDERS platform/gles)
# The extension layer asks "SDL" for the current context and entry points;
# on the web the platform layer answers (src/platform/web/sdl/SDL.h).
qx_web_layer(glext FOLDERS platform/glext LINKS qx_gles)
target_include_directories(qx_glext PRIVATE ${QX_SRC}/platform/web/sdl)
# The platform: the interface of platform/sdl (its headers), carried out in
# the browser by platform/web, with the SDL-free parts of platform/sdl.
file(GLOB QX_WEB_SOURCES CONFIGURE_DEPENDS ${QX_SRC}/platform/web/*.cpp)
qx_web_layer(sdl FOLDERS platform/sdl platform/web LINKS qx_glext
    FILES ${QX_WEB_SOURCES} ${QX_SRC}/platform/sdl/StandardStreams.cpp ${QX_SRC}/platform/sdl/StopRequest.cpp
)
target_include_directories(qx_sdl PRIVATE ${QX_SRC}/platform/web/sdl)
qx_web_layer(swf FOLDERS swf)
qx_web_layer(resources FOLDERS resources LINKS qx_swf qx_glext SYSTEM qxweb_png16 qxweb_jpeg qxweb_z qxweb_3ds)
qx_web_layer(model FOLDERS model LINKS qx_resources SYSTEM qxweb_3ds)
qx_web_layer(curves FOLDERS curves LINKS qx_model)
qx_web_layer(render FOLDERS render LINKS qx_model qx_sdl)
qx_web_layer(registry FOLDERS registry LINKS qx_render)
qx_web_layer(scenes FOLDERS scenes LINKS qx_registry qx_curves SYSTEM qxweb_3ds)
qx_web_layer(timeline FOLDERS timeline LINKS qx_scenes)
# The shell without the frame tool and video export (FFmpeg).
file(GLOB QX_SHELL_SOURCES CONFIGURE_DEPENDS ${QX_SRC}/shell/*.cpp)
list(FILTER QX_SHELL_SOURCES EXCLUDE REGEX "(_main|FrameTool|VideoExport)\\.cpp$")
qx_web_layer(shell FOLDERS shell FILES ${QX_SHELL_SOURCES} LINKS qx_timeline qx_media)

add_library(quorvex_directory OBJECT ${QX_DATA_FROM}/generated/ArchiveDirectory.cpp)
target_link_libraries(quorvex_directory PUBLIC qx_resources)

# The page's folder: the program, its data and the page.
set(QX_WEB_DATA ${CMAKE_BINARY_DIR}/data)
add_custom_command(OUTPUT ${QX_WEB_DATA}/bzed.qx7 ${QX_WEB_DATA}/quorvex.mp3
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_WEB_DATA}
    COMMAND ${CMAKE_COMMAND} -E copy ${QX_DATA_FROM}/bzed.qx7 ${QX_DATA_FROM}/quorvex.mp3 ${QX_WEB_DATA}
    DEPENDS ${QX_DATA_FROM}/bzed.qx7 ${QX_DATA_FROM}/quorvex.mp3)
add_custom_target(quorvex_web_data DEPENDS ${QX_WEB_DATA}/bzed.qx7 ${QX_WEB_DATA}/quorvex.mp3)

add_executable(quorvex ${QX_SRC}/shell/web_main.cpp)
add_dependencies(quorvex quorvex_web_data)
target_link_libraries(quorvex PRIVATE qx_shell quorvex_directory)
target_link_options(quorvex PRIVATE
    -O2 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sTOTAL_STACK=1048576 -sEXIT_RUNTIME=0
    -sEXPORTED_RUNTIME_METHODS=[FS,ENV] -sERROR_ON_UNDEFINED_SYMBOLS=0 -sINVOKE_RUN=1 -sMODULARIZE=0
    "SHELL:--preload-file ${QX_WEB_DATA}/bzed.qx7@/bzed.qx7"
    "SHELL:--preload-file ${QX_WEB_DATA}/quorvex.mp3@/quorvex.mp3")
set_target_properties(quorvex PROPERTIES SUFFIX .js)
add_custom_command(TARGET quorvex POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${QX_SRC}/platform/web/index.html ${CMAKE_BINARY_DIR}/index.html)
