# The deepin / UOS app store's package (cmake -P, from the `store-package`
# target): a .deb that installs everything under /opt/apps/<identifier>/ as
# the store lays it out, and nothing elsewhere, with no maintainer scripts:
#   entries/applications/<identifier>.desktop   the desktop entry (Exec: the
#                                               absolute path below)
#   entries/icons/hicolor/<size>/apps/...       the icons, by theme size
#   files/bin/<executable>                      the program
#   info                                        the store's description (JSON)
# Its dependencies are what dpkg-shlibdeps finds the program links on the
# release it is built on. Variables: BUILD (the build tree), OUT (where the
# package goes), IDENTIFIER, NAME, DESCRIPTION, AUTHORS, VERSION, EXECUTABLE,
# ARCH (Debian's name of the architecture).
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD OUT IDENTIFIER NAME DESCRIPTION AUTHORS VERSION EXECUTABLE ARCH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "store_package.cmake needs -D${var}=...")
  endif()
endforeach()

# The store wants a version of four numbers.
set(version4 ${VERSION})
string(REGEX MATCHALL "[0-9]+" parts "${VERSION}")
list(LENGTH parts count)
while(count LESS 4)
  string(APPEND version4 ".0")
  math(EXPR count "${count} + 1")
endwhile()
if(NOT version4 MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "The version ${VERSION} does not make a store version of four numbers (${version4}).")
endif()

set(work ${OUT}/store-package)
set(root ${work}/root)
set(app ${root}/opt/apps/${IDENTIFIER})
file(REMOVE_RECURSE ${work})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${work}/prefix --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(COPY ${work}/prefix/bin/${EXECUTABLE} DESTINATION ${app}/files/bin)
file(COPY ${work}/prefix/share/icons/hicolor DESTINATION ${app}/entries/icons)
file(READ ${work}/prefix/share/applications/${IDENTIFIER}.desktop entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=/opt/apps/${IDENTIFIER}/files/bin/${EXECUTABLE}" entry "${entry}")
file(WRITE ${app}/entries/applications/${IDENTIFIER}.desktop "${entry}")

# What the store shows and grants: notifications and the tray icon the
# service's pages use, the clipboard of its editing; nothing else.
string(JSON info SET "{}" appid "\"${IDENTIFIER}\"")
string(JSON info SET "${info}" name "\"${NAME}\"")
string(JSON info SET "${info}" version "\"${version4}\"")
string(JSON info SET "${info}" arch "[\"${ARCH}\"]")
string(JSON info SET "${info}" permissions
       "{\"autostart\": false, \"notification\": true, \"trayicon\": true, \"clipboard\": true, \"account\": false, \"bluetooth\": false, \"camera\": false, \"audio_record\": false, \"installed_apps\": false}")
file(WRITE ${app}/info "${info}\n")

# The run-time dependencies of the program on this release.
file(WRITE ${work}/shlibs/debian/control "Source: ${IDENTIFIER}\n\nPackage: ${IDENTIFIER}\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O -e ${app}/files/bin/${EXECUTABLE}
                WORKING_DIRECTORY ${work}/shlibs OUTPUT_VARIABLE shlibs COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${shlibs}")
string(STRIP "${depends}" depends)

execute_process(COMMAND du -sk --apparent-size ${root}/opt OUTPUT_VARIABLE size)
string(REGEX MATCH "^[0-9]+" size "${size}")
file(WRITE ${root}/DEBIAN/control
"Package: ${IDENTIFIER}
Version: ${version4}
Architecture: ${ARCH}
Maintainer: ${AUTHORS}
Installed-Size: ${size}
Depends: ${depends}
Section: office
Priority: optional
Description: ${NAME}
 ${DESCRIPTION}
")
set(deb ${OUT}/${IDENTIFIER}_${version4}_${ARCH}.deb)
execute_process(COMMAND dpkg-deb --root-owner-group --build ${root} ${deb}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Store package: ${deb}")
