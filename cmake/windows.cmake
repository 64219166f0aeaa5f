# The Windows tree (preset `windows`, cross-compiled with mingw-w64). For now
# it compiles the Windows backend's sources against the core's headers and
# links nothing; the whole Windows edition will grow here, target by target
# under the names the Linux tree uses.

# Header-only libraries come from the host: the cross root has none of them.
# Their headers are copied into a folder of this build's own, which holds
# nothing else, because putting the host's /usr/include on a Windows
# compiler's path would let any Linux header in.
find_path(QERP_HOST_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH
  DOC "The host's include folder that holds nlohmann/json.hpp (header-only, so usable for Windows)")
if(NOT QERP_HOST_NLOHMANN_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found on the host: install nlohmann-json3-dev.")
endif()
set(QERP_HEADER_ONLY_INCLUDE ${CMAKE_BINARY_DIR}/header-only/include)
file(COPY ${QERP_HOST_NLOHMANN_JSON_INCLUDE}/nlohmann DESTINATION ${QERP_HEADER_ONLY_INCLUDE})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${QERP_HEADER_ONLY_INCLUDE})

add_subdirectory(src/shell/win32)

# The installer and the checks of what it ships. Until the product's
# executable is linked in this tree, a stand-in carrying the same resources
# takes its place.
if(NOT DEFINED QERP_WINDOWS_EXE_TARGET)
  set(QERP_ICON_FILE ${CMAKE_SOURCE_DIR}/icons/icon.ico)
  add_subdirectory(resources)
  set(QERP_WINDOWS_EXE_TARGET qerp_resources_stand_in)
  add_subdirectory(tests/windows/packaging/stand_in)
endif()
include(cmake/windows_installer.cmake OPTIONAL)
if(QERP_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows/packaging)
endif()
