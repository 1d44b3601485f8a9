// The local studio: after a run, a small HTTP server on 127.0.0.1 that the studio page of the
// platform's web application talks to. The page reads the last run, re-runs the workflow with
// its edits (input document, modifications overlay, targets' gen.yaml) and follows the run as
// server-sent events, has two YAML texts compared as an overlay and asks for method names.
//
// `CanLaunch` says whether a finished run can be served; `LaunchStudio` serves until a signal,
// the health watchdog, or a re-run with "disconnect" stops the server.
//
// Access. Every route but "/" needs the per-user secret in `X-Secret-Key` (compared in
// constant time); the page gets it in the fragment of its URL, which no server sees. "/" only
// redirects to the page URL without the fragment, so nothing hands the secret out. Requests
// whose `Host` is not 127.0.0.1:<port> or localhost:<port> are refused (403), and cross-origin
// access is granted only to the platform's web origin: any other `Origin` is refused (403).
// Request bodies are bounded (413).
//
// Threads: each connection is served by a worker of the server; each route handler runs on a
// task of its own so that an event stream's status and headers go out with its first flushed
// event (or with the whole answer when the handler ends first). Re-runs are serialised by the
// run lock of `StudioHandlers`; events of one response are written one at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/internal/run/workflow.h"
#include "cli/internal/studio/sdk/models/components/components.h"
#include "openapi/overlay/overlay.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/http/http.h"

namespace generator::generate {
struct ProgressUpdate;
}

namespace cli::studio {

// The error kinds that choose an error answer's status.
inline constexpr support::ConstantError ErrUnauthorized{"err_unauthorized: unauthorized"};
inline constexpr support::ConstantError ErrValidation{"err_validation: failed validation"};
inline constexpr support::ConstantError ErrBadRequest{"err_bad_request: bad request"};
inline constexpr support::ConstantError ErrNotFound{"err_not_found: not found"};

// The response side of a route handler. Writes are buffered until `Flush`, which sends them as
// one piece; the status and headers go out with the first flush (or when the handler returns).
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  virtual support::http::Headers& Header() = 0;
  // The status of the answer; ignored once the headers went out.
  virtual void WriteHeader(int status) = 0;
  // Appends to the pending piece; false once the client is gone.
  virtual bool Write(std::string_view data) = 0;
  // Sends the pending piece at once; false once the client is gone.
  virtual bool Flush() = 0;
  virtual bool CanFlush() const { return true; }
};

using Request = support::http::ServerRequest;
using RouteHandler = std::function<support::Error(const support::Context&, ResponseWriter&, const Request&)>;

class Server;

// A boolean behind its own lock.
struct flag {
  std::mutex mu;
  bool value = false;
};

class StudioHandlers {
 public:
  run::Workflow* WorkflowRunner = nullptr;
  std::string SourceID;
  std::string OverlayPath;
  support::Context Ctx;
  std::string StudioURL;
  studio::Server* Server = nullptr;

  // The runners this studio made by re-runs; the launch runner belongs to the caller.
  std::vector<std::unique_ptr<run::Workflow>> clones;

  std::mutex runMutex;
  flag runQueued;
  std::atomic<bool> healthCheckSeen{false};

  // `WorkflowRunner` and `OverlayPath` as one consistent pair, for readers without the run lock.
  struct Snapshot {
    run::Workflow* runner = nullptr;
    std::string overlayPath;
  };
  Snapshot current() const;
  void setCurrent(run::Workflow* runner, const std::string& overlayPath);

  support::Error root(const support::Context& ctx, ResponseWriter& w, const Request& r);
  support::Error health(const support::Context& ctx, ResponseWriter& w, const Request& r);
  support::Error getLastRunResult(const support::Context& ctx, ResponseWriter& w, const Request& r);
  support::Error reRun(const support::Context& ctx, ResponseWriter& w, const Request& r);
  support::Error compareOverlay(const support::Context& ctx, ResponseWriter& w, const Request& r);
  support::Error suggestMethodNames(const support::Context& ctx, ResponseWriter& w, const Request& r);

  void enableGenerationProgressUpdates(ResponseWriter& w, bool genSteps, bool fileStatus);
  void disableGenerationProgressUpdates();
  void logGenerationProgress(const generator::generate::ProgressUpdate& update);

 private:
  mutable std::mutex currentMu_;
  // Serialises the events written into one response by the runner's tasks and the handler.
  std::mutex progressMu_;
};

support::Result<std::unique_ptr<StudioHandlers>> NewStudioHandlers(const support::Context& ctx, run::Workflow* runner);

// ---- run conversion and workflow updates

support::Result<components::RunResponseData> convertLastRunResult(const support::Context& ctx, const run::Workflow& runner,
                                                                  const std::string& sourceID,
                                                                  const std::string& overlayPath,
                                                                  const components::Step& step);
support::Result<components::SourceResponseData> convertSourceResultIntoSourceResponseData(
    const std::string& sourceID, const std::string& overlayPath, const run::SourceResult& result);
components::Diagnostic convertWarningToDiagnostic(const support::Error& warning);
support::Result<components::Workflow> convertWorkflowToComponentsWorkflow(const ::config::workflow::Workflow& workflow,
                                                                          const std::string& projectDir);
support::Result<components::FileData> readFileData(const std::string& name, const std::string& path);
support::Error sendRunResponseDataToStream(ResponseWriter& w, const components::RunResponseData& data);
support::Error sendLastRunResultToStream(const support::Context& ctx, ResponseWriter& w, const run::Workflow& runner,
                                         const std::string& sourceID, const std::string& overlayPath,
                                         const components::Step& step);
support::Result<std::string> findWorkflowSourceIDBasedOnTarget(const run::Workflow& runner, const std::string& target);
support::Result<std::string> isStudioModificationsOverlay(const ::config::workflow::Overlay& overlay);
support::Result<std::string> upsertOverlay(run::Workflow& runner, const std::string& sourceID,
                                           const std::string& overlayPath, const ::openapi::overlay::Overlay& overlay);
// The overlay path after the update, with the error (a bad-request error) when one step failed.
std::pair<std::string, support::Error> updateSourceAndTarget(run::Workflow& runner, const std::string& sourceID,
                                                             const std::string& overlayPath,
                                                             const components::RunRequestBody& body);
support::Result<std::shared_ptr<run::SourceResult>> runSource(const support::Context& ctx, const run::Workflow& runner,
                                                              const std::string& sourceID);

// ---- the server

// Settings a test can change.
struct LaunchSettings {
  std::chrono::milliseconds HealthWatchdog = std::chrono::seconds(60);
  int FirstPort = 3333;
  int LastPort = 6999;
  // Opens the page; the default starts the user's browser.
  std::function<support::Error(std::string_view url)> OpenBrowser{};
  // Called once the server listens, with its handlers (tests drive requests from here).
  std::function<void(StudioHandlers&)> OnListening{};
  // Subscribes to SIGINT and SIGTERM while serving.
  bool HandleSignals = true;
};

bool CanLaunch(const support::Context& ctx, const run::Workflow& runner);
support::Error LaunchStudio(const support::Context& ctx, run::Workflow& runner);
support::Error LaunchStudio(const support::Context& ctx, run::Workflow& runner, const LaunchSettings& settings);

// The JSON error answer: status from the error kinds, {"message", "statusCode"} and a line feed.
void respondJSONError(const support::Context& ctx, ResponseWriter& w, const support::Error& err);

// The secret of this user: read from the user configuration, or made and stored there.
support::Result<std::string> getOrCreateSecret();
// 36 characters: "vst-" and 32 lower-case hexadecimal digits of 16 random bytes.
support::Result<std::string> generateSecret();
support::Result<int> searchForAvailablePort(int first = 3333, int last = 6999);
std::string generateRequestID();

// Shuts a studio server down: no new connections, open streams end.
class Server {
 public:
  virtual ~Server() = default;
  virtual support::Error Shutdown(const support::Context& ctx) = 0;
  // True once a shutdown began.
  virtual bool Stopping() = 0;
};

}  // namespace cli::studio
