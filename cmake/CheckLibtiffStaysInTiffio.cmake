# Fails when a product file of the batch layer, the command line or the dialog includes the
# libtiff header: the page layer keeps libtiff to itself. (libtiff's header sits in a system
# folder that every target sees, so the include folders alone cannot refuse it.)
# Tests may use libtiff to write and inspect their files.
# cmake -DSOURCE_DIR=... -P CheckLibtiffStaysInTiffio.cmake
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/batch/*.h" "${SOURCE_DIR}/batch/*.cpp"
     "${SOURCE_DIR}/cli/*.h" "${SOURCE_DIR}/cli/*.cpp"
     "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/app/*.cpp")
set(offenders "")
foreach(source IN LISTS sources)
  if(source MATCHES "/tests/")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]tiffio\\.h[>\"]")
  if(includes)
    list(APPEND offenders "${source}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "libtiff's header is included outside the page layer:\n  ${text}")
endif()
