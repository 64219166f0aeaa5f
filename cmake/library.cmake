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

# qerp_embed_text(TARGET FILE NAMESPACE NAME)
# Compiles a text file (a page script kept as JavaScript) into TARGET as
# `const std::string_view NAMESPACE::NAME`, byte for byte.
function(qerp_embed_text target file namespace name)
  get_filename_component(stem ${file} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${stem}_embedded.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DNAMESPACE=${namespace} -DNAME=${name}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${stem}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# Sets QERP_BOOST_URL_HEADER_ONLY: whether the Boost under INCLUDE_DIR still
# ships Boost.URL's compiled part as a header (Boost 1.81, 1.82) or only as a
# library (1.83 on: its src.hpp is an #error).
function(qerp_boost_url_form include_dir)
  set(_src ${include_dir}/boost/url/src.hpp)
  set(_header_only OFF)
  if(EXISTS ${_src})
    file(STRINGS ${_src} _discontinued REGEX "discontinued")
    if(NOT _discontinued)
      set(_header_only ON)
    endif()
  endif()
  set(QERP_BOOST_URL_HEADER_ONLY ${_header_only} PARENT_SCOPE)
endfunction()
