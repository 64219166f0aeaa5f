# Build settings: chosen per deployment, checked here, compiled in. The running
# program reads no arguments, environment or files to find them.

set(QERP_START_URL "https://erp.quillmere.com/login" CACHE STRING
    "Start page: the ERP service's login page (absolute https URL, path /login, no query or fragment)")
set(QERP_APP_IDENTIFIER "com.quillmere.erp" CACHE STRING
    "Application identifier: three dot-separated segments ending in .erp")
set(QERP_COPYRIGHT "Quillmere Software Co., Ltd." CACHE STRING
    "Copyright text of the version resource")
set(QERP_TRUSTED_CERT "" CACHE FILEPATH
    "Demo and test builds only: a PEM certificate trusted for the start host alone. Empty in release builds.")

# https://host[:port]/login with nothing after the path.
set(_host "([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
if(NOT QERP_START_URL MATCHES "^https://${_host}(:[0-9]+)?/login$")
  message(FATAL_ERROR
    "QERP_START_URL='${QERP_START_URL}' is not a valid start page: it must be an absolute "
    "https URL whose path is exactly /login, with no user info, query or fragment "
    "(for example https://erp.example.com/login).")
endif()
string(REGEX REPLACE "^https://([^/:]+).*$" "\\1" QERP_START_HOST "${QERP_START_URL}")
# The shell's own internal asset host serves no pages, and its web views load
# nothing from it; any other name, `.localhost` ones included, is a host like any.
string(TOLOWER "${QERP_START_HOST}" _start_host_lower)
if(_start_host_lower STREQUAL "wshell.localhost")
  message(FATAL_ERROR "QERP_START_URL='${QERP_START_URL}' names the window shell's internal asset host, "
    "from which no page is ever loaded: give the ERP service's own host.")
endif()
if(QERP_START_URL MATCHES "^https://[^/:]+:([0-9]+)/")
  if(CMAKE_MATCH_1 GREATER 65535 OR CMAKE_MATCH_1 EQUAL 0)
    message(FATAL_ERROR "QERP_START_URL='${QERP_START_URL}' has a port outside 1..65535.")
  endif()
endif()

set(_seg "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
if(NOT QERP_APP_IDENTIFIER MATCHES "^${_seg}\\.${_seg}\\.erp$")
  message(FATAL_ERROR
    "QERP_APP_IDENTIFIER='${QERP_APP_IDENTIFIER}' is not valid: it must be three dot-separated "
    "segments (lower-case letters, digits, inner hyphens) ending in .erp, for example com.quillmere.erp.")
endif()

if(QERP_COPYRIGHT STREQUAL "" OR QERP_COPYRIGHT MATCHES "[\"\\\\\n]")
  message(FATAL_ERROR "QERP_COPYRIGHT must be a non-empty single line without quotes or backslashes.")
endif()

option(QERP_GENERATE_STANDIN_CERT
  "Demo and test builds: create the local stand-in's certificate at QERP_TRUSTED_CERT when it is missing" OFF)

set(QERP_TRUSTED_CERT_PEM "")
if(NOT QERP_TRUSTED_CERT STREQUAL "")
  if(NOT EXISTS "${QERP_TRUSTED_CERT}" AND QERP_GENERATE_STANDIN_CERT)
    get_filename_component(_cert_dir "${QERP_TRUSTED_CERT}" DIRECTORY)
    execute_process(
      COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/../standin/make-cert.sh" "${_cert_dir}" "${QERP_START_HOST}"
      RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Could not create the stand-in certificate in ${_cert_dir}.")
    endif()
  endif()
  if(NOT EXISTS "${QERP_TRUSTED_CERT}")
    message(FATAL_ERROR "QERP_TRUSTED_CERT='${QERP_TRUSTED_CERT}' does not exist.")
  endif()
  file(READ "${QERP_TRUSTED_CERT}" QERP_TRUSTED_CERT_PEM)
  if(NOT QERP_TRUSTED_CERT_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "QERP_TRUSTED_CERT='${QERP_TRUSTED_CERT}' is not a PEM certificate.")
  endif()
  # Re-run configure when the certificate is regenerated.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QERP_TRUSTED_CERT}")
endif()

set(QERP_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in" "${QERP_GENERATED_DIR}/build_settings.h" @ONLY)
