# Warnings are on for our own code and kept clean.
add_compile_options(
  $<$<COMPILE_LANGUAGE:CXX>:-Wall>
  $<$<COMPILE_LANGUAGE:CXX>:-Wextra>
  $<$<COMPILE_LANGUAGE:CXX>:-Wpedantic>
  $<$<COMPILE_LANGUAGE:CXX>:-Wshadow>
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>
  $<$<COMPILE_LANGUAGE:CXX>:-Wimplicit-fallthrough>
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>
)
# Warnings fail the build with the compilers the project is kept clean with
# (g++ 12, native and mingw-w64, and clang 14, Debian 12's); a newer
# compiler's new warnings show without failing the build (the hosted Windows
# runner's MSYS2 moves ahead), until the code is brought up to it.
set(_werror_default OFF)
string(REGEX MATCH "^[0-9]+" _compiler_major "${CMAKE_CXX_COMPILER_VERSION}")
if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND _compiler_major EQUAL 12)
   OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND _compiler_major EQUAL 14))
  set(_werror_default ON)
endif()
option(QERP_WERROR "Treat warnings as errors" ${_werror_default})
if(QERP_WERROR)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()
# g++ 12 at -O2 and above reports `"text" + std::string` as an overlapping
# copy of 2^63 bytes (-Wrestrict, a known false positive of that release);
# the warning stays on for every other compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
