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
if(VANTOREL_TESTS)
  find_package(GTest REQUIRED)
endif()
