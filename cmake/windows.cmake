# The Windows tree (preset `windows`, cross-compiled with mingw-w64): the
# same core and application libraries as the Linux tree, from the same
# CMakeLists, with the Win32 backend (src/shell/win32) in place of the GTK
# one, linked into a GUI program with its resources. The tests that run it
# under Wine live in tests/windows (ctest --preset windows).

# Header-only libraries come from the host: the cross root has none of them.
# They are made visible through a folder of this build's own, which holds
# nothing else, because putting the host's /usr/include on a Windows
# compiler's path would let any Linux header in.
set(QERP_HEADER_ONLY_INCLUDE ${CMAKE_BINARY_DIR}/header-only/include)
file(MAKE_DIRECTORY ${QERP_HEADER_ONLY_INCLUDE})
foreach(header nlohmann/json.hpp boost/url.hpp boost/regex.hpp)
  string(REGEX REPLACE "/.*" "" folder ${header})
  string(MAKE_C_IDENTIFIER ${folder} variable)
  find_path(QERP_HOST_${variable}_INCLUDE ${header} NO_CMAKE_FIND_ROOT_PATH
    DOC "The host's include folder that holds ${header} (header-only, so usable for Windows)")
  if(NOT QERP_HOST_${variable}_INCLUDE)
    message(FATAL_ERROR "${header} not found on the host: install nlohmann-json3-dev and libboost-dev.")
  endif()
  # A link, not a copy: Boost's headers are some hundred megabytes.
  file(CREATE_LINK ${QERP_HOST_${variable}_INCLUDE}/${folder} ${QERP_HEADER_ONLY_INCLUDE}/${folder} SYMBOLIC)
endforeach()
# No mingw-w64 Boost library exists in Debian: the Windows edition needs the
# header-only Boost.URL of Boost 1.81 and 1.82 (Debian 12's).
qerp_boost_url_form(${QERP_HOST_boost_INCLUDE})
if(NOT QERP_BOOST_URL_HEADER_ONLY)
  message(FATAL_ERROR "The Windows edition is cross-built on Debian 12: this host's Boost "
                      "(${QERP_HOST_boost_INCLUDE}) ships Boost.URL only as a compiled library, which mingw-w64 cannot link.")
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${QERP_HEADER_ONLY_INCLUDE})
add_library(Boost::headers INTERFACE IMPORTED)
# SYSTEM: Boost's own warnings are not this project's to fix.
set_target_properties(Boost::headers PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${QERP_HEADER_ONLY_INCLUDE}
                                                INTERFACE_INCLUDE_DIRECTORIES ${QERP_HEADER_ONLY_INCLUDE})
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# The program carries its C++ runtime: nothing but system DLLs (and the
# WebView2 loader) beside it.
add_link_options(-static-libgcc -static-libstdc++ -static)

# The default window icon's pixels are generated from icon.ico by the build
# tool the Linux tree builds (icons/icon_tool.cpp). A cross tree cannot build
# a host program as a target, so the same sources are compiled for the host
# here, at configure time, by the host's compiler.
set(QERP_ICON_FILE ${CMAKE_SOURCE_DIR}/icons/icon.ico)
set(_icon_tool_sources ${CMAKE_SOURCE_DIR}/icons/icon_tool.cpp ${CMAKE_SOURCE_DIR}/icons/ico_file.cpp
                       ${CMAKE_SOURCE_DIR}/src/shell/core/families/ico.cpp)
set(_icon_tool ${CMAKE_BINARY_DIR}/host/qerp_icon_tool)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host)
execute_process(
  COMMAND c++ -std=c++20 -O1 -I${CMAKE_SOURCE_DIR}/icons -I${CMAKE_SOURCE_DIR}/src ${_icon_tool_sources} -lpng
          -o ${_icon_tool}
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "Could not build the host's icon tool (needs the host's g++ and libpng-dev).")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_icon_tool_sources} ${CMAKE_SOURCE_DIR}/icons/ico_file.h)
set(_pixels ${CMAKE_BINARY_DIR}/icons/default_window_icon.cpp)
add_custom_command(
  OUTPUT ${_pixels}
  COMMAND ${_icon_tool} pixels ${QERP_ICON_FILE} ${_pixels}
  DEPENDS ${QERP_ICON_FILE}
  COMMENT "Compiling in the default window icon from icon.ico"
  VERBATIM)
add_library(qerp_default_icon STATIC ${_pixels})
target_include_directories(qerp_default_icon PUBLIC ${CMAKE_SOURCE_DIR}/icons)

add_subdirectory(resources)
add_subdirectory(src)

# The program: the same entry as on Linux (src/main/main.cpp), a GUI program
# (no console of its own), with the resources linked in.
enable_language(RC)
# windres reads the script as UTF-8: the version strings are Chinese.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

# The web engine: WebView2 (cmake/webview2.cmake defines wshell_webview2),
# or, in a tree without it, an engine that makes no web view, so that the
# program still builds and everything around the engine can run.
include(cmake/webview2.cmake OPTIONAL)
if(TARGET wshell_webview2)
  message(STATUS "Windows edition: the program links the WebView2 engine")
  set(QERP_PROGRAM_ENGINE "$<LINK_LIBRARY:WHOLE_ARCHIVE,wshell_webview2>")
  set(QERP_PROGRAM_ENGINE_SOURCES "")
else()
  message(STATUS "Windows edition: no WebView2 engine in this tree (cmake/webview2.cmake); "
                 "the program links the test engine that makes no web view")
  set(QERP_PROGRAM_ENGINE "")
  set(QERP_PROGRAM_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/tests/windows/window/no_engine.cpp)
endif()

# qerp_windows_program(NAME ENGINE_LINK ENGINE_SOURCES...): the program
# under NAME.exe with the given engine (a library to link whole, or sources).
function(qerp_windows_program name engine)
  add_executable(${name} WIN32 ${CMAKE_SOURCE_DIR}/src/main/main.cpp ${QERP_RESOURCE_SCRIPT} ${ARGN})
  target_link_libraries(${name} PRIVATE qerp_app ${engine})
  # The main thread's stack: 1 MiB reserved, 4 KiB committed, as Windows
  # programs have it by default (mingw-w64's linker reserves 2 MiB).
  target_link_options(${name} PRIVATE -municode "SHELL:-Xlinker --stack -Xlinker 1048576,4096")
  set_source_files_properties(${QERP_RESOURCE_SCRIPT} PROPERTIES
    OBJECT_DEPENDS "${QERP_ICON_FILE};${CMAKE_SOURCE_DIR}/resources/app.manifest")
endfunction()

qerp_windows_program(${QERP_EXECUTABLE_NAME} "${QERP_PROGRAM_ENGINE}" ${QERP_PROGRAM_ENGINE_SOURCES})
# The WebView2 loader DLL ships beside the program.
if(COMMAND qerp_copy_webview2_loader)
  qerp_copy_webview2_loader(${QERP_EXECUTABLE_NAME})
endif()

# The installer (cmake/windows_installer.cmake), once the program exists.
# A build of the program alone (the hosted Windows runner) can leave it out.
option(QERP_WINDOWS_INSTALLERS "Build the Windows installer (needs makensis)" ON)
set(QERP_WINDOWS_EXE_TARGET ${QERP_EXECUTABLE_NAME})
if(QERP_WINDOWS_INSTALLERS)
  include(cmake/windows_installer.cmake)
endif()

if(QERP_BUILD_TESTS)
  # Test programs and the tests that run them under Wine (ctest --preset windows).
  enable_testing()
  add_subdirectory(tests/windows/window)
  if(TARGET wshell_webview2)
    add_subdirectory(tests/windows/engine)
    add_subdirectory(tests/windows/standin_runtime)
    add_subdirectory(bench/windows)
  endif()
  if(QERP_WINDOWS_INSTALLERS)
    add_subdirectory(tests/windows/packaging)
  endif()
endif()
