/*
 * Reports a generator run as analytics events, sent together in one JSON request. `RecordUsage`
 * checks the opt-outs, takes the caller's client or makes one, and enqueues an event for the run,
 * then one for its warnings and one for its errors if there are any. The HTTP client only collects
 * messages; the request goes out on `Close`, which a guard in `RecordUsage` calls on return.
 * Failures to create a client are logged and failures to send are dropped, so neither reaches the
 * caller.
 */
#include "generator/internal/analytics/analytics.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/auth/session.h"
#include "core/feedback/feedback.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "support/http/http.h"
#include "support/process/host.h"
#include "support/text/uuid.h"
#include "support/url/url.h"

namespace generator::analytics {

namespace rf = support::reflect;

namespace {

// The first limit applies to warnings and errors separately, in the events that list them one by
// one; the second applies to the error text joined into the run's own event.
constexpr std::size_t kMaxItems = 20;
constexpr std::size_t kMaxErrorTexts = 21;
constexpr std::string_view kOpenAPIV2 = "openapi v2 is not supported";

nlohmann::json ToJSON(rf::AnyRef ref, int depth = 0) {
  // Peels off nested optionals and type-erased values, at most eight layers. An empty optional
  // becomes null at once, and a reference that ends up invalid becomes null below.
  for (int i = 0; i < 8 && ref.Valid(); ++i) {
    if (ref.Kind() == rf::Kind::Optional) {
      if (ref.IsNil()) return nullptr;
      ref = ref.Elem();
    } else if (ref.Kind() == rf::Kind::Any) {
      ref = ref.Elem();
    } else {
      break;
    }
  }
  // Bounds the recursion through nested lists; anything deeper than 16 levels becomes null.
  if (!ref.Valid() || depth > 16) return nullptr;
  const rf::Kind kind = ref.Kind();
  if (kind == rf::Kind::Bool) return ref.Bool();
  if (rf::IsSignedInt(kind)) return ref.Int();
  if (rf::IsUnsignedInt(kind)) return ref.Uint();
  if (rf::IsFloat(kind)) return ref.Float();
  if (kind == rf::Kind::String) return std::string(ref.Text());
  if (kind == rf::Kind::List || kind == rf::Kind::Array) {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < ref.Len(); ++i) out.push_back(ToJSON(ref.Index(i), depth + 1));
    return out;
  }
  // Any kind not handled above is sent as a JSON string of its text form.
  return ref.String();
}

bool LoopbackHost(std::string_view host) {
  return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

// Queues messages in memory and posts them as one batch when closed. It can be closed once; later
// calls return success and send nothing.
class HTTPClient final : public Client {
 public:
  HTTPClient(std::string key, std::string endpoint, support::Context ctx)
      : key_(std::move(key)), endpoint_(std::move(endpoint)), ctx_(std::move(ctx)) {}
  // Sends whatever is still queued if nobody called `Close`. A destructor cannot report the error,
  // so it is dropped.
  ~HTTPClient() override { (void)Close(); }

  void Enqueue(Message message) override {
    std::lock_guard lock(mu_);
    // Messages arriving after `Close` are dropped silently.
    if (!closed_) queue_.push_back(std::move(message));
  }

  support::Error Close() override {
    std::vector<Message> batch;
    {
      // The lock covers only the flag and the swap, so a slow request does not block `Enqueue`.
      // Setting `closed_` here also keeps the destructor from sending again after an explicit
      // `Close`. The queue is already empty by then, so a failed batch is lost, not retried.
      std::lock_guard lock(mu_);
      if (closed_) return {};
      closed_ = true;
      batch.swap(queue_);
    }
    if (batch.empty()) return {};
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const Message& m : batch) {
      // The properties are turned into text and parsed back, so they pass through the same
      // conversion as `PropertiesJSON`, with their keys in sorted order.
      items.push_back({{"event", m.Event},
                       {"distinct_id", m.DistinctID},
                       {"properties", nlohmann::ordered_json::parse(PropertiesJSON(m.Properties))}});
    }
    nlohmann::ordered_json body{{"api_key", key_}, {"batch", std::move(items)}};
    support::http::Client client(support::http::ClientOptions{.Timeout = std::chrono::seconds(10)});
    auto response = client.Do({.Method = "POST",
                               .URL = endpoint_ + "/batch",
                               .Header = {{"Content-Type", "application/json"}},
                               .Body = body.dump(),
                               .Ctx = ctx_});
    if (!response) return response.error();
    if (response->StatusCode >= 300) return support::Errorf("analytics batch: status %d", response->StatusCode);
    return {};
  }

 private:
  std::string key_;
  std::string endpoint_;
  support::Context ctx_;
  // Guards `queue_` and `closed_`. The fields above are set in the constructor and not changed
  // afterwards.
  std::mutex mu_;
  std::vector<Message> queue_;
  bool closed_ = false;
};

}  // namespace

std::string PropertiesJSON(const std::map<std::string, rf::AnyValue>& properties) {
  nlohmann::json out = nlohmann::json::object();
  // The cast is there to call `Ref` on a value of a const map; `ToJSON` only reads through the
  // result.
  for (const auto& [k, v] : properties) out[k] = ToJSON(const_cast<rf::AnyValue&>(v).Ref());
  return out.dump();
}

support::Result<ClientPtr> NewClient(const support::Context& ctx, const std::string& projectKey,
                                     const std::string& endpoint) {
  if (endpoint.empty()) return std::unexpected(support::New("the analytics endpoint is unset"));
  if (projectKey.empty()) return std::unexpected(support::New("the analytics project key is unset"));
  auto parsed = support::url::Parse(endpoint);
  if (!parsed) return std::unexpected(support::Errorf("analytics endpoint: %w", parsed.error()));
  const bool https = parsed->Scheme == "https";
  const bool loopback = parsed->Scheme == "http" && LoopbackHost(parsed->Host);
  if (!https && !loopback) {
    return std::unexpected(support::New("the analytics endpoint must use https (plain http only on loopback)"));
  }
  // `Close` appends "/batch", so trailing slashes are removed first: a base ending in "/v1//"
  // posts to "/v1/batch".
  std::string base = endpoint;
  while (base.ends_with('/')) base.pop_back();
  return ClientPtr(std::make_shared<HTTPClient>(projectKey, std::move(base), ctx));
}

void setWarningsOrErrsAndEnqueue(Client& client, std::span<const support::Error> items, const std::string& language,
                                 const std::string& runID, const std::string& distinctID) {
  if (items.empty()) return;
  std::string kind;
  // The first item's severity names the whole event, so warnings and errors must come in separate
  // calls.
  if (const auto* v = support::As<errors::ValidationError>(items.front())) {
    kind = v->Severity == errors::SeverityWarn ? "warning" : "error";
  }
  Message m{.DistinctID = distinctID, .Event = support::Sprintf("openapi_sdk_gen_%ss", kind), .Properties = {}};
  m.Properties["language"] = rf::AnyValue(language);
  m.Properties["run_id"] = rf::AnyValue(runID);
  // Each group has its own counter. Errors that are supported, unsupported and supported in turn
  // become supported_error_1, unsupported_error_1 and supported_error_2.
  int unsupported = 0, supported = 0;
  for (const support::Error& item : items) {
    const bool isUnsupported = support::As<errors::UnsupportedError>(item) != nullptr;
    const int n = isUnsupported ? ++unsupported : ++supported;
    m.Properties[support::Sprintf("%s_%s_%d", isUnsupported ? "unsupported" : "supported", kind, n)] =
        rf::AnyValue(item.Message());
  }
  client.Enqueue(std::move(m));
}

void RecordUsage(const support::Context& ctx, const std::string& command, const std::vector<support::Error>& errs,
                 Data data, const UsageRecord& record) {
  const char* disabled = std::getenv("VANTOREL_DISABLE_TELEMETRY");
  // Only the exact text "true" switches reporting off here; "1" or "TRUE" does not.
  if (disabled != nullptr && std::string_view(disabled) == "true") return;
  const core::auth::GenerationSession* session = core::auth::GetGenerationSession(ctx);
  // Without a generation session nothing is recorded, just as when the session turns telemetry
  // off.
  if (!session || session->TelemetryDisabled) return;

  ClientPtr client = record.AnalyticsClient;
  if (!client) {
    const core::feedback::AnalyticsSettings& settings = core::feedback::GetAnalyticsSettings();
    auto made = NewClient(ctx, settings.ProjectKey, settings.Endpoint);
    if (!made) {
      logging::From(ctx)->Error(support::Sprintf("failed to create analytics client: %v", made.error()));
      return;
    }
    client = *made;
  }
  // Closes the client on every way out from here, which is what sends the batch. Declared after
  // `client`, it is destroyed first, while the client is still alive. A client passed in by the
  // caller is closed as well and cannot be reused for another run if it is an `HTTPClient`.
  struct Closer {
    Client& c;
    ~Closer() { (void)c.Close(); }
  } closer{*client};

  auto uuid = support::text::NewUUIDv4();
  const std::string runID = uuid ? uuid->String() : std::string();
  // Without a customer ID the run ID stands in, so such runs are counted as separate users.
  const std::string distinctID = record.CustomerID.empty() ? runID : record.CustomerID;

  std::map<std::string, rf::AnyValue> p;
  auto text = [&](const char* key, const std::string& value) { p[key] = rf::AnyValue(value); };
  text("language", record.Language);
  text("template", record.Template);
  p["success"] = rf::AnyValue(errs.empty());
  text("os", support::process::HostOSName());
  text("arch", support::process::HostArchName());
  text("run_location", record.RunLocation);
  text("server_url", data.ServerURL);
  text("support_email", data.SupportEmail);
  text("support_url", data.SupportURL);
  text("doc_title", data.DocTitle);
  text("run_id", runID);
  text("customer_id", record.CustomerID);
  text("workspace_id", record.WorkspaceID);
  text("gen_version", record.GenVersion);
  text("cli_version", record.CLIVersion);
  p["gen_ignore_used"] = rf::AnyValue(record.GenIgnoreUsed);
  // Features and configuration are reported for the "generate" command only.
  if (command == "generate") {
    for (const std::string& f : record.UsedFeatures) p["feature_" + f] = rf::AnyValue(true);
    for (const auto& [k, v] : record.ConfigUsage) p["cfg_" + k] = v;
  }
  if (!errs.empty()) {
    std::string joined;
    // The loop visits all errors although only the first 21 are joined, because a later one may
    // still reveal an OpenAPI 2.0 document. It must run before `openapi_version` is stored below.
    for (std::size_t i = 0; i < errs.size(); ++i) {
      if (errs[i].Message().find(kOpenAPIV2) != std::string::npos) data.OpenAPIVersion = "2.0";
      if (i < kMaxErrorTexts) joined += (i ? "\n" : "") + errs[i].Message();
    }
    text("error", joined);
  }
  text("openapi_version", data.OpenAPIVersion);

  client->Enqueue(Message{.DistinctID = distinctID, .Event = "openapi_sdk_gen_" + command, .Properties = std::move(p)});
  // `first(n)` is undefined for n beyond the span's size, hence the minimum: 50 warnings are cut
  // to 20, and 3 stay 3.
  const std::span<const support::Error> warnings(record.Warnings);
  setWarningsOrErrsAndEnqueue(*client, warnings.first(std::min(warnings.size(), kMaxItems)), record.Language, runID,
                              distinctID);
  const std::span<const support::Error> errors(errs);
  setWarningsOrErrsAndEnqueue(*client, errors.first(std::min(errors.size(), kMaxItems)), record.Language, runID,
                              distinctID);
}

}  // namespace generator::analytics
