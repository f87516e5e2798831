# The layer rule's part that include paths cannot enforce: the compiler looks for a quoted
# include beside the including file first, so "../terminal/palette.h" would reach another
# target's header past every include root. A header is included by its path from src/, or by
# its bare name beside its own file; an include with ".." in it fails here.
# Usage: cmake -DFILES="a.cpp|b.h|..." -P include_rule.cmake
string(REPLACE "|" ";" files "${FILES}")
set(refused "")
foreach(file IN LISTS files)
  if(NOT EXISTS ${file})
    continue()
  endif()
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
  foreach(line IN LISTS includes)
    string(STRIP "${line}" line)
    string(APPEND refused "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "layer rule: an include climbs out of its file's folder; include the header by "
                      "its path from src/, from a target this one links (see docs/architecture.md):${refused}")
endif()
