# The WebView2 engine of the Windows tree: the SDK (restored from NuGet at
# configure time, or given), the engine library `wshell_webview2`, and the
# loader DLL that ships beside the executable. The Linux tree includes it for
# the SDK alone (tests/windows/engine cross-builds the engine's checks), so
# that no test needs the registry while it runs.
#
#   -DQERP_WEBVIEW2_SDK=<folder>   a restored Microsoft.Web.WebView2 package
#                                  (the folder that holds build/native/); by
#                                  default scripts/restore-webview2.sh
#                                  restores the pinned one into this build.
#
# Defines:
#   QERP_WEBVIEW2_SDK_FOLDER   the SDK's folder (both trees)
#   wshell_webview2            static library of src/shell/win32/engine.cpp,
#                              ipc_transport.cpp and webview2_*.cpp;
#                              it defines makeWebEngine(), so the program
#                              links it whole
#   QERP_WEBVIEW2_LOADER_DLL   the x64 WebView2Loader.dll to put beside the
#                              executable (the engine loads it from there at
#                              run time: see webview2_loader.h)
#   qerp_copy_webview2_loader(TARGET)   copies it beside TARGET's file

set(QERP_WEBVIEW2_SDK "" CACHE PATH "A restored Microsoft.Web.WebView2 package folder (empty: restore the pinned one)")
set(_webview2_project ${CMAKE_SOURCE_DIR}/cmake/webview2/webview2.csproj)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_webview2_project})

if(QERP_WEBVIEW2_SDK)
  set(_webview2_sdk ${QERP_WEBVIEW2_SDK})
else()
  # Restored once per pin: the folder is cached with the project file's hash,
  # and restored again when the pin changes or the folder has gone.
  file(SHA256 ${_webview2_project} _webview2_pin)
  if(NOT _webview2_pin STREQUAL QERP_WEBVIEW2_RESTORED_PIN OR NOT EXISTS "${QERP_WEBVIEW2_RESTORED_SDK}/build/native/include/WebView2.h")
    message(STATUS "Restoring the WebView2 SDK (scripts/restore-webview2.sh)")
    execute_process(
      COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/restore-webview2.sh ${CMAKE_BINARY_DIR}/nuget
      OUTPUT_VARIABLE _restored OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR NOT _restored)
      message(FATAL_ERROR "The WebView2 SDK could not be restored (see above); or give one with -DQERP_WEBVIEW2_SDK=<folder>.")
    endif()
    set(QERP_WEBVIEW2_RESTORED_SDK ${_restored} CACHE INTERNAL "The WebView2 SDK restored into this build")
    set(QERP_WEBVIEW2_RESTORED_PIN ${_webview2_pin} CACHE INTERNAL "The hash of the project file it was restored for")
  endif()
  set(_webview2_sdk ${QERP_WEBVIEW2_RESTORED_SDK})
endif()

set(_webview2_include ${_webview2_sdk}/build/native/include)
set(QERP_WEBVIEW2_LOADER_DLL ${_webview2_sdk}/build/native/x64/WebView2Loader.dll)
foreach(file ${_webview2_include}/WebView2.h ${QERP_WEBVIEW2_LOADER_DLL})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: QERP_WEBVIEW2_SDK must be a restored Microsoft.Web.WebView2 package.")
  endif()
endforeach()
set(QERP_WEBVIEW2_SDK_FOLDER ${_webview2_sdk})
if(NOT WIN32)
  return()
endif()

# WebView2.h includes "EventToken.h", which mingw-w64 spells eventtoken.h;
# on a case-sensitive file system this one-line header stands in for it
# (the other shims are in src/shell/win32/webview2_sdk.h). It goes on to the
# next folder of the search path: on a case-insensitive one (Windows), where
# the name finds this very file, an #include would include itself.
set(_webview2_shim ${CMAKE_BINARY_DIR}/webview2-shim)
file(WRITE ${_webview2_shim}/EventToken.h "#include_next <eventtoken.h>\n")

# The engine is a library of its own, never part of the backend's: a program
# links one engine (this one, or a test's).
# Its files in src/shell/win32: the engine, its call transport and its user
# services, named for their roles as the GTK backend's are, and the WebView2
# helpers (webview2_*).
set(QERP_WEBVIEW2_FILES "/(engine|ipc_transport|user_services|error_page|drop_watch|webview2_[^/]*)\\.(cpp|h)$")
if(TARGET wshell_win32)
  get_target_property(_win32_sources wshell_win32 SOURCES)
  list(FILTER _win32_sources EXCLUDE REGEX "${QERP_WEBVIEW2_FILES}")
  set_property(TARGET wshell_win32 PROPERTY SOURCES ${_win32_sources})
endif()
file(GLOB QERP_WEBVIEW2_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/win32/*.cpp)
list(FILTER QERP_WEBVIEW2_SOURCES INCLUDE REGEX "${QERP_WEBVIEW2_FILES}")
add_library(wshell_webview2 STATIC ${QERP_WEBVIEW2_SOURCES})
target_include_directories(wshell_webview2 PUBLIC ${CMAKE_SOURCE_DIR}/src)
# SYSTEM: the SDK's header is made for Visual C++ and warns under g++.
target_include_directories(wshell_webview2 SYSTEM PUBLIC ${_webview2_shim} ${_webview2_include})
target_link_libraries(wshell_webview2 PUBLIC nlohmann_json::nlohmann_json ole32 shell32 shlwapi uuid winhttp imm32)
# The core and the Win32 helpers, where this tree builds them.
foreach(library wshell_core wshell_win32)
  if(TARGET ${library})
    target_link_libraries(wshell_webview2 PUBLIC ${library})
  endif()
endforeach()

function(qerp_copy_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QERP_WEBVIEW2_LOADER_DLL} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
