// The OTLP trace exporter (the exporter "grpc"): spans sent in batches to a collector's
// `TraceService/Export` over gRPC.
//
// Its settings come from the standard OTLP variables, the traces-specific one first:
//   OTEL_EXPORTER_OTLP_TRACES_ENDPOINT, OTEL_EXPORTER_OTLP_ENDPOINT   "host:port" or "http://host:port"
//                                                                     (default localhost:4317)
//   OTEL_EXPORTER_OTLP_TRACES_HEADERS, OTEL_EXPORTER_OTLP_HEADERS     "key=value,key2=value2", values
//                                                                     percent-encoded, sent with each call
//   OTEL_EXPORTER_OTLP_TRACES_TIMEOUT, OTEL_EXPORTER_OTLP_TIMEOUT     milliseconds per call (default 10000)
// The connection has no transport security unless the endpoint says "https://": then it is TLS
// (checked against gRPC's root certificates, or GRPC_DEFAULT_SSL_ROOTS_FILE_PATH), so that
// headers meant for such a collector (keys, tokens) never travel in the clear.
//
// A collector that is down or does not answer costs one time-out: the first failed call is
// reported once (the error `ExportSpans` returns) and every later batch is dropped unsent.
//
//   auto exporter = instrument::NewOTLPExporter(instrument::OTLPSettingsFromEnvironment(warn), Resource());
//
// Thread-safety: `ExportSpans` and `Shutdown` may be called from any thread; calls are serialised.
// This header names no gRPC type: only otlp.cpp includes the gRPC and protocol headers.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/instrument/instrument.h"

namespace generator::instrument {

struct OTLPSettings {
  std::string Endpoint = "localhost:4317";  // a gRPC target: host and port
  bool Secure = false;                      // TLS (an "https://" endpoint)
  std::vector<std::pair<std::string, std::string>> Headers{};
  std::chrono::milliseconds Timeout{10000};
};

// The settings the environment gives; a value that cannot be used is left at its default and
// named through `warn` (never with a header's value, which may be a secret).
OTLPSettings OTLPSettingsFromEnvironment(const std::function<void(const std::string&)>& warn);

std::unique_ptr<SpanExporter> NewOTLPExporter(OTLPSettings settings, std::map<std::string, std::string> resource);

}  // namespace generator::instrument
