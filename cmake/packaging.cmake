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

# The Debian package, built for the release it is built on: dpkg-shlibdeps
# names the libraries the program links as this release ships them (Debian
# 12's libicu72 and libwebkit2gtk-4.1-0, Debian 13's libicu76 and
# libgtk-3-0t64, ...), and the package's version names the release
# (1.0.0-1~deb12), so that each release's package upgrades the older one's.
file(STRINGS /etc/os-release _os_version REGEX "^VERSION_ID=")
string(REGEX REPLACE "^VERSION_ID=\"?([^\"]*)\"?$" "\\1" QERP_DEBIAN_RELEASE "${_os_version}")
set(QERP_DEB_RELEASE "1~deb${QERP_DEBIAN_RELEASE}")
if(NOT QERP_DEB_ARCH)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE QERP_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QERP_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${QERP_VERSION})
set(CPACK_PACKAGE_VENDOR ${QERP_AUTHORS})
set(CPACK_PACKAGE_CONTACT ${QERP_AUTHORS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${QERP_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QERP_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QERP_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION office)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
    "Desktop client of the hosted ${QERP_DISPLAY_NAME} service for purchase, sales and inventory.")
include(CPack)

# The deepin / UOS app store's package (packaging/linux/store_package.cmake):
#   cmake --build build/release --target store-package
set(QERP_STORE_PACKAGE_DIR ${CMAKE_BINARY_DIR}/store)
if(TARGET ${QERP_EXECUTABLE_NAME})
  add_custom_target(store-package
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DOUT=${QERP_STORE_PACKAGE_DIR}
            -DIDENTIFIER=${QERP_APP_IDENTIFIER} -DNAME=${QERP_DISPLAY_NAME} -DDESCRIPTION=${QERP_DESCRIPTION}
            -DAUTHORS=${QERP_AUTHORS} -DVERSION=${QERP_VERSION} -DEXECUTABLE=${QERP_EXECUTABLE_NAME}
            -DARCH=${QERP_DEB_ARCH} -P ${CMAKE_SOURCE_DIR}/packaging/linux/store_package.cmake
    DEPENDS ${QERP_EXECUTABLE_NAME}
    COMMENT "Building the app store's package"
    VERBATIM)
endif()
