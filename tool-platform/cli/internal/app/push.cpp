/*
 * Runs one push from start to end on the caller's thread. DoPush first settles and checks its
 * settings, so that a bad one ends the push before anything is sent; then it reads the
 * configuration and drives one workflow through upload, deployment request and polling. The
 * workflow carries assets, deployment and error from step to step, and DoPush turns these into a
 * result, an error or both. A second thread prints progress lines only while the deployment
 * request runs.
 */
#include "tool-platform/cli/internal/app/push.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/format.h"
#include "support/fs/fs.h"
#include "support/url/url.h"
#include "tool-platform/cli/internal/app/logging/logging.h"
#include "tool-platform/cli/internal/app/settings.h"
#include "tool-platform/cli/internal/deploy/deploy.h"
#include "tool-platform/cli/internal/workflow/workflow.h"

namespace tool_platform::cli::app {

std::string FormatDuration(std::chrono::seconds d) {
  long long s = d.count();
  if (s == 0) return "0s";
  std::string out;
  if (s >= 3600) out += std::to_string(s / 3600) + "h";
  // Durations of an hour or more pass this test too, so a zero minute part is still written: 3605
  // s gives 1h, then 0m, then 5s.
  if (s >= 60) out += std::to_string((s % 3600) / 60) + "m";
  return out + std::to_string(s % 60) + "s";
}

std::string processingMessage(std::chrono::seconds elapsed) {
  if (elapsed <= std::chrono::seconds(10)) return support::Sprintf("processing (%s)...", FormatDuration(elapsed));
  // From 11 s on only multiples of five give a line: 11 to 14 return an empty string, 15 gives a
  // text.
  if (elapsed.count() % 5 == 0) return support::Sprintf("still processing (%s)...", FormatDuration(elapsed));
  return {};
}

namespace {

// Logs a progress line every tick while the deployment request runs; `Stop` ends it and waits.
class Progress {
 public:
  Progress(const support::Context& ctx, support::slog::Logger log, std::chrono::nanoseconds tick)
      : thread_([this, ctx, log = std::move(log), tick] {
          auto start = std::chrono::steady_clock::now();
          std::unique_lock lock(mu_);
          for (int n = 1;; ++n) {
            // Deadlines are counted from the start and not from the last wake, so time spent
            // logging does not add up. wait_until returns the predicate's value: true means
            // stopped or cancelled and ends the thread, false means the tick has passed. A
            // cancelled context does not notify cv_, so it is noticed at the next wake.
            if (cv_.wait_until(lock, start + n * tick, [&] { return stop_ || ctx.Done(); })) return;
            // Elapsed time counted in ticks, so that a shortened tick in tests reads as seconds.
            std::string line = processingMessage(std::chrono::seconds(n));
            if (!line.empty()) log.Info(ctx, line);
          }
        }) {}
  ~Progress() { Stop(); }
  void Stop() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    // The joinable check lets the destructor call Stop again after an explicit call. Once the join
    // returns, no further line can be logged.
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  // Declared last so that the mutex, the condition variable and the flag exist before the thread
  // that uses them starts.
  std::thread thread_;
};

std::string Joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : ", ") + id;
  return out;
}

}  // namespace

PushOutcome DoPush(const support::Context& ctx, const profile::Profile* prof, const PushOptions& o) {
  auto logger = logging::PullLogger(ctx);
  if (!logger) return {.Err = logger.error()};
  std::string method = o.Method.empty() ? "merge" : o.Method;
  if (method != "replace" && method != "merge")
    return {.Err = support::Errorf("invalid method: %s (allowed values: replace, merge)", method)};
  if (o.ConfigFile.empty()) return {.Err = support::New("config file is required")};
  // The profile may be null, so each fallback tests it first; an option that is set wins over the
  // profile.
  std::string key = !o.APIKey.empty() ? o.APIKey : (prof ? prof->Secret : "");
  if (key.empty()) return {.Err = support::New("API key required: provide via APIKey option or authenticate first")};
  std::string address = !o.APIURL.empty() ? o.APIURL : (prof && !prof->APIUrl.empty() ? prof->APIUrl : DefaultAPIURL());
  auto apiURL = support::url::Parse(address);
  if (!apiURL) return {.Err = support::Errorf("invalid API URL: %w", apiURL.error())};
  std::string org = !o.OrgSlug.empty() ? o.OrgSlug : (prof && prof->Org ? prof->Org->Slug : "");
  if (org.empty())
    return {.Err = support::New("organization required: provide via OrgSlug option or authenticate first")};
  std::string project = !o.ProjectSlug.empty() ? o.ProjectSlug : (prof ? prof->DefaultProjectSlug : "");
  if (project.empty())
    return {.Err = support::New("project required: provide via ProjectSlug option or authenticate first")};

  std::string path = o.ConfigFile;
  // front() needs a non-empty path, which the config file check above ensures.
  if (path.front() != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
      return {.Err = support::Errorf("failed to resolve deployment file path: %w", support::fs::ErrnoError(errno))};
    path = support::fs::Join(cwd, path);
  }
  path = support::fs::Clean(path);
  auto file = support::fs::OS().Open(path);
  if (!file) return {.Err = support::Errorf("failed to open deployment file: %w", file.error())};
  auto cfg = deploy::NewConfig(**file, path);
  file->reset();  // closed here: nothing later reads it
  if (!cfg) return {.Err = support::Errorf("failed to parse deployment config: %w", cfg.error())};
  logger->Info(ctx, "Deploying to project", {{"project", project}, {"config", o.ConfigFile}});

  workflow::Workflow w = workflow::New(ctx, *logger, api::Secret(key), *apiURL, org, project, o.Doer);
  w.PollInterval = o.PollInterval;
  w.PollTimeout = o.PollTimeout;
  // The steps return nothing: a failure stays in w and is read after the last of them.
  w.UploadAssets(ctx, cfg->Sources);
  {
    Progress progress(ctx, *logger, o.ProgressTick);
    if (method == "replace") {
      w.CreateDeployment(ctx, o.IdempotencyKey);
    } else {
      w.EvolveDeployment(ctx);
    }
    // Joined before polling starts, so progress lines cannot mix with those of the status checks.
    progress.Stop();
  }
  if (!o.SkipPoll) w.Poll(ctx);

  // Without a deployment there is no result to hand back, only the error.
  if (w.Failed() && !w.Deployment) {
    support::Error err = support::Errorf("failed to push deploy: %w", w.Err);
    if (ctx.Done() && !w.Uploaded.empty())
      err = support::Errorf("%w (interrupted; assets already uploaded: %s)", err, Joined(w.Uploaded));
    return {.Err = err};
  }
  PushResult r{.DeploymentID = w.Deployment ? w.Deployment->ID : std::string(),
               .Status = w.Deployment ? w.Deployment->Status : std::string()};
  // Only scheme, host and port of the API address go into the link; its path and query are left
  // out.
  r.LogsURL = support::Sprintf("%s://%s/%s/%s/deployments/%s", apiURL->Scheme, workflow::HostWithPort(*apiURL), org,
                               project, r.DeploymentID);
  if (w.Failed()) {
    support::Error err = support::Errorf("deployment failed: %w", w.Err);
    if (ctx.Done()) err = support::Errorf("%w (interrupted; deployment %s exists)", err, r.DeploymentID);
    return {.Result = r, .Err = err};
  }
  return {.Result = r};
}

}  // namespace tool_platform::cli::app
