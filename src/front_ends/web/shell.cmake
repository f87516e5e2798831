# The page's shell with its build-time values: cmake -DIN= -DOUT= -DCOLOURS= -DPROJECT_VERSION= -P shell.cmake
file(READ ${COLOURS} QUOBB_PAGE_COLOURS)
string(STRIP "${QUOBB_PAGE_COLOURS}" QUOBB_PAGE_COLOURS)
configure_file(${IN} ${OUT} @ONLY)
