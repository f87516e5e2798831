# The Emscripten toolchain, wherever this machine keeps it: $EMSCRIPTEN, an emsdk ($EMSDK),
# or the Emscripten whose em-config is on PATH (Debian's package, for one). The web preset
# names this file, so no machine's path is written into the project.
if(NOT QUOBB_EMSCRIPTEN_ROOT)
  if(DEFINED ENV{EMSCRIPTEN})
    set(QUOBB_EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN}")
  elseif(DEFINED ENV{EMSDK})
    set(QUOBB_EMSCRIPTEN_ROOT "$ENV{EMSDK}/upstream/emscripten")
  else()
    find_program(QUOBB_EM_CONFIG em-config)
    if(QUOBB_EM_CONFIG)
      execute_process(COMMAND ${QUOBB_EM_CONFIG} EMSCRIPTEN_ROOT
                      OUTPUT_VARIABLE QUOBB_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
endif()
set(emscripten_platform "${QUOBB_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
if(NOT QUOBB_EMSCRIPTEN_ROOT OR NOT EXISTS "${emscripten_platform}")
  message(FATAL_ERROR "No Emscripten toolchain found (looked at $EMSCRIPTEN, $EMSDK and em-config on PATH; "
                      "got \"${QUOBB_EMSCRIPTEN_ROOT}\"): install Debian's emscripten package, or set EMSCRIPTEN "
                      "to the folder that holds emcc")
endif()
# Try-compiles read this file again: they are handed the folder instead of asking em-config.
set(QUOBB_EMSCRIPTEN_ROOT "${QUOBB_EMSCRIPTEN_ROOT}" CACHE PATH "The Emscripten folder (holding emcc)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUOBB_EMSCRIPTEN_ROOT)
include("${emscripten_platform}")
