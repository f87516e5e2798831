# The layers of src/, lowest first, are CMake targets that link only the layers below them.
#
# A target reaches headers only through its own include root and those of the targets it
# links. A root holds a link for each of its target's own headers, at the header's path from
# src/ ("game/loop/game.h" -> src/game/loop/game.h), and nothing else: so "game/loop/game.h"
# can be included by the session (which links the game) but not by the console (which does
# not), and a header that shares its folder with another target's (system/sdl_library.h)
# is still reached only through its own. Every header of src/ also has a stub behind all
# other include paths that stops the build with the rule's name, so an include that runs
# upward or sideways fails with a message instead of a bare "no such file".
#
# A relative include that climbs out of its file's folder ("../terminal/palette.h") would
# reach past all of that, the compiler looking beside the file first: each target's files are
# read for one before it is built (cmake/include_rule.cmake), and one stops the build.

set(QUOBB_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
# Installed, the headers keep their paths under here (cmake/development.cmake).
set(QUOBB_INSTALL_INCLUDEDIR include/quobb)
set(QUOBB_LAYER_RULE ${CMAKE_BINARY_DIR}/layer_rule)

# quobb_include_rule(TARGET [file...]): before TARGET is built, its sources of src/ and the
# files given are read for relative includes out of their folder (cmake/include_rule.cmake).
function(quobb_include_rule target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  list(FILTER sources EXCLUDE REGEX "^\\$<")
  list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
  set(files ${sources} ${ARGN})
  list(JOIN files "|" joined)
  set(stamp ${QUOBB_LAYER_RULE}/checked/${target})
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFILES=${joined} -P ${PROJECT_SOURCE_DIR}/cmake/include_rule.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/include_rule.cmake
    COMMENT "Layer rule: the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# quobb_layer_headers(TARGET FOLDER [HEADERS file...] [EXCEPT file...]): TARGET's own
# headers, "FOLDER/..." under src/: those named in HEADERS, or else every header of the
# folder but those of another target (EXCEPT).
function(quobb_layer_headers target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS;EXCEPT")
  set(root ${QUOBB_LAYER_ROOTS}/${target})
  # A build made before the roots held single headers has the folder as one link.
  if(IS_SYMLINK ${root}/${folder})
    file(REMOVE ${root}/${folder})
  endif()
  file(MAKE_DIRECTORY ${root}/${folder})
  if(arg_HEADERS)
    set(headers ${arg_HEADERS})
  else()
    file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/src/${folder} CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    if(arg_EXCEPT)
      list(REMOVE_ITEM headers ${arg_EXCEPT})
    endif()
  endif()
  foreach(header IN LISTS headers arg_EXCEPT)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${folder}/${header})
      message(FATAL_ERROR "${target}: no header src/${folder}/${header}")
    endif()
  endforeach()
  # Links of headers no longer the target's (moved, deleted, given to another) go.
  file(GLOB links RELATIVE ${root}/${folder} ${root}/${folder}/*)
  foreach(link IN LISTS links)
    if(NOT link IN_LIST headers)
      file(REMOVE ${root}/${folder}/${link})
    endif()
  endforeach()
  foreach(header IN LISTS headers)
    if(NOT IS_SYMLINK ${root}/${folder}/${header})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>
                                              $<INSTALL_INTERFACE:${QUOBB_INSTALL_INCLUDEDIR}>)

  list(TRANSFORM headers PREPEND ${PROJECT_SOURCE_DIR}/src/${folder}/)
  quobb_include_rule(${target} ${headers})
endfunction()

# quobb_layer(TARGET FOLDER SOURCES file... [HEADERS file...] [EXCEPT file...]
#             [BELOW target...] [PRIVATE target...])
# A static library of the files in src/FOLDER, above the BELOW targets; its headers as
# quobb_layer_headers takes them.
function(quobb_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;HEADERS;EXCEPT;BELOW;PRIVATE")
  list(TRANSFORM arg_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/${folder}/ REGEX "^[^/$]")
  add_library(${target} STATIC ${arg_SOURCES})
  quobb_layer_headers(${target} ${folder} HEADERS ${arg_HEADERS} EXCEPT ${arg_EXCEPT})
  target_link_libraries(${target} PUBLIC ${arg_BELOW} PRIVATE ${arg_PRIVATE})
endfunction()

# The stubs: written once a configure, for every header under src/.
file(GLOB_RECURSE quobb_all_headers RELATIVE ${PROJECT_SOURCE_DIR}/src
     CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h)
foreach(header IN LISTS quobb_all_headers)
  set(stub ${QUOBB_LAYER_RULE}/${header})
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "#error \"layer rule: ${header} is not in a layer below this file's own \
(an include must not run upward, nor from one front end or program into another), or its \
target is not linked; see docs/architecture.md\"\n")
  endif()
endforeach()
add_compile_options(-idirafter ${QUOBB_LAYER_RULE})
