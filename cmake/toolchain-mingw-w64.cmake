# Cross-compiling the Windows edition on Linux with mingw-w64 (x86_64). The
# "-posix" compilers use the POSIX thread model, whose C++ library has
# std::thread, std::mutex and std::condition_variable; the "-win32" ones lack
# them. Only the cross root is searched for libraries, headers and packages,
# so that no Linux library is ever found and linked into a Windows program;
# programs (the build's own tools) are the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QERP_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QERP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QERP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QERP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QERP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
