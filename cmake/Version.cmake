# The version of project() as a header, "marvane/Version.h", for both programs' --version and
# the about box: one number to change, in the top CMakeLists.txt.
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in
  ${CMAKE_BINARY_DIR}/generated/marvane/Version.h @ONLY)
add_library(marvane_version INTERFACE)
target_include_directories(marvane_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
