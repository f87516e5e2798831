# The session as a C++ library for programs of one's own: its headers, its static library and
# those of every layer below it, and a CMake package, so that
#     find_package(quobb CONFIG)
#     target_link_libraries(agent PRIVATE quobb::session)
# works against an install tree. All of it is the install component "development"; the game
# itself is the component "game", the one the Debian package holds.

include(CMakePackageConfigHelpers)

# The session and the layers it links, lowest first, each with the name it is exported by:
# the names of the package are those of its first release (quobb_game_loop as quobb::game),
# whatever the targets here are called.
set(quobb_library_layers quobb_console:console quobb_game_world:world quobb_game_commands:commands
                         quobb_game_presentation:presentation quobb_game_endgame:endgame quobb_game_loop:game
                         quobb_session:session)
foreach(entry IN LISTS quobb_library_layers)
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 layer)
  list(GET pair 1 name)
  set_target_properties(${layer} PROPERTIES EXPORT_NAME ${name})
endforeach()
list(TRANSFORM quobb_library_layers REPLACE ":.*" "")
# A program that includes the headers compiles them as C++20, as the game does.
target_compile_features(quobb_console PUBLIC cxx_std_20)

install(TARGETS ${quobb_library_layers} EXPORT quobbTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# The folders of those layers, each header at its path from src/ ("session/session.h").
foreach(folder console game session)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder} DESTINATION ${QUOBB_INSTALL_INCLUDEDIR}
          COMPONENT development FILES_MATCHING PATTERN "*.h")
endforeach()

set(quobb_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quobb)
install(EXPORT quobbTargets NAMESPACE quobb:: DESTINATION ${quobb_package_dir} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quobbConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/quobbConfig.cmake
                              INSTALL_DESTINATION ${quobb_package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/quobbConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quobbConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/quobbConfigVersion.cmake
        DESTINATION ${quobb_package_dir} COMPONENT development)
