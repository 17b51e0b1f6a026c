# Shows that the check of the Windows resources' pictures notices a file that is not what the
# drawing paints: a copy of the folder with one strip replaced, and one with the icon missing,
# must each fail the check.
#   cmake -DTOOL=marvane-windows-artwork -DSOURCE=res/windows -DWORK=folder -P this file
foreach(damage changed missing)
  set(copy "${WORK}/${damage}")
  file(REMOVE_RECURSE "${copy}")
  file(MAKE_DIRECTORY "${copy}")
  file(COPY "${SOURCE}/" DESTINATION "${copy}")
  if(damage STREQUAL "changed")
    file(WRITE "${copy}/start.bmp" "BM not the start button")
  else()
    file(REMOVE "${copy}/marvane.ico")
  endif()
  execute_process(COMMAND "${TOOL}" "${copy}" --check RESULT_VARIABLE status
                  ERROR_VARIABLE said)
  if(status EQUAL 0)
    message(FATAL_ERROR "the check passed a folder with a ${damage} picture")
  endif()
  if(NOT said MATCHES "is not what the drawing paints")
    message(FATAL_ERROR "the check did not say which picture is wrong: ${said}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
