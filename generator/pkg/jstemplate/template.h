// Rendering a target's templates as parallel jobs.
//
// The target's `main.ts` defines `getJobs` (the output files to produce), `runJobs` (renders a
// share of them) and optionally `postJobs` (a finishing step). `Execute` asks one engine for
// the job list, shuffles it (readme jobs first), cuts it into contiguous shares and renders
// every share on a freshly built and initialised engine on its own thread; the first failing
// share cancels the others (their scripts are interrupted), then one engine runs `postJobs`.
//
//   jstemplate::Template t(runConfig, target);
//   if (auto err = t.Execute(ctx)) ...;
//
// Workers: VANTOREL_DEBUG_CONCURRENCY when it is a positive integer, one with a script
// debugger, otherwise three quarters of the processors (at least one), fewer when the document
// is large: each engine of a render holds memory in proportion to the document, and the workers
// are as many as fit, beside what the process already holds, in half of the script memory
// limit (`RenderWorkers`), so that the limit is a guard that a valid document does not reach.
// Shares hold
// jobs / workers jobs each (all of them when there are fewer jobs than workers), the last one
// the remainder; every share gets its own task and engine. A task calls `runJobs` with a few
// of its share's jobs at a time, and once all of them are begun it helps the share with most
// jobs left, taking jobs from its end (`ShareQueues`): the run then waits for no share whose
// tail queued behind a long job.
//
// Thread-safety: a `Template` serves one call of `Execute`.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "generator/internal/types/target.h"
#include "generator/pkg/jstemplate/config.h"
#include "generator/pkg/jstemplate/engine.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/js/js.h"

namespace generator::jstemplate {

inline constexpr support::ConstantError ErrFailedToGenerateOutput{"failed to generate output"};

// The workers a render of a document of `documentBytes` may run at once, at most `workers`
// and at least one: the first engine is planned at 48 bytes per document byte (it shares the
// files the render writes), every other one at 12, and all of them beside `residentBytes`
// (what the process holds now) within half of `limitBytes`. No document size or no limit: no
// bound.
int RenderWorkers(int workers, std::size_t documentBytes, std::size_t residentBytes, std::size_t limitBytes);

// The run configuration of one target.
struct RunConfig {
  jstemplate::Config Engine;                         // every engine of the run is built from it
  support::js::HostValue TemplateConfig;             // the global template configuration (a map)
  support::js::HostValue AST;                        // the AST to render, as scripts see it
  std::map<std::string, bool> EnabledFeatures;
  // The script functions every engine offers (the generator's catalogue for the target).
  std::map<std::string, templating::JSFunc> ScriptFuncs;
};

// One job as the scripts list it; handed back to them unchanged.
struct Job {
  std::string ID;
  std::string FileName;
  support::js::HostValue Value;  // the whole record
};

// The shares of one `Execute` while they render. A share's task takes its own jobs from the
// front, a few at a time; once they are all begun it takes jobs not yet begun from the end of
// the share that has the most left, so that a share holding a long job does not keep the run
// waiting for the jobs queued behind it. Every job is handed out once.
class ShareQueues {
 public:
  explicit ShareQueues(const std::vector<std::vector<Job>>& shares);
  // The next jobs for the task of `share` to run, in order; none when every job is begun.
  std::vector<Job> Next(std::size_t share);
  static constexpr std::size_t kBatch = 4;

 private:
  struct Bounds {
    std::size_t begin, end;
  };
  const std::vector<std::vector<Job>>& shares_;
  std::mutex mu_;
  std::vector<Bounds> bounds_;
};

class Template {
 public:
  Template(RunConfig cfg, types::Target target);
  ~Template();

  support::Error Execute(const support::Context& ctx);

  support::Result<std::vector<Job>> getJobs(const support::Context& ctx);
  support::Error runJobs(const support::Context& ctx, const std::vector<Job>& share);
  support::Error postJobs(const support::Context& ctx);

  // Jobs in a random order (seeded from the clock).
  static void randomizeJobs(std::vector<Job>& jobs);
  // The shuffled jobs with every "readme" job moved to the front (the last one met first).
  static std::vector<Job> ReadmeFirst(const std::vector<Job>& jobs);
  // Share size and count for a number of jobs and workers.
  static std::vector<std::vector<Job>> Shares(const std::vector<Job>& jobs, int workers);
  int Workers() const;

 private:
  support::js::HostValue GlobalContext() const;
  support::Result<std::unique_ptr<Engine>> Build(const support::Context& ctx);
  support::Result<std::unique_ptr<Engine>> Take(const support::Context& ctx);
  void Give(std::unique_ptr<Engine> engine);
  // Runs the jobs `queues` hands the task of `share` on one engine, `runJobs` once per batch.
  support::Error runShare(const support::Context& ctx, ShareQueues& queues, std::size_t share);

  RunConfig cfg_;
  types::Target target_;
  std::mutex poolMu_;
  std::vector<std::unique_ptr<Engine>> pool_;
  // Whether the scripts define `postJobs`, as `getJobs` found (the engine that ran `getJobs` is
  // not kept through the render: a large document's job list leaves much in its heap).
  bool hasPostJobs_ = true;
};

// The error to report for a failure of running `main.ts`: a script's ValidationError as the
// generator's validation error, anything else wrapped under "failed to generate output".
support::Error parseScriptError(const support::Error& err);

}  // namespace generator::jstemplate
