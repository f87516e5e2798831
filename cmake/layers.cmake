# The layers of src/, lowest first, are CMake targets that link only the layers below them.
#
# A target reaches headers only through its own include root and those of the targets it
# links. Each root holds one link, "<folder>" -> src/<folder>, so "game/loop/game.h" can be
# included by the session (which links the game) but not by the console (which does not).
# Every header of src/ also has a stub behind all other include paths that stops the build
# with the rule's name, so an include that runs upward or sideways fails with a message
# instead of a bare "no such file".

set(QUOBB_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
# Installed, the headers keep their paths under here (cmake/development.cmake).
set(QUOBB_INSTALL_INCLUDEDIR include/quobb)
set(QUOBB_LAYER_RULE ${CMAKE_BINARY_DIR}/layer_rule)

# quobb_layer_headers(TARGET FOLDER): TARGET's own headers, "FOLDER/..." under src/.
function(quobb_layer_headers target folder)
  set(root ${QUOBB_LAYER_ROOTS}/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>
                                              $<INSTALL_INTERFACE:${QUOBB_INSTALL_INCLUDEDIR}>)
endfunction()

# quobb_layer(TARGET FOLDER SOURCES file... [BELOW target...] [PRIVATE target...])
# A static library of the files in src/FOLDER, above the BELOW targets.
function(quobb_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;BELOW;PRIVATE")
  list(TRANSFORM arg_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/${folder}/ REGEX "^[^/$]")
  add_library(${target} STATIC ${arg_SOURCES})
  quobb_layer_headers(${target} ${folder})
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
