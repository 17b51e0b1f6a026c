# What `cmake --install` puts in place, and the Debian package made from it with CPack
# (scripts/package): both programs, the desktop entry, the icons, the AppStream metainfo, the
# manual pages and the package's documents.
include(GNUInstallDirs)

# The desktop's name for the program: the desktop entry's, the metainfo's and the icon's.
set(MARVANE_APP_ID org.marvane.Marvane)
# The date of the version in project(), in the two forms the metainfo and the Debian
# changelog ask for.
set(MARVANE_RELEASE_DATE 2026-12-16)
set(MARVANE_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 00:00:00 +0000")
set(MARVANE_MAINTAINER "Marvane developers <maintainers@marvane.example>"
  CACHE STRING "The Debian package's maintainer, as 'Name <address>'")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/marvane)
# Programs run at build time must not fail a sanitizer build over leaks in system libraries.
set(build_time_env ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0)

install(TARGETS marvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The Slurm job script and its submitter, for runs split over a cluster: both in
# share/marvane/cluster, where an administrator finds the job script to copy or adapt, and the
# submitter on PATH as marvane-submit, a link that it follows back to its job script.
set(cluster_dir ${CMAKE_INSTALL_DATADIR}/marvane/cluster)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/cluster/submit ${PROJECT_SOURCE_DIR}/cluster/marvane.sbatch
  DESTINATION ${cluster_dir})
install(FILES ${PROJECT_SOURCE_DIR}/cluster/README.md DESTINATION ${cluster_dir})
file(RELATIVE_PATH submit_link ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/marvane/cluster/submit)
file(MAKE_DIRECTORY ${generated})
file(CREATE_LINK ${submit_link} ${generated}/marvane-submit SYMBOLIC)
install(PROGRAMS ${generated}/marvane-submit DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, made from each program's --help and --version (shaped by
# packaging/help-for-man), plus the examples and files of packaging/NAME.h2m. Debian keeps
# them compressed.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
set(man_pages "")
function(marvane_man_page program summary)
  set(page ${generated}/${program}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${build_time_env} ${HELP2MAN} --no-info --section=1 --name=${summary}
      --include=${packaging}/${program}.h2m --output=${page}
      "'${packaging}/help-for-man' '$<TARGET_FILE:${program}>'"
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program} ${packaging}/${program}.h2m ${packaging}/help-for-man
    COMMENT "Writing the manual page of ${program}"
    VERBATIM)
  set(man_pages ${man_pages} ${page}.gz PARENT_SCOPE)
endfunction()

if(HELP2MAN AND GZIP)
  marvane_man_page(marvane-cli "remove the dark border around the pages of TIFF files")
  if(MARVANE_GUI)
    marvane_man_page(marvane "the dialog that removes the dark border around TIFF pages")
  endif()
  # The cluster's submitter is a shell script without --help: its page is written by hand.
  set(submit_page ${generated}/marvane-submit.1.gz)
  add_custom_command(OUTPUT ${submit_page}
    COMMAND ${GZIP} -9nc ${packaging}/marvane-submit.1 > ${submit_page}
    DEPENDS ${packaging}/marvane-submit.1
    COMMENT "Writing the manual page of marvane-submit")
  list(APPEND man_pages ${submit_page})
  add_custom_target(marvane_man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual pages (scripts/deps --package installs it)")
endif()

if(MARVANE_GUI)
  install(TARGETS marvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The icons come from the drawing the dialog shows (res/Artwork.cpp).
  set(icons "")
  foreach(size 16 32 48 128 256)
    list(APPEND icons ${generated}/hicolor/${size}x${size}/apps/${MARVANE_APP_ID}.png)
  endforeach()
  list(APPEND icons ${generated}/hicolor/scalable/apps/${MARVANE_APP_ID}.svg)
  add_custom_command(OUTPUT ${icons}
    COMMAND ${build_time_env} $<TARGET_FILE:marvane-icons> ${generated} ${MARVANE_APP_ID}
    DEPENDS marvane-icons
    COMMENT "Drawing the desktop icons"
    VERBATIM)
  add_custom_target(marvane_icons ALL DEPENDS ${icons})
  install(DIRECTORY ${generated}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

  install(FILES ${packaging}/${MARVANE_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${packaging}/${MARVANE_APP_ID}.metainfo.xml.in
    ${generated}/${MARVANE_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${generated}/${MARVANE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# Debian's copyright file: the licence in its machine-readable form.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(STRIP "${license_text}" license_text)
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
configure_file(${packaging}/copyright.in ${generated}/copyright @ONLY)
file(APPEND ${generated}/copyright "${license_text}\n")
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
add_custom_command(OUTPUT ${generated}/changelog.gz
  COMMAND ${GZIP} -9nkf ${generated}/changelog
  DEPENDS ${generated}/changelog
  VERBATIM)
add_custom_target(marvane_changelog ALL DEPENDS ${generated}/changelog.gz)
install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION ${doc_dir})

# Everything the install rules take from the build, for building just that (scripts/package).
add_custom_target(marvane_installed)
add_dependencies(marvane_installed marvane-cli marvane_changelog)
if(TARGET marvane_man_pages)
  add_dependencies(marvane_installed marvane_man_pages)
endif()
if(MARVANE_GUI)
  add_dependencies(marvane_installed marvane marvane_icons)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marvane)
set(CPACK_PACKAGE_VENDOR "The Marvane developers")
set(CPACK_PACKAGE_CONTACT "${MARVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remove the dark border around scanned TIFF pages")
set(CPACK_PACKAGE_DESCRIPTION
  "Marvane removes the dark border that scanners and photocopiers leave around
page images in TIFF files. Every page of every matching file is measured,
cropped to the rectangle between its border lines and written, with its
compression, resolution and descriptive tags, to an output file of the same
name, with a plain-text log of what happened. Outputs are written under a
temporary name and renamed when complete, so that no file is ever lost or
damaged.

It comes as a desktop dialog (marvane) and as a command line (marvane-cli) for
servers and scripts, and works on every core.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MARVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Packages are built into the build folder itself.
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
