// Tracing of the generator's operations: named spans on a tracer, exported by the process-wide
// tracer provider that `SetupOTelSDK` installs.
//
// Spans follow the OpenTelemetry model (trace and span ids, parent, start and end, status,
// attributes) and go through a batching processor to an exporter. The exporters are the
// console form, one JSON object per span and line, writing to standard output ("stdout"),
// standard error ("stderr"), a file ("file://PATH", created or emptied, never through a
// link at PATH) or nowhere (""), and the OTLP exporter ("grpc", otlp.h), which sends them to a
// trace collector over gRPC.
//
//   auto shutdown = instrument::SetupOTelSDK(ctx, "file:///tmp/trace.jsonl");
//   {
//     instrument::ScopedSpan span(tracer.get(), "Generator.Generate");
//     ...; span.RecordError(err);
//   }
//   if (shutdown) (*shutdown)(ctx);  // flushes
//
// Without an installed provider spans are made and dropped. Nested spans on one thread are
// parent and child.
//
// Thread-safety: tracers and spans may be used from any thread (a span by one at a time); the
// provider exports from a task of its own.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace generator::instrument {

struct SpanData {
  std::string Name{};
  std::string Scope{};  // the tracer's name
  std::string TraceID{};       // 32 hex digits
  std::string SpanID{};        // 16 hex digits
  std::string ParentSpanID{};  // empty for a root span
  std::chrono::system_clock::time_point Start{};
  std::chrono::system_clock::time_point End{};
  std::string StatusCode = "Unset";  // "Unset", "Ok" or "Error"
  std::string StatusDescription{};
  std::map<std::string, std::string> Attributes{};
};

class SpanExporter {
 public:
  virtual ~SpanExporter() = default;
  virtual support::Error ExportSpans(std::span<const SpanData> spans) = 0;
  virtual support::Error Shutdown() = 0;
};

// The console exporter: each span as one line of JSON through `write`, with the resource.
std::unique_ptr<SpanExporter> NewConsoleExporter(std::function<void(std::string_view line)> write,
                                                 std::map<std::string, std::string> resource = {});

struct Exporter {
  std::unique_ptr<SpanExporter> Spans;
  std::function<void()> Close;  // may be empty
};
support::Result<Exporter> exporterFromURI(const support::Context& ctx, const std::string& uri);

// The attributes of the process's resource: the OTEL_RESOURCE_ATTRIBUTES and OTEL_SERVICE_NAME
// variables, the process, the tracing library, the host and "service.name".
std::map<std::string, std::string> Resource();

// A command line as the resource shows it: the value of every option whose name speaks of a
// credential ("token", "key", "secret", "password", "auth", "header"), given after it or after
// "=", is "***".
std::vector<std::string> MaskedArguments(std::vector<std::string> args);

// The exporter a run traces to: `fallback`, unless the standard OTEL_TRACES_EXPORTER variable
// names one ("otlp": "grpc", "console": "stdout", "none": nowhere).
std::string ExporterFromEnvironment(const std::string& fallback);

// Installs a tracer provider exporting to the exporter `uri` names as the process's default;
// the returned operation flushes and shuts it down (and closes the exporter), reporting
// nothing. Errors: "failed to create trace exporter: %w".
support::Result<std::function<void(const support::Context&)>> SetupOTelSDK(const support::Context& ctx,
                                                                          const std::string& uri);

class Tracer;

// One open span; ended once (by `End` or the destructor).
class Span {
 public:
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;
  ~Span();
  void SetStatusError(const std::string& description);
  void SetAttribute(const std::string& key, const std::string& value);
  void End();

 private:
  friend class Tracer;
  Span() = default;
  SpanData data_;
  bool ended_ = false;
  Span* outer_ = nullptr;  // the thread's enclosing span
};

class Tracer {
 public:
  explicit Tracer(std::string name) : name_(std::move(name)) {}
  // A span, the child of this thread's innermost open span.
  std::unique_ptr<Span> Start(const std::string& name);
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};
std::shared_ptr<Tracer> NewTracer(std::string name);

// A span for one operation when there is a tracer: ended on every way out; `RecordError`
// keeps the last error met and sets the status to error with its text.
class ScopedSpan {
 public:
  ScopedSpan(Tracer* tracer, const std::string& name);
  void RecordError(const support::Error& err);

 private:
  std::unique_ptr<Span> span_;
};

}  // namespace generator::instrument
