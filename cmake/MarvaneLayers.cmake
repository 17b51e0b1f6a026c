# Each layer's library exports its own folder and nothing else, so that an include that goes
# the wrong way (the engine including the batch layer, the command line including Qt) fails to
# compile. Headers are included as "layer/Header.h": every layer gets an include root of its
# own in the build folder, holding a single link named after the layer to its source folder.
# A target sees the layers it links to, and only those. (On Windows, links need developer mode
# or rights to make them; a copy of the headers would serve as well.)
function(marvane_layer target layer)
  set(root "${CMAKE_BINARY_DIR}/layers/${layer}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${root}/${layer}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${layer}" "${root}/${layer}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# The layers that must make no window calls (the dialog's logic) see, in place of the Windows
# headers, headers that stop the build: on Linux they are missing anyway, and in the cross build
# the compiler would find them.
function(marvane_forbid_windows_headers target)
  target_include_directories(${target} BEFORE PRIVATE "${PROJECT_SOURCE_DIR}/cmake/forbidden")
endfunction()

# A probe is a file that includes what its layer must not see; building it must fail.
# marvane_layer_probe(NAME name SOURCE file LIBS libs... [COMPILES])
# COMPILES marks the control probe, which must build: it shows that the others fail for the
# include they make and not for some other reason.
function(marvane_layer_probe)
  cmake_parse_arguments(P "COMPILES" "NAME;SOURCE" "LIBS" ${ARGN})
  add_library(${P_NAME} OBJECT EXCLUDE_FROM_ALL ${P_SOURCE})
  target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
  add_test(NAME ${P_NAME}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${P_NAME})
  # One build at a time in the shared build folder.
  set_tests_properties(${P_NAME} PROPERTIES RESOURCE_LOCK build_folder)
  if(NOT P_COMPILES)
    set_tests_properties(${P_NAME} PROPERTIES WILL_FAIL TRUE)
  endif()
endfunction()

function(marvane_layer_probes)
  set(dir "${PROJECT_SOURCE_DIR}/cmake/probes")
  marvane_layer_probe(NAME layers_engine_sees_no_batch SOURCE ${dir}/EngineSeesBatch.cpp
                      LIBS marvane_engine)
  marvane_layer_probe(NAME layers_tiffio_sees_no_batch SOURCE ${dir}/TiffioSeesBatch.cpp
                      LIBS marvane_tiffio)
  marvane_layer_probe(NAME layers_batch_sees_no_qt SOURCE ${dir}/BatchSeesQt.cpp
                      LIBS marvane_batch)
  marvane_layer_probe(NAME layers_cli_sees_no_qt SOURCE ${dir}/CliSeesQt.cpp LIBS marvane_cli)
  marvane_layer_probe(NAME layers_cli_sees_layers_below SOURCE ${dir}/CliSeesLayersBelow.cpp
                      LIBS marvane_cli COMPILES)
  if(TARGET marvane_dialog)
    marvane_layer_probe(NAME layers_dialog_sees_no_qt SOURCE ${dir}/DialogSeesQt.cpp
                        LIBS marvane_dialog)
    marvane_layer_probe(NAME layers_dialog_sees_no_windows SOURCE ${dir}/DialogSeesWindows.cpp
                        LIBS marvane_dialog)
    marvane_forbid_windows_headers(layers_dialog_sees_no_windows)
    marvane_layer_probe(NAME layers_dialog_sees_batch SOURCE ${dir}/DialogSeesBatch.cpp
                        LIBS marvane_dialog COMPILES)
    marvane_forbid_windows_headers(layers_dialog_sees_batch)
  endif()
  add_test(NAME layers_libtiff_stays_in_tiffio
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckLibtiffStaysInTiffio.cmake)
endfunction()
