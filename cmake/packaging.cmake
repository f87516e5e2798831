# What a Debian system expects beside the binary (the man page as Debian compresses it, the
# AppStream metadata, the copyright and the changelog), and `cpack -G DEB`, which packs the
# installed tree into quobb_<version>_<arch>.deb.

set(QUOBB_HOMEPAGE "https://github.com/quobb/quobb" CACHE STRING "The program's home page, named in the package and its AppStream metadata")
set(QUOBB_SCREENSHOT_URL "https://raw.githubusercontent.com/quobb/quobb/main/docs" CACHE STRING
    "Where docs/*.png are published, for the AppStream screenshots")
# Reverse DNS of the home page (github.com/quobb: io.github.quobb), then the program's name: a
# software centre knows the program by it, and it must never change once published.
set(QUOBB_APPSTREAM_ID io.github.quobb.Quobb)

# The changelog is the one record of releases: its newest entry must be this version, and it
# gives the release date and the maintainer.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^quobb \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog begins with \"${changelog_head}\": "
                      "give version ${PROJECT_VERSION} an entry at its top")
endif()
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- (.+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(QUOBB_MAINTAINER "${CMAKE_MATCH_1}")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${CMAKE_MATCH_3} month)
    math(EXPR month "${month} + 1")
    set(day ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_4})
    # AppStream's dates are ISO 8601, zero-padded.
    foreach(part month day)
      if(${part} LESS 10 AND NOT ${part} MATCHES "^0")
        set(${part} "0${${part}}")
      endif()
    endforeach()
    set(QUOBB_RELEASE_DATE "${year}-${month}-${day}")
    break()
  endif()
endforeach()
if(NOT QUOBB_RELEASE_DATE)
  message(FATAL_ERROR "packaging/changelog: no \" -- Name <address>  Day, DD Mon YYYY HH:MM:SS +ZZZZ\" line")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)

# Debian wants manual pages and changelogs compressed with gzip -9, without a time stamp.
set(doc_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(man/quobb.6 ${doc_dir}/quobb.6 @ONLY)
configure_file(packaging/quobb.metainfo.xml.in ${doc_dir}/${QUOBB_APPSTREAM_ID}.metainfo.xml @ONLY)
add_custom_command(
  OUTPUT ${doc_dir}/quobb.6.gz ${doc_dir}/changelog.gz
  COMMAND ${GZIP} -9nc ${doc_dir}/quobb.6 > ${doc_dir}/quobb.6.gz
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${doc_dir}/changelog.gz
  DEPENDS ${doc_dir}/quobb.6 packaging/changelog
  COMMENT "Compressed man page and changelog"
  VERBATIM)
add_custom_target(quobb_docs ALL DEPENDS ${doc_dir}/quobb.6.gz ${doc_dir}/changelog.gz)

install(FILES ${doc_dir}/quobb.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${doc_dir}/${QUOBB_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES packaging/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)

set(CPACK_GENERATOR DEB)
# One package of the game's component alone: the headers and libraries for C++ agents stay
# out of it.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};game;/")
set(CPACK_PACKAGE_NAME quobb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUOBB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text adventure for an 80x25 colour text screen")
set(CPACK_PACKAGE_DESCRIPTION [[
QUOBB VELDRAKE is a text adventure in the manner of early-1980s home
computers. You know there is gold somewhere in the house: walk the rooms
upstairs, gather what you need, prepare the shuttle, ride it down the stairs
and feed the valuables into the machine.

It plays in a window that draws the old machine's 80x25 text mode pixel for
pixel, in any terminal through ncurses, or as plain text lines for screen
readers and scripts, with its music on a PC-speaker tone generator.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUOBB_HOMEPAGE}")
# ncursesw and the C library, as dpkg-shlibdeps finds them in the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 is opened at run time for the sound and the window; without it the game plays silent
# in the terminal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_QUOBB_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_installed_size.cmake)
include(CPack)
