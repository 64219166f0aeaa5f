# The Windows edition's installers, both built from the program and
# WebView2Loader.dll:
#   target `installer`  NSIS (packaging/windows/installer.nsi):
#                       <package>-<version>-setup.exe, per user or per machine
#   target `msi`        Windows Installer (packaging/windows/product.wxs, built
#                       with msitools' wixl): <package>-<version>.msi, per machine
# Included by the Windows tree once it knows the executable's target
# (QERP_WINDOWS_EXE_TARGET) and the WebView2 loader (QERP_WEBVIEW2_LOADER_DLL).
#
# Neither is part of `all`: only a release and the installers' own tests need
# them (those tests build the targets first), and LZMA-packing the executable
# after every change would slow down each build for a file nobody runs while
# developing.
#
# Both are made by functions taking the version and the program, so that the
# tests can build a second pair at a higher version (tests/windows/packaging)
# to upgrade to; what a release builds always carries QERP_VERSION.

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
find_program(QERP_WIXL wixl DOC "msitools' wixl, which builds the Windows edition's MSI")
find_program(QERP_MSIBUILD msibuild DOC "msitools' msibuild, which writes the MSI's Chinese names")
find_program(QERP_MSIINFO msiinfo DOC "msitools' msiinfo, which reads them back")
if(NOT QERP_WIXL OR NOT QERP_MSIBUILD OR NOT QERP_MSIINFO)
  message(FATAL_ERROR "wixl or msibuild not found: install Debian's wixl and msitools packages.")
endif()

# The MSI's custom actions (the running client, the WebView2 runtime): a DLL
# the package carries in its Binary table. Static, so that it needs nothing
# but system DLLs wherever Windows Installer loads it.
add_library(qerp_msi_actions SHARED ${CMAKE_SOURCE_DIR}/packaging/windows/msi_actions.cpp)
# -lmsi, spelled out: `msi` is the name of the package's target.
target_link_libraries(qerp_msi_actions PRIVATE -lmsi advapi32)
target_link_options(qerp_msi_actions PRIVATE -static)
set_target_properties(qerp_msi_actions PROPERTIES PREFIX "" OUTPUT_NAME msi_actions)

set(_nsi ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi)
set(_wxs ${CMAKE_SOURCE_DIR}/packaging/windows/product.wxs)
# The MSI's UpgradeCode (also in product.wxs): the product's identity across
# versions, never to change.
set(QERP_MSI_UPGRADE_CODE 511B7B46-4089-431E-994C-8891113F5EE7)

# qerp_nsis_installer(TARGET VERSION EXE_TARGET OUT_FILE): the NSIS installer
# of EXE_TARGET (installed under the program's name) at VERSION.
function(qerp_nsis_installer target version exe_target out_file)
  # makensis reads its command line in the locale's character set and refuses
  # the product's Chinese name in the C locale; C.UTF-8 is always there.
  add_custom_command(
    OUTPUT ${out_file}
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
            ${QERP_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8
            -DEXE_FILE=$<TARGET_FILE:${exe_target}>
            -DEXE_NAME=${QERP_EXECUTABLE_NAME}.exe
            -DLOADER_DLL=${QERP_WEBVIEW2_LOADER_DLL}
            -DICON_FILE=${QERP_ICON_FILE}
            -DDISPLAY_NAME=${QERP_DISPLAY_NAME}
            -DPACKAGE_NAME=${QERP_PACKAGE_NAME}
            -DVERSION=${version}
            -DPUBLISHER=${QERP_AUTHORS}
            -DCOPYRIGHT=${QERP_COPYRIGHT}
            -DIDENTIFIER=${QERP_APP_IDENTIFIER}
            -DOUT_FILE=${out_file}
            ${_nsi}
    DEPENDS ${_nsi} ${exe_target} ${QERP_WEBVIEW2_LOADER_DLL} ${QERP_ICON_FILE}
    COMMENT "Packing the Windows installer ${out_file}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${out_file})
endfunction()

# qerp_msi(TARGET VERSION EXE_TARGET OUT_FILE): the MSI of EXE_TARGET at VERSION.
function(qerp_msi target version exe_target out_file)
  # One ProductCode per version, derived from the UpgradeCode: a rebuild of
  # the same version is the same product (Windows Installer then says it is
  # installed already) rather than a second entry beside the first.
  string(UUID product_code NAMESPACE ${QERP_MSI_UPGRADE_CODE} NAME "${version}" TYPE SHA1 UPPER)
  get_filename_component(work ${out_file} NAME)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${work}.wixl)
  file(MAKE_DIRECTORY ${work})
  # wixl takes no absolute source paths: it finds files from its working
  # folder, into which they are copied under the names product.wxs uses.
  add_custom_command(
    OUTPUT ${out_file}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${exe_target}> ${work}/program.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${QERP_WEBVIEW2_LOADER_DLL} ${work}/WebView2Loader.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${QERP_ICON_FILE} ${work}/product.ico
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:qerp_msi_actions> ${work}/msi_actions.dll
    COMMAND ${QERP_WIXL} --arch x64 -o package.msi
            -D Version=${version}
            -D ProductCode=${product_code}
            -D ExeName=${QERP_EXECUTABLE_NAME}.exe
            -D PackageName=${QERP_PACKAGE_NAME}
            -D Publisher=${QERP_AUTHORS}
            -D Identifier=${QERP_APP_IDENTIFIER}
            ${_wxs}
    COMMAND ${CMAKE_COMMAND} -DMSIBUILD=${QERP_MSIBUILD} -DMSIINFO=${QERP_MSIINFO} -DMSI=${work}/package.msi
            -DDISPLAY_NAME=${QERP_DISPLAY_NAME} -DIDENTIFIER=${QERP_APP_IDENTIFIER} -P ${CMAKE_SOURCE_DIR}/cmake/msi_fix_names.cmake
    COMMAND ${CMAKE_COMMAND} -E rename ${work}/package.msi ${out_file}
    WORKING_DIRECTORY ${work}
    DEPENDS ${_wxs} ${exe_target} qerp_msi_actions ${QERP_WEBVIEW2_LOADER_DLL} ${QERP_ICON_FILE}
            ${CMAKE_SOURCE_DIR}/cmake/msi_fix_names.cmake
    COMMENT "Building the MSI ${out_file}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${out_file})
endfunction()

set(QERP_INSTALLER_FILE ${CMAKE_BINARY_DIR}/${QERP_PACKAGE_NAME}-${QERP_VERSION}-setup.exe)
set(QERP_MSI_FILE ${CMAKE_BINARY_DIR}/${QERP_PACKAGE_NAME}-${QERP_VERSION}.msi)
qerp_nsis_installer(installer ${QERP_VERSION} ${QERP_WINDOWS_EXE_TARGET} ${QERP_INSTALLER_FILE})
qerp_msi(msi ${QERP_VERSION} ${QERP_WINDOWS_EXE_TARGET} ${QERP_MSI_FILE})
