/*
 * Sends batches of spans to a collector as OTLP trace requests over gRPC. The settings are read
 * from environment variables, and a value that cannot be used is reported through a callback and
 * skipped. The exporter built from them opens its channel in the constructor and turns each batch
 * into one request, grouped by tracer, sent with one blocking call. One mutex is held for the
 * whole batch and guards two one-way flags: after a failed call later batches are dropped without
 * an error, while after shutdown they return one.
 */
#include "generator/internal/instrument/otlp.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpc/support/log.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "otlp/trace_service.grpc.pb.h"
#include "support/text/strings.h"

namespace generator::instrument {

namespace {

namespace collector = opentelemetry::proto::collector::trace::v1;
namespace pb = vantorel::otlp::v1;

// An unset variable and one holding only blanks both come back as the empty string, so callers
// need a single test for "not given", and a blank traces-specific variable falls through to the
// general one.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(support::text::TrimSpace(v)) : std::string();
}

// The traces-specific variable when it is set and not empty, else the general one; the name
// read comes back in `name`.
std::string EnvPair(const char* traces, const char* general, std::string& name) {
  std::string v = Env(traces);
  name = traces;
  if (v.empty()) {
    v = Env(general);
    name = general;
  }
  return v;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns hexadecimal text into raw bytes, two digits a byte: "0aff" gives the bytes 0x0a and 0xff.
// One character that is not a digit makes the whole result empty, so a malformed id is never sent
// half converted.
std::string HexToBytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// Decodes "%XX" sequences and copies everything else as it stands: "a%20b" gives "a b", while
// "100%" and "%zz" stay unchanged because no two hexadecimal digits follow the sign. A '+' is not
// turned into a space.
std::string PercentDecode(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The bound keeps both digits inside the text; for "%41" the last index read is 2 and the size
    // is 3.
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

// gRPC takes metadata keys of lower-case letters, digits, '-', '_' and '.', and text values of
// printable ASCII (binary values only under keys ending "-bin"); it reserves the "grpc-" keys.
bool LegalHeader(const std::string& key, const std::string& value) {
  if (key.empty() || key.starts_with("grpc-")) return false;
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) return false;
  }
  // Binary values may hold any byte, so the check for printable characters below does not apply to
  // them.
  if (key.ends_with("-bin")) return true;
  for (unsigned char c : value) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

void SetString(pb::KeyValue& kv, const std::string& key, const std::string& value) {
  kv.set_key(key);
  kv.mutable_value()->set_string_value(value);
}

// The resource's attributes with the types collectors expect of the process's: the id as an
// integer, the arguments as a list of texts.
void FillResource(pb::Resource& out, const std::map<std::string, std::string>& resource) {
  for (const auto& [key, value] : resource) {
    pb::KeyValue* kv = out.add_attributes();
    kv->set_key(key);
    if (key == "process.pid") {
      char* end = nullptr;
      long long pid = std::strtoll(value.c_str(), &end, 10);
      // The number is used only when the whole text was consumed: "4321" becomes an integer, "43x"
      // stops at 'x' and is sent as text by the last line of the loop.
      if (end && *end == '\0' && !value.empty()) {
        kv->mutable_value()->set_int_value(pid);
        continue;
      }
    }
    if (key == "process.command_args") {
      // With exceptions switched off, text that is not JSON gives a discarded value instead of a
      // throw; it is no array, so the attribute falls back to plain text.
      auto args = nlohmann::json::parse(value, nullptr, false);
      if (args.is_array()) {
        pb::ArrayValue* list = kv->mutable_value()->mutable_array_value();
        for (const auto& a : args) {
          if (a.is_string()) list->add_values()->set_string_value(a.get<std::string>());
        }
        continue;
      }
    }
    kv->mutable_value()->set_string_value(value);
  }
}

// OTLP carries times as unsigned nanoseconds since the Unix epoch; a time before the epoch is
// clamped to 0, since the cast would otherwise wrap it to a huge value.
std::uint64_t UnixNanos(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// gRPC's own log lines would repeat, in its format, the one failure the exporter reports; they
// are kept only when its standard variables ask for them.
void QuietGRPCLog() {
  static std::once_flag once;
  // The log function is global to the process, so it is replaced at most once however many
  // exporters are built.
  std::call_once(once, [] {
    if (!Env("GRPC_VERBOSITY").empty() || !Env("GRPC_TRACE").empty()) return;
    gpr_set_log_function([](gpr_log_func_args*) {});
  });
}

// Sampled (the only trace flag), and a parent that is never remote.
constexpr std::uint32_t kSpanFlags = 0x01 | 0x100;

class OTLPExporter final : public SpanExporter {
 public:
  OTLPExporter(OTLPSettings settings, std::map<std::string, std::string> resource)
      : settings_(std::move(settings)), resource_(std::move(resource)) {
    // Comes before the first gRPC object is made, so that log lines from setting up the channel
    // are covered too.
    QuietGRPCLog();
    std::shared_ptr<grpc::ChannelCredentials> creds =
        settings_.Secure ? grpc::SslCredentials(grpc::SslCredentialsOptions()) : grpc::InsecureChannelCredentials();
    // The channel connects on the first call.
    channel_ = grpc::CreateChannel(settings_.Endpoint, creds);
    stub_ = collector::TraceService::NewStub(channel_);
  }

  support::Error ExportSpans(std::span<const SpanData> spans) override {
    // Held across the network call as well, so a concurrent `Shutdown` waits for the running
    // batch, at most about one time-out, and cannot take the stub away from under it.
    std::lock_guard lock(mu_);
    if (shut_) return support::New("exporter is shut down");
    // After a failure the batch is dropped with a success result, which is what keeps the failure
    // from being reported again.
    if (failed_ || spans.empty()) return {};

    collector::ExportTraceServiceRequest request;
    pb::ResourceSpans* rs = request.add_resource_spans();
    FillResource(*rs->mutable_resource(), resource_);
    // One group per tracer, in the order the tracers first appear.
    std::map<std::string, pb::ScopeSpans*> scopes;
    for (const SpanData& s : spans) {
      // A reference to the map's slot: it is null the first time a tracer is seen, and assigning
      // to it below stores the new group for later spans. Spans of tracers b, a, b give two
      // groups, b with two spans and then a; the map's sorted keys do not affect that order. The
      // stored pointers stay valid because protobuf does not move sub-messages when more are
      // added.
      pb::ScopeSpans*& scope = scopes[s.Scope];
      if (!scope) {
        scope = rs->add_scope_spans();
        scope->mutable_scope()->set_name(s.Scope);
      }
      pb::Span* span = scope->add_spans();
      // The protocol wants ids as raw bytes, not text: a trace id of 32 digits becomes 16 bytes.
      span->set_trace_id(HexToBytes(s.TraceID));
      span->set_span_id(HexToBytes(s.SpanID));
      // A root span leaves the field unset, which is how OTLP marks a span without a parent.
      if (!s.ParentSpanID.empty()) span->set_parent_span_id(HexToBytes(s.ParentSpanID));
      span->set_flags(kSpanFlags);
      span->set_name(s.Name);
      span->set_kind(pb::Span::SPAN_KIND_INTERNAL);
      span->set_start_time_unix_nano(UnixNanos(s.Start));
      span->set_end_time_unix_nano(UnixNanos(s.End));
      for (const auto& [k, v] : s.Attributes) SetString(*span->add_attributes(), k, v);
      // Any other status code leaves the status unset, and the description is sent for errors
      // only.
      if (s.StatusCode == "Error") {
        span->mutable_status()->set_code(pb::Status::STATUS_CODE_ERROR);
        span->mutable_status()->set_message(s.StatusDescription);
      } else if (s.StatusCode == "Ok") {
        span->mutable_status()->set_code(pb::Status::STATUS_CODE_OK);
      }
    }

    grpc::ClientContext call;
    // The deadline is a point in time, so it is computed only now: building the request does not
    // eat into the time-out.
    call.set_deadline(std::chrono::system_clock::now() + settings_.Timeout);
    for (const auto& [k, v] : settings_.Headers) call.AddMetadata(k, v);
    collector::ExportTraceServiceResponse response;
    grpc::Status status = stub_->Export(&call, request, &response);
    if (!status.ok()) {
      // Once only: a collector that is down would otherwise cost every later batch a time-out.
      failed_ = true;
      return support::Errorf("grpc: exporting %d spans to %s failed (%s); later spans are dropped", spans.size(),
                             settings_.Endpoint, CodeText(status));
    }
    // The call itself succeeded here, so `failed_` stays false and later batches are still sent,
    // although this one returns an error.
    if (response.has_partial_success() && response.partial_success().rejected_spans() > 0) {
      return support::Errorf("grpc: the collector at %s rejected %d of %d spans: %s", settings_.Endpoint,
                             response.partial_success().rejected_spans(), spans.size(),
                             response.partial_success().error_message());
    }
    return {};
  }

  support::Error Shutdown() override {
    std::lock_guard lock(mu_);
    // Set under the mutex before the stub is released; `ExportSpans` tests it first and so never
    // reaches a null stub. A second shutdown finds nothing left to release and succeeds as well.
    shut_ = true;
    stub_.reset();
    channel_.reset();
    return {};
  }

 private:
  // Puts a status into words for the error message, with the server's or library's own text after
  // it: code 13 with the text "boom" gives "status 13: boom".
  static std::string CodeText(const grpc::Status& status) {
    std::string code;
    switch (status.error_code()) {
      case grpc::StatusCode::DEADLINE_EXCEEDED: code = "no answer in time"; break;
      case grpc::StatusCode::UNAVAILABLE: code = "unavailable"; break;
      case grpc::StatusCode::UNIMPLEMENTED: code = "no trace service there"; break;
      case grpc::StatusCode::UNAUTHENTICATED: code = "not authenticated"; break;
      case grpc::StatusCode::PERMISSION_DENIED: code = "permission denied"; break;
      default: code = "status " + std::to_string(static_cast<int>(status.error_code())); break;
    }
    if (!status.error_message().empty()) code += ": " + status.error_message();
    return code;
  }

  OTLPSettings settings_;
  std::map<std::string, std::string> resource_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<collector::TraceService::Stub> stub_;
  std::mutex mu_;
  bool shut_ = false;
  // Set by the first failed call and never cleared, so a collector that comes back later gets no
  // more spans from this exporter.
  bool failed_ = false;
};

}  // namespace

OTLPSettings OTLPSettingsFromEnvironment(const std::function<void(const std::string&)>& warn) {
  OTLPSettings out;
  std::string name;

  if (std::string endpoint = EnvPair("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "OTEL_EXPORTER_OTLP_ENDPOINT", name);
      !endpoint.empty()) {
    std::string_view rest = endpoint;
    bool secure = false, usable = true;
    if (rest.starts_with("http://")) {
      rest.remove_prefix(7);
    } else if (rest.starts_with("https://")) {
      rest.remove_prefix(8);
      secure = true;
    } else if (rest.find("://") != std::string_view::npos) {
      usable = false;
    }
    // A gRPC endpoint is a host and port; a path, as HTTP endpoints have, plays no part.
    if (std::size_t slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
    if (rest.empty()) usable = false;
    if (usable) {
      out.Endpoint = std::string(rest);
      out.Secure = secure;
    } else {
      // `out.Endpoint` still holds the default here, since it is assigned only in the other
      // branch; `name` is the variable that was really read.
      warn(support::Sprintf("%s=%q is not a host and port: using %s", name, endpoint, out.Endpoint));
    }
  }

  if (std::string headers = EnvPair("OTEL_EXPORTER_OTLP_TRACES_HEADERS", "OTEL_EXPORTER_OTLP_HEADERS", name);
      !headers.empty()) {
    // Splitting comes before decoding, so a comma inside a value has to be written "%2C". Only the
    // first '=' separates key from value: "k=a=b" gives the value "a=b".
    for (const std::string& pair : support::text::Split(headers, ",")) {
      if (support::text::TrimSpace(pair).empty()) continue;
      const std::size_t eq = pair.find('=');
      std::string key = eq == std::string::npos ? std::string()
                                                : PercentDecode(support::text::TrimSpace(std::string_view(pair).substr(0, eq)));
      // "X-Api-Key" becomes "x-api-key"; without this step `LegalHeader` would refuse every key
      // with a capital letter.
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value =
          eq == std::string::npos ? std::string() : PercentDecode(support::text::TrimSpace(std::string_view(pair).substr(eq + 1)));
      if (eq == std::string::npos || !LegalHeader(key, value)) {
        // The value may be a secret: only the key is named.
        warn(support::Sprintf("%s: a header %q that cannot be sent is left out", name,
                              eq == std::string::npos ? std::string("(no '=')") : key));
        continue;
      }
      out.Headers.emplace_back(std::move(key), std::move(value));
    }
  }

  if (std::string timeout = EnvPair("OTEL_EXPORTER_OTLP_TRACES_TIMEOUT", "OTEL_EXPORTER_OTLP_TIMEOUT", name);
      !timeout.empty()) {
    char* end = nullptr;
    // `strtoll` reports overflow only through `errno` and does not clear it on success, so an old
    // value would make a good number look bad.
    errno = 0;
    long long ms = std::strtoll(timeout.c_str(), &end, 10);
    // "500" passes; "500ms" leaves `end` at the 'm', and "0" or "-5" fails the last test, so each
    // of these keeps the default.
    if (errno == 0 && end && *end == '\0' && ms > 0) {
      out.Timeout = std::chrono::milliseconds(ms);
    } else {
      warn(support::Sprintf("%s=%q is not a positive number of milliseconds: using %d", name, timeout,
                            out.Timeout.count()));
    }
  }
  return out;
}

std::unique_ptr<SpanExporter> NewOTLPExporter(OTLPSettings settings, std::map<std::string, std::string> resource) {
  return std::make_unique<OTLPExporter>(std::move(settings), std::move(resource));
}

}  // namespace generator::instrument
