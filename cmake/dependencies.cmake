# Third-party libraries, all from Debian packages (see scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
# JSON documents into the YAML node tree; Debian ships a CMake package (simdjson::simdjson).
find_package(simdjson REQUIRED CONFIG)
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# cpp-httplib: only its library is linked here; its compile definitions would reach every
# file that links `support`, so support/http/server.cpp, its one user, states them itself.
pkg_check_modules(HTTPLIB REQUIRED cpp-httplib)
add_library(vantorel_httplib INTERFACE)
target_link_libraries(vantorel_httplib INTERFACE ${HTTPLIB_LINK_LIBRARIES})
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LIBGIT2 REQUIRED IMPORTED_TARGET libgit2)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
# Its .pc file names both the parser and the extensions library.
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark-gfm)
# The ECMAScript and WebAssembly engine behind support/js; only support/js/*.cpp include its
# headers.
pkg_check_modules(MOZJS REQUIRED IMPORTED_TARGET mozjs-102)
if(VANTOREL_TESTS)
  find_package(GTest REQUIRED)
endif()
