# Packages of the Windows cross build. Debian has no MinGW builds of the project's
# dependencies; header-only ones are taken from the build machine through a folder that
# holds only their headers, so that /usr/include itself (glibc's headers) never reaches
# the MinGW compiler.
set(halvern_cross_include ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${halvern_cross_include})

# CLI11, the command line of the halvern tool.
if(EXISTS /usr/include/CLI/CLI.hpp AND NOT TARGET CLI11::CLI11)
  file(CREATE_LINK /usr/include/CLI ${halvern_cross_include}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${halvern_cross_include})
endif()
