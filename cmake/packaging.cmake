# Installation (cmake --install) and the Debian package (cpack). Installs the
# executable, its desktop entry and AppStream metainfo (generated in
# resources/), and the application icon in the hicolor theme at each size,
# all named after the application identifier.
include(GNUInstallDirs)

if(TARGET ${QERP_EXECUTABLE_NAME})
  install(TARGETS ${QERP_EXECUTABLE_NAME} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${QERP_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QERP_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(_theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
# The images of icon.ico, extracted by the icons build ...
foreach(size 16 24 32 48 64 256)
  install(FILES ${QERP_ICON_THEME_DIR}/${size}x${size}.png
          DESTINATION ${_theme}/${size}x${size}/apps RENAME ${QERP_APP_IDENTIFIER}.png)
endforeach()
# ... and the sizes it does not hold.
install(FILES ${CMAKE_SOURCE_DIR}/icons/128x128.png
        DESTINATION ${_theme}/128x128/apps RENAME ${QERP_APP_IDENTIFIER}.png)
install(FILES ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png
        DESTINATION ${_theme}/128x128@2/apps RENAME ${QERP_APP_IDENTIFIER}.png)
install(FILES ${CMAKE_SOURCE_DIR}/icons/icon.svg
        DESTINATION ${_theme}/scalable/apps RENAME ${QERP_APP_IDENTIFIER}.svg)

# The Debian package.
string(REGEX MATCH "^[0-9]+" _icu_major "${ICU_VERSION}")
string(REGEX MATCH "^[0-9]+\\.[0-9]+" _gtk_version "${GTK_VERSION}")
string(REGEX MATCH "^[0-9]+\\.[0-9]+" _webkit_version "${WEBKIT_VERSION}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QERP_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${QERP_VERSION})
set(CPACK_PACKAGE_VENDOR ${QERP_AUTHORS})
set(CPACK_PACKAGE_CONTACT ${QERP_AUTHORS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${QERP_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION office)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION
    "Desktop client of the hosted ${QERP_DISPLAY_NAME} service for purchase, sales and inventory.")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libglib2.0-0, libgtk-3-0 (>= ${_gtk_version}), libwebkit2gtk-4.1-0 (>= ${_webkit_version}), libicu${_icu_major}")
include(CPack)
