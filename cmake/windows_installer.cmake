# The Windows edition's installer: the `installer` target runs makensis on
# packaging/windows/installer.nsi and writes <package>-<version>-setup.exe
# into the build tree. Included by the Windows tree once it knows the
# executable's target (QERP_WINDOWS_EXE_TARGET) and the WebView2 loader
# (QERP_WEBVIEW2_LOADER_DLL), which the installer ships beside it.
#
# Not part of `all`: only a release and the installer's own test need it (that
# test builds the target first), and LZMA-packing the executable after every
# change would slow down each build for a file nobody runs while developing.

if(NOT QERP_WINDOWS_EXE_TARGET)
  message(FATAL_ERROR "The installer needs QERP_WINDOWS_EXE_TARGET, the executable's target.")
endif()
if(NOT QERP_WEBVIEW2_LOADER_DLL OR NOT EXISTS "${QERP_WEBVIEW2_LOADER_DLL}")
  message(FATAL_ERROR "The installer ships WebView2Loader.dll: QERP_WEBVIEW2_LOADER_DLL "
                      "('${QERP_WEBVIEW2_LOADER_DLL}') must name it (cmake/webview2.cmake sets it).")
endif()
if(NOT QERP_ICON_FILE)
  message(FATAL_ERROR "The installer's icon is QERP_ICON_FILE (icons/icon.ico), which is not set.")
endif()
find_program(QERP_MAKENSIS makensis DOC "NSIS's compiler, which builds the Windows installer")
if(NOT QERP_MAKENSIS)
  message(FATAL_ERROR "makensis not found: install Debian's nsis package.")
endif()

set(QERP_INSTALLER_FILE ${CMAKE_BINARY_DIR}/${QERP_PACKAGE_NAME}-${QERP_VERSION}-setup.exe)
set(_nsi ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi)
# makensis reads its command line in the locale's character set and refuses
# the product's Chinese name in the C locale; C.UTF-8 is always there.
add_custom_command(
  OUTPUT ${QERP_INSTALLER_FILE}
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
          ${QERP_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8
          -DEXE_FILE=$<TARGET_FILE:${QERP_WINDOWS_EXE_TARGET}>
          -DEXE_NAME=$<TARGET_FILE_NAME:${QERP_WINDOWS_EXE_TARGET}>
          -DLOADER_DLL=${QERP_WEBVIEW2_LOADER_DLL}
          -DICON_FILE=${QERP_ICON_FILE}
          -DDISPLAY_NAME=${QERP_DISPLAY_NAME}
          -DVERSION=${QERP_VERSION}
          -DPUBLISHER=${QERP_AUTHORS}
          -DCOPYRIGHT=${QERP_COPYRIGHT}
          -DIDENTIFIER=${QERP_APP_IDENTIFIER}
          -DOUT_FILE=${QERP_INSTALLER_FILE}
          ${_nsi}
  DEPENDS ${_nsi} ${QERP_WINDOWS_EXE_TARGET} ${QERP_WEBVIEW2_LOADER_DLL} ${QERP_ICON_FILE}
  COMMENT "Packing the Windows installer ${QERP_PACKAGE_NAME}-${QERP_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(installer DEPENDS ${QERP_INSTALLER_FILE})
