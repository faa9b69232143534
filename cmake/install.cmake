# Installed layout:
#   <prefix>/lib/vorni/       the program and Autoload.htm; VorniP.Dat and VorniR.Dat
#                             are written there too, so a prefix the user owns keeps them
#   <prefix>/bin/vorni        a launcher for the PATH
#   <prefix>/share/...        desktop entry, icon, metainfo
include(GNUInstallDirs)

set(VORNI_INSTALL_PROGRAMDIR "lib/vorni" CACHE STRING
    "Folder, under the prefix, that holds the program with its template and lists")

set(_vorni_data ${PROJECT_SOURCE_DIR}/data)

# The window icon travels inside the executable, so the build tree shows it as well.
qt_add_resources(vorni vorni_icon
  PREFIX /
  BASE ${_vorni_data}
  FILES ${_vorni_data}/vorni.svg)

install(TARGETS vorni RUNTIME DESTINATION ${VORNI_INSTALL_PROGRAMDIR})
# The preview pane's module, loaded from the program's folder when first shown.
install(TARGETS vorni_preview LIBRARY DESTINATION ${VORNI_INSTALL_PROGRAMDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/Autoload.htm DESTINATION ${VORNI_INSTALL_PROGRAMDIR})

# The launcher finds the program relative to itself, so a staged (DESTDIR) or moved
# prefix still works.
if(IS_ABSOLUTE "${VORNI_INSTALL_PROGRAMDIR}")
  set(VORNI_LAUNCHER_TARGET "${VORNI_INSTALL_PROGRAMDIR}/vorni")
else()
  file(RELATIVE_PATH _vorni_rel /p/${CMAKE_INSTALL_BINDIR} /p/${VORNI_INSTALL_PROGRAMDIR}/vorni)
  set(VORNI_LAUNCHER_TARGET "$here/${_vorni_rel}")
endif()
configure_file(${_vorni_data}/vorni.in ${CMAKE_BINARY_DIR}/launcher/vorni @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/vorni DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${_vorni_data}/vorni.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_vorni_data}/vorni.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_vorni_data}/org.vorni.vorni.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
