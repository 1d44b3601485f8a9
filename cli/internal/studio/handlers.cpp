// The studio's route handlers: health, the last run, re-runs with progress events, the overlay
// comparison and method-name suggestions.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cli/internal/log/log.h"
#include "cli/internal/sdkgen/cancellable.h"
#include "cli/internal/sdkgen/sdkgen.h"
#include "cli/internal/run/source.h"
#include "cli/internal/studio/modifications/modifications.h"
#include "cli/internal/studio/studio.h"
#include "cli/internal/suggest/suggest.h"
#include "core/events/keys.h"
#include "generator/pkg/generate/progress.h"
#include "openapi/overlay/loader/loader.h"
#include "support/fs/fs.h"
#include "support/json/json.h"
#include "support/term/term.h"
#include "support/text/expand.h"
#include "support/yaml/yaml.h"

namespace cli::studio {

namespace c = components;
namespace gg = generator::generate;

namespace {

// Has to run before the first write, because HTTP headers go out ahead of the body. The handlers
// that answer with events call it before they check whether the writer can flush.
void SetEventStreamHeaders(ResponseWriter& w) {
  w.Header().Set("Content-Type", "text/event-stream");
  w.Header().Set("Cache-Control", "no-cache");
  w.Header().Set("Connection", "keep-alive");
}

// Returned by the event handlers when the writer cannot flush: events would then sit in a buffer
// instead of reaching the page as they happen.
const support::Error kStreamingUnsupported = support::New("streaming unsupported");

std::string JSONLine(const std::string& json) { return json + "\n"; }

}  // namespace

// Copies the runner and the overlay path under one lock, so a caller never pairs the runner of one
// run with the overlay path of another. The lock is gone on return; the runner pointer stays
// usable because reRun keeps its clones in `clones` instead of destroying the one it replaces.
StudioHandlers::Snapshot StudioHandlers::current() const {
  std::lock_guard lock(currentMu_);
  return Snapshot{WorkflowRunner, OverlayPath};
}

// Replaces both values in one step, the counterpart of current(). It takes no ownership: the
// runner must be kept alive elsewhere.
void StudioHandlers::setCurrent(run::Workflow* runner, const std::string& overlayPath) {
  std::lock_guard lock(currentMu_);
  WorkflowRunner = runner;
  OverlayPath = overlayPath;
}

// Fails when no source belongs to the runner's target, since the other handlers work on SourceID.
// A missing studio overlay is no failure: OverlayPath then stays empty, which suggestMethodNames
// reads as nothing saved yet.
support::Result<std::unique_ptr<StudioHandlers>> NewStudioHandlers(const support::Context& ctx, run::Workflow* runner) {
  auto h = std::make_unique<StudioHandlers>();
  h->WorkflowRunner = runner;
  h->Ctx = ctx;
  auto source = findWorkflowSourceIDBasedOnTarget(*runner, runner->Target);
  if (!source) return std::unexpected(support::Errorf("error finding source: %w", source.error()));
  if (source->empty()) return std::unexpected(support::New("unable to find source"));
  h->SourceID = *source;
  if (auto it = runner->workflow.Sources.find(h->SourceID); it != runner->workflow.Sources.end()) {
    // The loop has no early exit, so with several studio overlays the last one listed wins. An
    // overlay whose check fails is passed over like one that is not the studio's.
    for (const auto& overlay : it->second.Overlays) {
      auto contents = isStudioModificationsOverlay(overlay);
      if (!contents || contents->empty()) continue;
      const std::string location = overlay.Document->Location.str();
      auto expanded = support::text::ExpandEnv(location);
      // A location whose variables cannot be expanded is kept as written.
      h->OverlayPath = expanded ? *expanded : location;
    }
  }
  return h;
}

support::Error StudioHandlers::root(const support::Context&, ResponseWriter& w, const Request&) {
  // The page URL without its fragment: the secret is never handed to whoever asks "/".
  std::string url = StudioURL;
  if (auto hash = url.find('#'); hash != std::string::npos) url.resize(hash);
  w.Header().Set("Location", url);
  w.WriteHeader(303);
  return {};
}

support::Error StudioHandlers::health(const support::Context& ctx, ResponseWriter& w, const Request&) {
  SetEventStreamHeaders(w);
  // Set before the flush check, so even a request that cannot be streamed counts as seen.
  healthCheckSeen.store(true);
  if (!w.CanFlush()) return kStreamingUnsupported;
  // The version is read from the launch context `Ctx`, not from the request's `ctx`. Without one
  // the page gets an empty string, so the key is present either way.
  const std::string* version = Ctx.Value(core::events::VersionContextKey);
  support::json::Writer jw;
  jw.BeginObject();
  jw.Key("status");
  jw.String("ok");
  jw.Key("version");
  jw.String(version != nullptr ? *version : std::string());
  jw.EndObject();
  auto body = jw.Finish();
  if (!body) return support::Errorf("error marshaling health response: %w", body.error());
  // The blank line ends the event; a browser does not deliver it before that.
  w.Write(support::Sprintf("event: message\ndata: %s\n\n", *body));
  w.Flush();
  // Keeps the connection open after the single event, until the request's context ends. Returning
  // earlier would close the stream.
  ctx.Wait();
  return {};
}

// Sends two events: the state as it is now, marked as started, and the state once no run is in
// progress, marked as completed. The page has something to show while a long run goes on.
support::Error StudioHandlers::getLastRunResult(const support::Context& ctx, ResponseWriter& w, const Request&) {
  SetEventStreamHeaders(w);
  if (!w.CanFlush()) return kStreamingUnsupported;
  const Snapshot snap = current();
  if (auto err = sendLastRunResultToStream(ctx, w, *snap.runner, SourceID, snap.overlayPath, c::StepStarted)) {
    return support::Errorf("error sending last run result to stream: %w", err);
  }
  // reRun holds this mutex for its whole run, so the lock waits for a run in progress and keeps a
  // new one from starting while the second event is written.
  std::lock_guard lock(runMutex);
  // Read again after the wait, because a re-run may have put its clone and a new overlay path in
  // place meanwhile.
  const Snapshot done = current();
  return sendLastRunResultToStream(ctx, w, *done.runner, SourceID, done.overlayPath, c::StepCompleted);
}

// Runs a clone of the current runner and streams its progress. One run may be active and one
// waiting; a third request is refused. The waiting request cancels the active generation, takes
// runMutex, makes its clone current and only then starts it, so progress and later requests refer
// to the new runner.
support::Error StudioHandlers::reRun(const support::Context& ctx, ResponseWriter& w, const Request& r) {
  if (ctx.Done()) return ctx.Err();
  {
    std::lock_guard lock(runQueued.mu);
    // The flag stands for the one waiting place. Example: run A is active, B sets the flag and
    // waits, C finds it set and is refused.
    if (runQueued.value) return support::New("Too many Re-run requests: please allow the current run to finish.");
    runQueued.value = true;
  }
  (void)current().runner->CancelGeneration();
  // Held until the handler returns. The cancel request above comes first, so that the active run
  // can end early and release the mutex.
  std::unique_lock runLock(runMutex);
  {
    std::lock_guard lock(runQueued.mu);
    // The waiting place is freed as soon as this request becomes the active one, so the next
    // re-run can queue and cancel it in turn.
    runQueued.value = false;
  }
  // A re-run that waited while the studio began to stop does not start: the stop waits for
  // the handlers still running.
  if (Server != nullptr && Server->Stopping()) return support::New("the studio is shutting down");
  SetEventStreamHeaders(w);
  if (!w.CanFlush()) return kStreamingUnsupported;

  c::RunRequestBody body;
  if (auto err = c::Unmarshal(r.Body, body)) {
    return ErrBadRequest.Wrap(support::Errorf("could not decode RunRequestBody: %w", err));
  }
  // Taken under runMutex, so it shows what the previous run left behind and not a runner about to
  // be replaced.
  Snapshot snap = current();
  auto [overlayPath, updateErr] = updateSourceAndTarget(*snap.runner, SourceID, snap.overlayPath, body);
  if (updateErr) return support::Errorf("error updating source: %w", updateErr);

  // Switched off in reverse order when the handler returns: progress, the callback, the lock.
  struct ResetCallback {
    StudioHandlers& h;
    ~ResetCallback() {
      // Acts on whichever runner is current at that moment: the clone once setCurrent has run, the
      // previous runner after an earlier return. current() has released its own lock before
      // progressMu_ is taken.
      if (run::Workflow* now = h.current().runner) {
        std::lock_guard lock(h.progressMu_);
        // The run's callback refers to this request's writer, which must not be used after the
        // handler returns. A callback that does nothing replaces it, since calling an empty
        // std::function throws.
        now->OnSourceResult = [](const run::SourceResult&, const run::SourceStepID&) { return support::Error(); };
      }
    }
  } resetCallback{*this};

  run::Workflow* previous = snap.runner;
  const std::string sourceID = SourceID;
  const support::Context launch = Ctx;
  // Called during the run for each source result. The event's general part comes from the previous
  // runner, and the fresh source result then replaces the one in it. Results of other sources are
  // ignored.
  auto onSourceResult = [this, launch, previous, sourceID, overlayPath, &w](const run::SourceResult& result,
                                                                             const run::SourceStepID& step) -> support::Error {
    if (result.Source != sourceID) return {};
    auto converted = convertSourceResultIntoSourceResponseData(sourceID, overlayPath, result);
    if (!converted) return support::Errorf("error converting source result to source response: %w", converted.error());
    auto event = convertLastRunResult(launch, *previous, sourceID, overlayPath, c::Step(step));
    if (!event) return support::Errorf("error getting last completed run result: %w", event.error());
    event->SourceResult = std::move(*converted);
    // Only the write is guarded, not the conversion: progress events and source events share one
    // stream, and two writes at once would mix their bytes.
    std::lock_guard lock(progressMu_);
    return sendRunResponseDataToStream(w, *event);
  };

  const char* environment = std::getenv("VANTOREL_ENVIRONMENT");
  const bool debug = environment != nullptr && std::string_view(environment) == "local";
  // A run started with Disconnect is cloned with cancellable generation off; otherwise the next
  // re-run can cancel it.
  auto clone = previous->Clone(Ctx, {run::WithSkipCleanup(), run::WithLinting(), run::WithSkipGenerateLintReport(),
                                     run::WithSkipSnapshot(true), run::WithSkipChangeReport(true),
                                     run::WithShouldCompile(true), run::WithCancellableGeneration(!body.Disconnect),
                                     run::WithDebug(debug), run::WithSourceUpdates(onSourceResult)});
  if (!clone) return support::Errorf("error cloning workflow runner: %w", clone.error());
  run::Workflow* next = clone->get();
  // Ownership moves into `clones` while `next` keeps pointing at the same object. Older clones
  // stay too, because a handler may still hold a snapshot that points to one.
  clones.push_back(std::move(*clone));
  // Must come before progress is enabled, as enableGenerationProgressUpdates attaches the stream
  // to the current runner.
  setCurrent(next, overlayPath);

  struct DisableProgress {
    StudioHandlers* h = nullptr;
    ~DisableProgress() {
      if (h != nullptr) h->disableGenerationProgressUpdates();
    }
  } disableProgress;
  if (body.Stream) {
    enableGenerationProgressUpdates(w, body.Stream->GenSteps, body.Stream->FileStatus);
    // Set only here, so for a request without streaming the guard's destructor does nothing.
    disableProgress.h = this;
  }

  // The live view needs the terminal on both sides; without one the run goes plainly.
  const bool terminal = support::term::IsTerminal(STDIN_FILENO) && support::term::IsTerminal(STDOUT_FILENO);
  if (auto err = terminal ? next->RunWithVisualization(Ctx) : next->Run(Ctx)) {
    // A failed run is printed but does not end the handler: the page still gets its completed
    // event, or the server its shutdown.
    std::fputs(("error running workflow: " + err.Message() + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  if (!body.Disconnect) {
    // Keeps a late progress event from being written into the middle of the final one.
    std::lock_guard lock(progressMu_);
    return sendLastRunResultToStream(ctx, w, *next, SourceID, overlayPath, c::StepCompleted);
  }
  // With Disconnect no completed event is sent; the request ends by stopping the server.
  if (Server == nullptr) return support::Errorf("error shutting down server: %w", support::New("no server"));
  if (auto err = Server->Shutdown(ctx)) return support::Errorf("error shutting down server: %w", err);
  return {};
}

// Attaches a callback that turns generator progress into partial run events. The workflow is
// converted once and the targets are copied here, so the callback, which runs on the generator's
// threads, does not read them from the runner. A workflow that cannot be converted is sent empty.
// The callback holds `w` by reference, so updates must be disabled before the handler returns.
void StudioHandlers::enableGenerationProgressUpdates(ResponseWriter& w, bool genSteps, bool fileStatus) {
  run::Workflow* runner = current().runner;
  auto converted = convertWorkflowToComponentsWorkflow(runner->workflow, runner->ProjectDir);
  c::Workflow wire = converted ? std::move(*converted) : c::Workflow{};
  auto targets = runner->workflow.Targets;
  const std::string sourceID = SourceID;
  auto streamable = std::make_shared<sdkgen::StreamableGeneration>();
  streamable->GenSteps = genSteps;
  streamable->FileStatus = fileStatus;
  streamable->OnProgressUpdate = [this, &w, wire = std::move(wire), targets = std::move(targets),
                                  sourceID](const gg::ProgressUpdate& update) {
    auto target = targets.find(update.TargetID);
    if (target == targets.end()) return;
    run::Workflow* now = current().runner;
    if (now != nullptr && now->Debug) logGenerationProgress(update);
    c::RunResponseData event;
    event.TargetResults.emplace();
    if (update.Step) {
      const std::string& id = update.Step->ID;
      if (id == gg::StepCancel) {
        event.Step = c::StepCancelling;
      } else if (id == gg::StepGenSDK) {
        event.Step = c::StepGeneratingSDK;
      } else if (id == gg::StepCompileSDK) {
        event.Step = c::StepCompilingSDK;
      } else {
        // Steps other than cancel, generate and compile have no counterpart on the page and send
        // nothing.
        return;
      }
    } else {
      // Of the file updates only the main readme goes to the page, and only once its content is
      // there.
      if (!update.File || !update.File->IsMainReadme || !update.File->Content) return;
      c::TargetRunSummary summary;
      summary.TargetID = update.TargetID;
      summary.SourceID = sourceID;
      // A target without an output of its own reports the project folder.
      summary.OutputDirectory = target->second.Output ? *target->second.Output : (now ? now->ProjectDir : std::string());
      summary.Language = target->second.Target;
      summary.Readme = c::FileData{.Name = "README.md", .Path = update.File->Path, .Content = *update.File->Content};
      (*event.TargetResults)[update.TargetID] = std::move(summary);
      event.Step = c::StepGeneratingSDK;
    }
    event.IsPartial = true;
    event.Workflow = wire;
    if (now != nullptr) {
      // Released at the end of this block, before progressMu_ is taken, so the callback never
      // holds both locks at once.
      std::lock_guard lock(now->sourceMu);
      event.WorkingDirectory = now->ProjectDir;
      event.Took = now->Duration.count() / 1000000;
    }
    std::lock_guard lock(progressMu_);
    (void)sendRunResponseDataToStream(w, event);
  };
  runner->StreamableGeneration = std::move(streamable);
}

// Takes progressMu_, so it waits for an event that is being written before it drops the stream.
void StudioHandlers::disableGenerationProgressUpdates() {
  if (run::Workflow* runner = current().runner) {
    std::lock_guard lock(progressMu_);
    runner->StreamableGeneration.reset();
  }
}

// Forwards an update as one log line to the stream's listener, and does nothing when there is
// none. A readme of 120 bytes reads "[status] path - MAIN README - got 120 bytes", with the
// update's own status and path.
void StudioHandlers::logGenerationProgress(const gg::ProgressUpdate& update) {
  run::Workflow* runner = current().runner;
  if (runner == nullptr || !runner->StreamableGeneration || !runner->StreamableGeneration->LogListener) return;
  std::string text;
  if (update.File) {
    text = support::Sprintf("[%s] %s", update.File->Status, update.File->Path);
    if (update.File->IsMainReadme) text += " - MAIN README";
    if (update.File->Content) text += support::Sprintf(" - got %v bytes", update.File->Content->size());
  } else if (update.Step) {
    text = support::Sprintf("[%s] %s", update.Step->ID, update.Step->Message);
  }
  (void)runner->StreamableGeneration->LogListener->Send(
      log::Msg{.Msg = support::Sprintf("──STUDIO %s", text), .Type = log::MsgType::Studio, .Step = nullptr});
}

support::Error StudioHandlers::compareOverlay(const support::Context&, ResponseWriter& w, const Request& r) {
  // The steps sit in a lambda so that each of their failures leaves through one place and is
  // reported as a bad request. The status and body are written last, after the steps that can
  // fail, so an error never follows a half-sent answer.
  auto run = [&]() -> support::Error {
    c::OverlayCompareRequestBody body;
    if (auto err = c::Unmarshal(r.Body, body)) return support::Errorf("error decoding request body: %w", err);
    auto before = support::yaml::Parse(body.Before);
    if (!before) return support::Errorf("error unmarshalling before overlay: %w", before.error());
    auto after = support::yaml::Parse(body.After);
    if (!after) return support::Errorf("error unmarshalling after overlay: %w", after.error());
    auto diff = ::openapi::overlay::Compare("Studio Overlay Diff", *before, *after);
    if (!diff) return support::Errorf("error comparing overlays: %w", diff.error());
    auto text = diff->ToString();
    if (!text) return support::Errorf("error marshalling response: %w", text.error());
    auto json = c::Marshal(c::OverlayCompareResponse{.Overlay = *text});
    if (!json) return support::Errorf("error encoding response: %w", json.error());
    w.WriteHeader(200);
    w.Write(JSONLine(*json));
    return {};
  };
  if (auto err = run()) return ErrBadRequest.Wrap(err);
  return {};
}

// Runs the source first, so the suggestions are made for its current output document. Suggestions
// the saved overlay already holds are then dropped.
support::Error StudioHandlers::suggestMethodNames(const support::Context& ctx, ResponseWriter& w, const Request&) {
  const Snapshot snap = current();
  auto result = runSource(Ctx, *snap.runner, SourceID);
  if (!result) return support::Errorf("error running source: %w", result.error());
  const std::string path = (*result)->OutputPath;
  auto bytes = support::fs::OS().ReadFile(path);
  if (!bytes) return support::Errorf("error reading output spec: %w", bytes.error());
  auto suggested = suggest::SuggestOperationIDs(Ctx, *bytes, path);
  if (!suggested) return support::Errorf("error suggesting method names: %w", suggested.error());
  if (!snap.overlayPath.empty()) {
    auto existing = ::openapi::overlay::loader::LoadOverlay(snap.overlayPath);
    if (!existing) {
      // An overlay that cannot be loaded costs only the filtering: the suggestions go out whole,
      // with a warning.
      log::From(ctx).Warnf("error loading existing overlay: %s", existing.error().Message());
    } else {
      suggested->Actions = modifications::RemoveAlreadySuggested(existing->Actions, suggested->Actions);
    }
  }
  auto text = suggested->ToString();
  if (!text) return support::Errorf("error marshaling overlay to yaml: %w", text.error());
  auto json = c::Marshal(c::SuggestResponse{.Overlay = *text});
  if (!json) return support::Errorf("error encoding method name suggestions: %w", json.error());
  w.WriteHeader(200);
  w.Write(JSONLine(*json));
  return {};
}

}  // namespace cli::studio
