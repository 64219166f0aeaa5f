# qerp_library(NAME DIR INCLUDES <dirs...> LINKS <targets...>)
# A static library of every *.cpp in DIR. A folder whose sources do not exist
# yet gives an interface library with the same usage requirements, so that
# the tree configures while it grows.
function(qerp_library name dir)
  cmake_parse_arguments(ARG "" "" "INCLUDES;LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${ARG_INCLUDES})
  target_link_libraries(${name} ${scope} ${ARG_LINKS})
endfunction()
