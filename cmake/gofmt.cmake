# The Go formatter's server, `vantorel-gofmt` (generator/internal/format/gofmt): a Go program of
# the standard library only, built with the Go toolchain when there is one and placed beside
# the `vantorel` executable, where the formatter looks for it. Without `go` there is no server
# and every Go file is formatted by a `gofmt` child of its own.
#
# The build is offline and stays inside the build folder: its own GOCACHE and GOPATH, no module
# proxy, no toolchain download, no user settings (GOENV), no paths of this machine in the
# program (-trimpath), no version-control stamp. A newer Go toolchain rebuilds it.
find_program(VANTOREL_GO go)
if(VANTOREL_GO)
  set(_gofmt_src "${CMAKE_SOURCE_DIR}/generator/internal/format/gofmt")
  set(_gofmt_work "${CMAKE_BINARY_DIR}/go")
  set(_gofmt_out "${CMAKE_BINARY_DIR}/vantorel-gofmt")
  file(REAL_PATH "${VANTOREL_GO}" _go_real)
  add_custom_command(OUTPUT "${_gofmt_out}"
    COMMAND ${CMAKE_COMMAND} -E env
            "GOCACHE=${_gofmt_work}/cache" "GOPATH=${_gofmt_work}/path" GOENV=off GOFLAGS=-trimpath
            GOPROXY=off GOTOOLCHAIN=local GO111MODULE=on GOWORK=off CGO_ENABLED=0
            "${VANTOREL_GO}" build -p 2 -buildvcs=false -o "${_gofmt_out}" .
    WORKING_DIRECTORY "${_gofmt_src}"
    DEPENDS "${_gofmt_src}/main.go" "${_gofmt_src}/go.mod" "${_go_real}"
    COMMENT "Building vantorel-gofmt with go" VERBATIM)
  add_custom_target(vantorel_gofmt ALL DEPENDS "${_gofmt_out}")
  # Executables that format Go files find the server beside themselves: the CLI and the test
  # executables share its folder; the benchmark gets a copy in its own.
  foreach(_target vantorel generator_test cli_test)
    if(TARGET ${_target})
      add_dependencies(${_target} vantorel_gofmt)
    endif()
  endforeach()
  # The benchmarks and the SDK check that generate Go share the bench folder and its copy.
  if(TARGET bench_format_go)
    get_target_property(_bench_dir bench_format_go BINARY_DIR)
    add_custom_command(OUTPUT "${_bench_dir}/vantorel-gofmt"
      COMMAND ${CMAKE_COMMAND} -E copy "${_gofmt_out}" "${_bench_dir}/vantorel-gofmt"
      DEPENDS "${_gofmt_out}" VERBATIM)
    add_custom_target(vantorel_gofmt_bench DEPENDS "${_bench_dir}/vantorel-gofmt")
    foreach(_bench bench_format_go bench_generate_sdk sdk_check)
      if(TARGET ${_bench})
        add_dependencies(${_bench} vantorel_gofmt_bench)
      endif()
    endforeach()
  endif()
endif()
