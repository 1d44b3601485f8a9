# The OTLP trace protocol's generated code (the project's own .proto files in
# generator/internal/instrument/otlp/), as the small library `vantorel_otlp`: the messages and the
# gRPC service stub, four generated files compiled one by one (no unity unit), each well under
# the compiler-memory limit. Only the OTLP exporter (one unit of its own) and the tests' fake
# collector include its headers, as "otlp/trace_service.grpc.pb.h".
find_program(VANTOREL_PROTOC protoc REQUIRED)
find_program(VANTOREL_GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
pkg_check_modules(GRPCPP REQUIRED IMPORTED_TARGET grpc++ protobuf)

set(_otlp_proto_root "${CMAKE_SOURCE_DIR}/generator/internal/instrument")
set(_otlp_out "${CMAKE_BINARY_DIR}/generated")
set(_otlp_protos "${_otlp_proto_root}/otlp/trace.proto" "${_otlp_proto_root}/otlp/trace_service.proto")
set(_otlp_sources
  "${_otlp_out}/otlp/trace.pb.cc" "${_otlp_out}/otlp/trace.pb.h"
  "${_otlp_out}/otlp/trace_service.pb.cc" "${_otlp_out}/otlp/trace_service.pb.h"
  "${_otlp_out}/otlp/trace_service.grpc.pb.cc" "${_otlp_out}/otlp/trace_service.grpc.pb.h")
add_custom_command(OUTPUT ${_otlp_sources}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_otlp_out}"
  COMMAND ${VANTOREL_PROTOC} "--proto_path=${_otlp_proto_root}" "--cpp_out=${_otlp_out}"
          "--grpc_out=${_otlp_out}" "--plugin=protoc-gen-grpc=${VANTOREL_GRPC_CPP_PLUGIN}"
          otlp/trace.proto otlp/trace_service.proto
  DEPENDS ${_otlp_protos}
  COMMENT "Generating the OTLP trace protocol's code"
  VERBATIM)
add_library(vantorel_otlp STATIC ${_otlp_sources})
set_target_properties(vantorel_otlp PROPERTIES UNITY_BUILD OFF)
target_include_directories(vantorel_otlp SYSTEM PUBLIC "${_otlp_out}")
target_link_libraries(vantorel_otlp PUBLIC PkgConfig::GRPCPP Threads::Threads)
