# The fuzz tree's compiler: the clang that this Debian release's package list
# names (scripts/debian-packages-<VERSION_ID>.txt: clang-14 on Debian 12,
# clang-19 on Debian 13), so the preset names no version of its own.
file(STRINGS /etc/os-release _qerp_os REGEX "^VERSION_ID=")
string(REGEX REPLACE "^VERSION_ID=\"?([^\"]*)\"?$" "\\1" _qerp_release "${_qerp_os}")
set(_qerp_list ${CMAKE_CURRENT_LIST_DIR}/../scripts/debian-packages-${_qerp_release}.txt)
if(NOT EXISTS ${_qerp_list})
  message(FATAL_ERROR "No package list for Debian ${_qerp_release} (${_qerp_list}): no clang chosen for the fuzz tree.")
endif()
file(STRINGS ${_qerp_list} _qerp_clang REGEX "^clang-[0-9]+$")
if(NOT _qerp_clang)
  message(FATAL_ERROR "${_qerp_list} names no clang-N package for the fuzz tree.")
endif()
set(CMAKE_C_COMPILER ${_qerp_clang})
string(REPLACE "clang-" "clang++-" CMAKE_CXX_COMPILER ${_qerp_clang})
