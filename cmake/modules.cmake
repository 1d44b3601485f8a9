# vantorel_module(<folder> [DEPS <module>...] [LIBS <target>...] [EXCLUDE <file>...])
#
# One top-level folder is one module: a static library `vantorel_<name>` built from every .cpp
# under the folder except tests (`*_test.cpp`), and one GoogleTest executable `<name>_test`
# built from every `*_test.cpp`, registered with ctest. Files are found by globbing, so a new
# package folder needs no edit here. Folder names with '-' become '_' in target names.
function(vantorel_module folder)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;EXCLUDE" ${ARGN})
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
    if(rel IN_LIST M_EXCLUDE)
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

  set(lib "vantorel_${name}")
  if(sources)
    add_library(${lib} STATIC ${sources})
    set_target_properties(${lib} PROPERTIES UNITY_BUILD_MODE GROUP)
    target_include_directories(${lib} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${lib} PUBLIC ${deps} ${M_LIBS} Threads::Threads)
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${lib} INTERFACE ${deps} ${M_LIBS} Threads::Threads)
  endif()

  if(VANTOREL_TESTS AND tests)
    add_executable(${name}_test ${tests})
    set_target_properties(${name}_test PROPERTIES UNITY_BUILD_MODE GROUP)
    target_link_libraries(${name}_test PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
    # Folders reach the tests through the environment (support/testing/testdata.h), never as
    # compile definitions: an absolute path in a compile command defeats the compiler cache of
    # a clone in another folder.
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}"
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1;VANTOREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};VANTOREL_SHARED_TESTDATA=${CMAKE_SOURCE_DIR}/../shared/testdata;VANTOREL_BINARY=$<TARGET_FILE:vantorel>;VANTOREL_SKIP_LOG=${CMAKE_BINARY_DIR}/skipped-suites.txt")
  endif()
endfunction()
