// Usage events of generation and validation runs, sent to the product-analytics service.
//
// `RecordUsage` sends one "openapi_sdk_gen_<command>" event per run with the target, versions,
// document facts, outcome, used features and configuration keys, then one event for the run's
// warnings and one for its errors (the first 20 of each). Nothing is sent when
// VANTOREL_DISABLE_TELEMETRY is exactly "true", when the context carries no generation session,
// or when the session has telemetry off.
//
// The client queues messages and sends them as one batch on `Close`: a JSON POST to
// "<endpoint>/batch" ({"api_key": …, "batch": [{"event", "distinct_id", "properties"}]}). The
// endpoint and project key are the analytics settings of the build (core/feedback); with
// either unset no client can be made and nothing is sent. The endpoint must be https, or plain
// http on a loopback address (tests).
//
//   analytics::RecordUsage(ctx, "generate", errs, data, record);
//
// Thread-safety: a client guards its queue; `RecordUsage` keeps no state.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::analytics {

// Facts of the document, collected while it is loaded.
struct Data {
  std::string ServerURL{};
  std::string SupportEmail{};
  std::string SupportURL{};
  std::string DocTitle{};
  std::string OpenAPIVersion{};
};

// One captured event; property values are text, booleans or configuration values.
struct Message {
  std::string DistinctID{};
  std::string Event{};
  std::map<std::string, support::reflect::AnyValue> Properties{};
};

class Client {
 public:
  virtual ~Client() = default;
  virtual void Enqueue(Message message) = 0;
  // Sends what is queued and stops taking messages.
  virtual support::Error Close() = 0;
};
using ClientPtr = std::shared_ptr<Client>;

// The client of the analytics service at `endpoint` ("unset" errors for empty settings, and a
// refusal for an endpoint that is neither https nor loopback http).
support::Result<ClientPtr> NewClient(const support::Context& ctx, const std::string& projectKey,
                                     const std::string& endpoint);

struct UsageRecord {
  std::vector<support::Error> Warnings{};
  ClientPtr AnalyticsClient{};  // none: one is made from the settings for this call
  std::string CustomerID{};
  std::string WorkspaceID{};
  std::string Language{};
  std::string Template{};
  std::string RunLocation{};
  std::string GenVersion{};
  std::string CLIVersion{};
  std::set<std::string> UsedFeatures{};
  std::map<std::string, support::reflect::AnyValue> ConfigUsage{};
  bool GenIgnoreUsed = false;
};

void RecordUsage(const support::Context& ctx, const std::string& command, const std::vector<support::Error>& errs,
                 Data data, const UsageRecord& record);

// The warnings or errors event of `items` (see the header comment); nothing for no items.
void setWarningsOrErrsAndEnqueue(Client& client, std::span<const support::Error> items, const std::string& language,
                                 const std::string& runID, const std::string& distinctID);

// The properties as JSON text (for the wire and tests).
std::string PropertiesJSON(const std::map<std::string, support::reflect::AnyValue>& properties);

}  // namespace generator::analytics
