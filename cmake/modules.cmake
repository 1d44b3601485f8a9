# vantorel_module(<folder> [DEPS <module>...] [LIBS <target>...] [EXCLUDE <file>...]
#                 [SPLIT_SOURCES <package folder>=<units>...] [SPLIT_TESTS <package folder>=<units>...]
#                 [PCH <header>...] [SHARDS <n>])
#
# One top-level folder is one module: a static library `vantorel_<name>` built from every .cpp
# under the folder except tests (`*_test.cpp`), and one GoogleTest executable `<name>_test`
# built from every `*_test.cpp`, registered with ctest. Files are found by globbing, so a new
# package folder needs no edit here. Folder names with '-' become '_' in target names.
#
# The unity build compiles each package folder's sources as one unit and its tests as another.
# SPLIT_SOURCES and SPLIT_TESTS spread the sources or the tests of a package whose unit is among
# the slowest to compile over several units of about equal size, e.g. `SPLIT_TESTS support/task=2`:
# one long unit holds up a build on two cores and takes well over a gigabyte of memory, while
# each extra unit costs the parsing of the package's headers once more. Which packages to split
# is measured (the compile steps in build/test/.ninja_log of a cold build), not guessed.
#
# PCH names headers to precompile for the module's units, in angle brackets
# (`<nlohmann/json.hpp>`, so that the generated header names no folder of this checkout): in a
# unity build the library's units are compiled with them precompiled once (CMake's
# target_precompile_headers), and the test executable's units with them and GoogleTest's. No
# module names any today: measured in the test configuration (CPU seconds of the same unit
# compiled with and without), precompiling the most included headers (nlohmann/json, fmt, the
# error, YAML and reflection headers of support/, the ordered map and the model nodes) made the
# library units no faster or slower (the YAML unit 12.4 s without, 13.4 s with; the JSON Schema
# unit 17.5 s and 15.8 s; an OpenAPI model unit 20.7 s and 23.8 s), since what these units cost is
# the code they instantiate and emit, not the parsing, and every unit became 50 to 100 MB larger
# (the precompiled state is loaded whole); of two test units with GoogleTest's headers added, one
# gained 2.7 s of 15.6 s and the other nothing; the header check's units (cmake/header-check.cmake)
# were slower with one too. The model's top header cannot be precompiled for units that do
# not include it in any case: it declares `openapi::openapi`, inside which `openapi::yml` no
# longer names the top-level package. Builds without unity units (release, fuzz) never use them.
# VANTOREL_PCH=OFF builds without any.
#
# The test executables share one main (support/testing/test_main.cpp: GoogleTest's, with a
# watchdog that stops a test running longer than its limit and names it). SHARDS registers a
# suite whose tests run long as that many ctest tests, `<name>-1` … `<name>-<n>`, each running
# a part of the executable's test suites (support/testing/test_main.cpp), so that `ctest -j`
# runs the parts side by side instead of waiting for one long executable at the end. Past the
# watchdog, ctest ends any test executable after 45 minutes (a hang between tests), with its
# output, well inside the time a CI run is given.
set(VANTOREL_TEST_MAIN "${CMAKE_SOURCE_DIR}/support/testing/test_main.cpp")
if(CMAKE_UNITY_BUILD)
  option(VANTOREL_PCH "Precompile the headers that modules name (unity builds)" ON)
else()
  set(VANTOREL_PCH OFF)
endif()
function(vantorel_module folder)
  cmake_parse_arguments(M "" "SHARDS" "DEPS;LIBS;EXCLUDE;SPLIT_SOURCES;SPLIT_TESTS;PCH" ${ARGN})
  string(REPLACE "-" "_" name "${folder}")
  set(root "${CMAKE_SOURCE_DIR}/${folder}")
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS "${root}/*.cpp")
  set(sources "")
  set(tests "")
  foreach(f IN LISTS all_sources)
    file(RELATIVE_PATH rel "${root}" "${f}")
    if(rel MATCHES "(^|/)testdata/")
      continue()
    endif()
    if(rel IN_LIST M_EXCLUDE OR f STREQUAL "${VANTOREL_TEST_MAIN}")
      continue()
    endif()
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests "${f}")
    else()
      list(APPEND sources "${f}")
    endif()
  endforeach()

  set(deps "")
  foreach(d IN LISTS M_DEPS)
    string(REPLACE "-" "_" dn "${d}")
    list(APPEND deps "vantorel_${dn}")
  endforeach()

  # Unity builds batch sources per package folder, so file-local names of one package never
  # meet those of another.
  foreach(f IN LISTS sources tests)
    get_filename_component(dir "${f}" DIRECTORY)
    file(RELATIVE_PATH group "${CMAKE_SOURCE_DIR}" "${dir}")
    string(REPLACE "/" "_" group "${group}")
    set_source_files_properties("${f}" PROPERTIES UNITY_GROUP "${group}")
  endforeach()
  _vantorel_split_unity("${folder}" "${sources}" "${M_SPLIT_SOURCES}")
  _vantorel_split_unity("${folder}" "${tests}" "${M_SPLIT_TESTS}")

  set(lib "vantorel_${name}")
  if(sources)
    add_library(${lib} STATIC ${sources})
    set_target_properties(${lib} PROPERTIES UNITY_BUILD_MODE GROUP)
    target_include_directories(${lib} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${lib} PUBLIC ${deps} ${M_LIBS} Threads::Threads)
    if(VANTOREL_PCH AND M_PCH)
      target_precompile_headers(${lib} PRIVATE ${M_PCH})
    endif()
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${lib} INTERFACE ${deps} ${M_LIBS} Threads::Threads)
  endif()

  if(VANTOREL_TESTS AND tests)
    add_executable(${name}_test ${tests} "${VANTOREL_TEST_MAIN}")
    set_target_properties(${name}_test PROPERTIES UNITY_BUILD_MODE GROUP)
    target_link_libraries(${name}_test PRIVATE ${lib} GTest::gtest GTest::gmock)
    if(VANTOREL_PCH AND M_PCH)
      target_precompile_headers(${name}_test PRIVATE ${M_PCH} <gtest/gtest.h> <gmock/gmock.h>)
      # The shared main is compiled as a file of its own, which needs no precompiled header.
      set_source_files_properties("${VANTOREL_TEST_MAIN}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    # Folders reach the tests through the environment (support/testing/testdata.h), never as
    # compile definitions: an absolute path in a compile command defeats the compiler cache of
    # a clone in another folder. Each executable (each shard) also writes an XML report of its
    # tests, from which `make test` names the tests that skipped (scripts/test-report). Each
    # suite (each shard) has its own temporary folder, named after the build folder, so that
    # what the product keeps in the system temporary folder (the CLI's update lock, say) is not
    # shared with test runs of other checkouts on the same machine or with the suite's other
    # shards. It lies outside the checkout: tests that expect no git repository around a
    # temporary folder must not find this one.
    string(MD5 build_key "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${build_key}" 0 12 build_key)
    set(tmp_root "$ENV{TMPDIR}")
    if(NOT tmp_root)
      set(tmp_root "/tmp")
    endif()
    set(env_common "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/support/testing/lsan-suppressions.txt;UBSAN_OPTIONS=print_stacktrace=1;VANTOREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};VANTOREL_SHARED_TESTDATA=${CMAKE_SOURCE_DIR}/testdata;VANTOREL_BINARY=$<TARGET_FILE:vantorel>;VANTOREL_BUILD_DIR=${CMAKE_BINARY_DIR};VANTOREL_SKIP_LOG=${CMAKE_BINARY_DIR}/skipped-suites.txt")
    set(parts 1)
    if(M_SHARDS GREATER 1)
      set(parts ${M_SHARDS})
    endif()
    foreach(i RANGE 1 ${parts})
      set(test ${name})
      set(cost 0)
      if(parts GREATER 1)
        set(test ${name}-${i})
        set(cost 1000)  # the parts are the longest tests of the run: they start first
      endif()
      set(tmp "${tmp_root}/vantorel-tests-${build_key}/${test}")
      file(MAKE_DIRECTORY "${tmp}")
      add_test(NAME ${test} COMMAND "${CMAKE_SOURCE_DIR}/scripts/measure-test" "${CMAKE_BINARY_DIR}/test-costs.log" ${test}
                                    $<TARGET_FILE:${name}_test>)
      set_tests_properties(${test} PROPERTIES
        WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}"
        COST ${cost}
        TIMEOUT 2700
        ENVIRONMENT "${env_common};VANTOREL_TEST_SHARDS=${parts};VANTOREL_TEST_SHARD=${i};GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-results/${test}.xml;TMPDIR=${tmp}")
    endforeach()
  endif()
endfunction()

# Measured compile cost of single files (cmake/unit-weights.txt, written by scripts/unit-weights):
# one line `<peak MB> <seconds> <path from the top folder>` per file, what compiling that file
# alone in the test configuration took. Read once.
set(_vantorel_weights_file "${CMAKE_CURRENT_LIST_DIR}/unit-weights.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vantorel_weights_file}")
if(EXISTS "${_vantorel_weights_file}")
  file(STRINGS "${_vantorel_weights_file}" _vantorel_weight_lines REGEX "^[0-9]")
  foreach(line IN LISTS _vantorel_weight_lines)
    if(line MATCHES "^([0-9]+)[ \t]+[0-9.]+[ \t]+([^ \t]+)")
      set("_vantorel_weight_${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

# Spreads the files of each package named in `splits` (<package folder>=<units>) over that many
# unity groups of about equal weight: the heaviest file first, each into the group that weighs
# least so far (ties to the lower number). Group names append the number to the package's own
# group. What a unit costs is mostly the compiler memory and time of the template instances its
# files emit; the headers they share are parsed once per unit. So a file weighs the memory it
# took alone above that of the package's light files (the lower quartile of the measured ones,
# cmake/unit-weights.txt) plus what such a file adds to a unit (50 MB); a file not measured
# weighs 50 MB. (Measured against the units' own peaks, this foretells them within a few hundred
# megabytes, mostly above.)
function(_vantorel_split_unity module files splits)
  foreach(split IN LISTS splits)
    if(NOT split MATCHES "^(.+)=([1-9][0-9]*)$")
      message(FATAL_ERROR "vantorel_module(${module}): a split is <package folder>=<units>, not '${split}'")
    endif()
    set(package "${CMAKE_MATCH_1}")
    math(EXPR last "${CMAKE_MATCH_2} - 1")
    set(members "")
    set(measured "")
    foreach(f IN LISTS files)
      get_filename_component(dir "${f}" DIRECTORY)
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
      if(rel STREQUAL package)
        list(APPEND members "${f}")
        file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}" "${f}")
        if(DEFINED "_vantorel_weight_${path}")
          set(mb "${_vantorel_weight_${path}}")
          string(LENGTH "${mb}" digits)
          math(EXPR pad "12 - ${digits}")
          string(REPEAT "0" ${pad} zeros)
          list(APPEND measured "${zeros}${mb}")
        endif()
      endif()
    endforeach()
    if(NOT members)
      message(FATAL_ERROR "vantorel_module(${module}): the split '${split}' names no folder with such files")
    endif()
    set(typical 0)
    list(LENGTH measured count)
    if(count GREATER 0)
      list(SORT measured)
      math(EXPR quarter "${count} / 4")
      list(GET measured ${quarter} typical)
      string(REGEX REPLACE "^0+([0-9])" "\\1" typical "${typical}")
    endif()
    set(sized "")
    foreach(f IN LISTS members)
      file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}" "${f}")
      set(weight 50)
      if(DEFINED "_vantorel_weight_${path}" AND _vantorel_weight_${path} GREATER typical)
        math(EXPR weight "${_vantorel_weight_${path}} - ${typical} + 50")
      endif()
      # Zero-padded, so that sorting the text sorts the weights; the path breaks ties.
      string(LENGTH "${weight}" digits)
      math(EXPR pad "12 - ${digits}")
      string(REPEAT "0" ${pad} zeros)
      list(APPEND sized "${zeros}${weight}|${f}")
    endforeach()
    list(SORT sized ORDER DESCENDING)
    foreach(i RANGE ${last})
      set(load_${i} 0)
    endforeach()
    foreach(entry IN LISTS sized)
      string(REGEX MATCH "^0*([0-9]+)\\|(.*)$" _ "${entry}")
      set(weight "${CMAKE_MATCH_1}")
      set(f "${CMAKE_MATCH_2}")
      set(best 0)
      foreach(i RANGE ${last})
        if(load_${i} LESS load_${best})
          set(best ${i})
        endif()
      endforeach()
      math(EXPR load_${best} "${load_${best}} + ${weight}")
      get_source_file_property(group "${f}" UNITY_GROUP)
      set_source_files_properties("${f}" PROPERTIES UNITY_GROUP "${group}_${best}")
    endforeach()
  endforeach()
endfunction()
