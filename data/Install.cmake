# What `cmake --install` puts on a Linux desktop besides the programs, and the
# Debian package CPack builds from it (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)

set(QUILLORA_DATA ${PROJECT_SOURCE_DIR}/data)

# The manual page's step and option entries and the bash completion are made
# from quillora-cli's option table, so they list what the tool accepts.
configure_file(${QUILLORA_DATA}/quillora-cli.1.in ${PROJECT_BINARY_DIR}/quillora-cli.1.template @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/quillora-cli.1 ${PROJECT_BINARY_DIR}/completion/quillora-cli
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/completion
  COMMAND quillora-cli-docs manual ${PROJECT_BINARY_DIR}/quillora-cli.1.template
          ${PROJECT_BINARY_DIR}/quillora-cli.1
  COMMAND quillora-cli-docs completion ${PROJECT_BINARY_DIR}/completion/quillora-cli
  DEPENDS quillora-cli-docs ${PROJECT_BINARY_DIR}/quillora-cli.1.template
  COMMENT "Making the manual page and bash completion from the option table")
add_custom_target(quillora-cli-files ALL
  DEPENDS ${PROJECT_BINARY_DIR}/quillora-cli.1 ${PROJECT_BINARY_DIR}/completion/quillora-cli)
install(FILES ${PROJECT_BINARY_DIR}/quillora-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/completion/quillora-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Debian's place for the licence of a package's files.
install(FILES ${QUILLORA_DATA}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillora)

if(QUILLORA_BUILD_UI)
  install(FILES ${QUILLORA_DATA}/org.quillora.Quillora.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${QUILLORA_DATA}/org.quillora.Quillora.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${QUILLORA_DATA}/icons/quillora.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${QUILLORA_DATA}/icons/${size}x${size}/quillora.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME quillora)
set(CPACK_PACKAGE_VENDOR "The Quillora developers")
set(CPACK_PACKAGE_CONTACT "The Quillora developers <quillora@quillora.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "crop, resize, turn, sharpen and frame pictures")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillora prepares pictures for the web or for print: it reads 43 file types, crops, resizes, turns, sharpens and frames, and saves as BMP, JPEG, JPEG 2000, TGA, PNG, GIF or EMF without ever overwriting a file. The package holds the window (quillora) and the batch command-line tool (quillora-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The library packages come from what the programs actually link against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel")
include(CPack)
