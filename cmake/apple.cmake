# A Mac build. Orvik.app must start on a Mac without Homebrew, so it links only the system's
# libraries and frameworks (from the SDK) and static archives; Homebrew only serves headers, those
# archives, and what the tests and tools need. orvik_check_system_links() enforces it.

# The SDK the compiler links against (CMake may leave only its name, or nothing, here).
set(orvik_sdk "${CMAKE_OSX_SYSROOT}")
if(NOT IS_DIRECTORY "${orvik_sdk}")
  execute_process(COMMAND xcrun --sdk macosx --show-sdk-path
                  OUTPUT_VARIABLE orvik_sdk OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

# libcurl: the system's, never one that Homebrew may have put first on the search path. (Older
# releases ship a libcurl without the text forms of its protocol options; the request code copes.)
if(NOT CURL_LIBRARY AND EXISTS "${orvik_sdk}/usr/lib/libcurl.tbd")
  set(CURL_LIBRARY "${orvik_sdk}/usr/lib/libcurl.tbd" CACHE FILEPATH "The system's libcurl")
  set(CURL_INCLUDE_DIR "${orvik_sdk}/usr/include" CACHE PATH "The system's curl headers")
endif()
set(CURL_NO_CURL_CMAKE ON)  # FindCURL's own search, not a curl package Homebrew may have installed
find_package(CURL REQUIRED)
set(ORVIK_CURL CURL::libcurl)

# simdjson: Homebrew's static archive, in place of the shared library that pkg-config names.
find_library(ORVIK_SIMDJSON_ARCHIVE NAMES libsimdjson.a HINTS ${SIMDJSON_LIBRARY_DIRS} NO_DEFAULT_PATH)
if(NOT ORVIK_SIMDJSON_ARCHIVE)
  message(FATAL_ERROR "libsimdjson.a is not in ${SIMDJSON_LIBRARY_DIRS}: Orvik.app links it statically, "
                      "so that it runs without Homebrew. Reinstall it (brew reinstall simdjson).")
endif()
set_property(TARGET PkgConfig::SIMDJSON PROPERTY INTERFACE_LINK_LIBRARIES "${ORVIK_SIMDJSON_ARCHIVE}")
set_property(TARGET PkgConfig::SIMDJSON PROPERTY INTERFACE_LINK_DIRECTORIES "")

# OpenSSL (the tests' HTTPS server and the development server only): Homebrew keeps it out of
# the default search path.
if(NOT OPENSSL_ROOT_DIR)
  foreach(prefix /opt/homebrew/opt/openssl@3 /usr/local/opt/openssl@3)
    if(IS_DIRECTORY ${prefix})
      set(OPENSSL_ROOT_DIR ${prefix})
      break()
    endif()
  endforeach()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/system_links.cmake)
