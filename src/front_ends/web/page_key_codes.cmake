# The page's key codes from the module's header: cmake -DIN=page_key_codes.h -DOUT=page_key_codes.js -P page_key_codes.cmake
# Every `inline constexpr int name = number;` line becomes a property of QuobbKeyCodes; a
# declaration of another form stops the build rather than leave a code out.
file(STRINGS ${IN} lines REGEX "^[ \t]*[a-z].*constexpr")
set(properties)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^inline constexpr int ([A-Za-z][A-Za-z0-9]*) = ([0-9]+);$")
    message(FATAL_ERROR "${IN}: a key code is written `inline constexpr int name = number;`, not: ${line}")
  endif()
  list(APPEND properties "  ${CMAKE_MATCH_1}: ${CMAKE_MATCH_2},")
endforeach()
if(NOT properties)
  message(FATAL_ERROR "${IN}: no key codes found")
endif()
list(JOIN properties "\n" body)
file(WRITE ${OUT}.new "// Made by the build from page_key_codes.h: the codes of the keys the page hands the module.\n\nvar QuobbKeyCodes = Object.freeze({\n${body}\n});\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
