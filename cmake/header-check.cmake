# Every header of the modules compiles alone: one generated unit per header, which includes only
# that header (build/<type>/header-check/<path of the header>.cpp), compiled as the object
# library `header_check` by the test `header-check` (so `make test` runs it, and a header that
# does not compile alone fails that one test, naming the header, while every other test still
# runs). The unity build would hide a header that uses what it does not include, as long as an
# earlier file of its unit included that; this check names it.
#
# It is kept cheap, since a cold `make test` compiles every one of these units: no sanitizers, no
# optimisation, no debug information, nothing linked, no library to wait for. What a unit costs is
# then the parsing of what its header includes (the costliest, 9.7 s, include the model). Precompiling the standard library's and the
# outside libraries' headers for these units made them slower (a small header of support/ took
# 1.6 s instead of 0.9 s: loading the precompiled state costs more than parsing what the header
# needs of it), so they use none.
#
# Headers under testdata/ are fixtures, not part of any module, and are left out.
# What it costs a cold `make test`: a header compiled directly takes 0.8 to 1.4 CPU seconds (those
# of support/), through an empty compiler cache 2.4 s on average, its preprocessing pass included:
# some 1,950 CPU seconds for the 813 headers (a warm cache makes it nearly free).
# VANTOREL_HEADER_CHECK=OFF leaves it out.
option(VANTOREL_HEADER_CHECK "Compile every header alone in the test build's tests" ON)
if(NOT (VANTOREL_TESTS AND CMAKE_UNITY_BUILD AND VANTOREL_HEADER_CHECK))
  return()
endif()

set(_hc_modules support gitdiff templating jsonpath openapi jqschema config platform-client core versioning
                generator tool-platform cli)
set(_hc_dir "${CMAKE_BINARY_DIR}/header-check")
set(_hc_sources "")
foreach(m IN LISTS _hc_modules)
  file(GLOB_RECURSE _hc_headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/${m}/*.h")
  list(SORT _hc_headers)
  foreach(h IN LISTS _hc_headers)
    if(h MATCHES "(^|/)testdata/" OR h MATCHES "(^|/)node_modules/")
      continue()
    endif()
    set(unit "${_hc_dir}/${h}.cpp")
    # Written only when it changes, so that a configure step rebuilds nothing.
    file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${h}\"\n" @ONLY)
    list(APPEND _hc_sources "${unit}")
  endforeach()
endforeach()

add_library(header_check OBJECT ${_hc_sources})
set_target_properties(header_check PROPERTIES UNITY_BUILD OFF)
# The include folders and definitions of the modules' outside libraries and of the test
# framework, as a test executable has them; taken from those targets' properties rather than by
# linking the modules, so that the check waits for no library to be built.
target_include_directories(header_check PRIVATE "${CMAKE_SOURCE_DIR}")
foreach(t fmt::fmt nlohmann_json::nlohmann_json simdjson::simdjson OpenSSL::SSL PkgConfig::YAML PkgConfig::RE2
          PkgConfig::CURL PkgConfig::ARCHIVE PkgConfig::ZLIB PkgConfig::LIBGIT2 PkgConfig::UTF8PROC PkgConfig::CMARK
          PkgConfig::MOZJS GTest::gtest GTest::gmock)
  target_include_directories(header_check SYSTEM PRIVATE $<TARGET_PROPERTY:${t},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(header_check PRIVATE $<TARGET_PROPERTY:${t},INTERFACE_COMPILE_DEFINITIONS>)
  target_compile_options(header_check PRIVATE $<TARGET_PROPERTY:${t},INTERFACE_COMPILE_OPTIONS>)
endforeach()
# After the build type's flags, so these win.
target_compile_options(header_check PRIVATE -O0 -g0 -fno-sanitize=all)
# Built by its test, not by the build itself; two compilers at a time beside the other tests.
set_target_properties(header_check PROPERTIES EXCLUDE_FROM_ALL ON)
add_test(NAME header-check COMMAND "${CMAKE_SOURCE_DIR}/scripts/measure-test" "${CMAKE_BINARY_DIR}/test-costs.log" header-check
                                   "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target header_check -j 2)
set_tests_properties(header-check PROPERTIES COST 1000 TIMEOUT 2700)
