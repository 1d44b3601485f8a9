#include "generator/pkg/jstemplate/template.h"

#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "generator/pkg/errors/errors.h"
#include "generator/pkg/jstemplate/output_queue.h"
#include "generator/pkg/logging/logging.h"
#include "support/format.h"
#include "support/task/task_group.h"
#include "support/text/duration.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;
using Clock = std::chrono::steady_clock;

std::string Since(Clock::time_point start) {
  return support::text::FormatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start));
}

int DebugConcurrency() {
  const char* v = std::getenv("VANTOREL_DEBUG_CONCURRENCY");
  if (v == nullptr || *v == '\0') return 0;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end != '\0' || n > 1 << 16 || n < -(1 << 16)) return 0;
  return static_cast<int>(n);
}

support::Result<std::vector<Job>> ToJobs(const js::HostValue& v) {
  const js::List* list = v.AsList();
  if (list == nullptr) return std::unexpected(support::Errorf("getJobs returned %s, not a list of jobs", v.ToString()));
  std::vector<Job> jobs;
  jobs.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const js::HostValue& e = (*list)[i];
    const js::HostValue* id = e.AsMap() ? e.Find("ID") : nullptr;
    const js::HostValue* file = e.AsMap() ? e.Find("FileName") : nullptr;
    if (id == nullptr || !id->IsString() || file == nullptr || !file->IsString()) {
      return std::unexpected(support::Errorf("job %d returned by getJobs needs text fields ID and FileName", i));
    }
    jobs.push_back(Job{id->AsString(), file->AsString(), e});
  }
  return jobs;
}

js::HostValue JobList(const std::vector<Job>& jobs) {
  js::List list;
  list.reserve(jobs.size());
  for (const Job& j : jobs) list.push_back(j.Value);
  return js::HostValue(std::move(list));
}

}  // namespace

support::Error parseScriptError(const support::Error& err) {
  const std::string msg = err.Message();
  if (msg.find("ValidationError: ") != std::string::npos) {
    static const RE2 re("(?s).*?ValidationError: (.*?)\n\tat .*");
    std::string text;
    if (RE2::FullMatch(msg, re, &text)) {
      return errors::MakeError(errors::ValidationError{.Message = text, .Severity = errors::SeverityError});
    }
  }
  return ErrFailedToGenerateOutput.Wrap(err);
}

Template::Template(RunConfig cfg, types::Target target) : cfg_(std::move(cfg)), target_(std::move(target)) {}
Template::~Template() = default;

js::HostValue Template::GlobalContext() const {
  js::Map features;
  for (const auto& [name, on] : cfg_.EnabledFeatures) features.emplace_back(name, js::HostValue(on));
  return js::HostValue(js::Map{{"Config", cfg_.TemplateConfig},
                               {"AST", cfg_.AST},
                               {"EnabledTemplateFeatures", js::HostValue(std::move(features))}});
}

support::Result<std::unique_ptr<Engine>> Template::Build(const support::Context& ctx) {
  auto engine = New(ctx, target_.Target, target_.Template, target_.Maturity, cfg_.Engine, cfg_.ScriptFuncs);
  if (!engine) return std::unexpected(engine.error());
  if (auto err = (*engine)->Init(ctx, GlobalContext())) return std::unexpected(err);
  if (auto err = (*engine)->RunScript(ctx, "main.ts")) return std::unexpected(parseScriptError(err));
  return std::move(*engine);
}

support::Result<std::unique_ptr<Engine>> Template::Take(const support::Context& ctx) {
  {
    std::lock_guard lock(poolMu_);
    if (!pool_.empty()) {
      auto e = std::move(pool_.back());
      pool_.pop_back();
      return e;
    }
  }
  return Build(ctx);
}

void Template::Give(std::unique_ptr<Engine> engine) {
  if (!engine) return;
  std::lock_guard lock(poolMu_);
  pool_.push_back(std::move(engine));
}

int RenderWorkers(int workers, std::size_t documentBytes, std::size_t residentBytes, std::size_t limitBytes) {
  workers = std::max(workers, 1);
  if (documentBytes == 0 || limitBytes == 0) return workers;
  const std::size_t plan = limitBytes / 2;
  const std::size_t first = documentBytes * 48;
  const std::size_t other = documentBytes * 12;
  if (residentBytes + first >= plan) return 1;
  const std::size_t fit = 1 + (plan - residentBytes - first) / other;
  return static_cast<int>(std::min<std::size_t>(fit, static_cast<std::size_t>(workers)));
}

int Template::Workers() const {
  int workers = DebugConcurrency();
  if (cfg_.Engine.DebugGojaPort > 0) {
    workers = 1;
  } else if (workers == 0) {
    workers = static_cast<int>(std::thread::hardware_concurrency()) * 3 / 4;
    workers = RenderWorkers(workers, cfg_.Engine.DocumentBytes, js::ResidentBytes(), js::ResidentLimit());
  }
  return std::max(workers, 1);
}

void Template::randomizeJobs(std::vector<Job>& jobs) {
  const auto t1 = std::chrono::system_clock::now().time_since_epoch().count();
  const auto t2 = std::chrono::system_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<std::uint64_t>(t1), static_cast<std::uint64_t>(t2) >> 32};
  std::mt19937_64 rng(seed);
  std::shuffle(jobs.begin(), jobs.end(), rng);
}

std::vector<Job> Template::ReadmeFirst(const std::vector<Job>& jobs) {
  std::vector<Job> front;
  std::vector<Job> back;
  for (const Job& j : jobs) {
    if (j.ID == "readme") front.push_back(j);
    else back.push_back(j);
  }
  std::reverse(front.begin(), front.end());
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

std::vector<std::vector<Job>> Template::Shares(const std::vector<Job>& jobs, int workers) {
  std::vector<std::vector<Job>> shares;
  if (jobs.empty()) return shares;
  std::size_t size = jobs.size() / static_cast<std::size_t>(std::max(workers, 1));
  if (size == 0) size = jobs.size();
  for (std::size_t i = 0; i < jobs.size(); i += size) {
    shares.emplace_back(jobs.begin() + static_cast<std::ptrdiff_t>(i),
                        jobs.begin() + static_cast<std::ptrdiff_t>(std::min(i + size, jobs.size())));
  }
  return shares;
}

support::Result<std::vector<Job>> Template::getJobs(const support::Context& ctx) {
  const auto start = Clock::now();
  auto engine = Take(ctx);
  if (!engine) return std::unexpected(engine.error());
  std::vector<js::HostValue> args{js::HostValue(js::Null{})};
  auto result = (*engine)->RunFunction(ctx, "getJobs", args);
  // Only a script that has `postJobs` needs an engine after the workers: one made then (a
  // debugger session keeps its one engine throughout).
  if (result) {
    js::Runtime* rt = (*engine)->Runtime();
    auto post = rt != nullptr ? rt->GetGlobal("postJobs") : support::Result<js::HostValue>(js::HostValue());
    hasPostJobs_ = post && post->AsFunction() != nullptr;
  }
  if (cfg_.Engine.DebugGojaPort > 0) Give(std::move(*engine));
  if (!result) return std::unexpected(result.error());
  auto jobs = ToJobs(*result);
  if (!jobs) return std::unexpected(jobs.error());
  logging::From(ctx)->Debug(support::Sprintf("getJobs completed in '%s'", Since(start)));
  return jobs;
}

support::Error Template::runJobs(const support::Context& ctx, const std::vector<Job>& share) {
  std::unique_ptr<Engine> engine;
  const bool pooled = cfg_.Engine.DebugGojaPort > 0;
  auto made = pooled ? Take(ctx) : Build(ctx);
  if (!made) return made.error();
  engine = std::move(*made);
  std::vector<js::HostValue> args{JobList(share)};
  auto result = engine->RunFunction(ctx, "runJobs", args);
  if (pooled) Give(std::move(engine));
  if (!result) return result.error();
  return {};
}

support::Error Template::postJobs(const support::Context& ctx) {
  const auto start = Clock::now();
  auto engine = Take(ctx);
  if (!engine) return engine.error();
  std::vector<js::HostValue> args{js::HostValue(js::Null{})};
  auto result = (*engine)->RunFunction(ctx, "postJobs", args);
  Give(std::move(*engine));
  if (!result) return result.error();
  logging::From(ctx)->Debug(support::Sprintf("postJobs action completed in '%s'", Since(start)));
  return {};
}

support::Error Template::Execute(const support::Context& ctx) {
  auto log = logging::From(ctx);
  auto jobs = getJobs(ctx);
  if (!jobs) return jobs.error();
  if (jobs->empty()) return {};
  randomizeJobs(*jobs);
  const std::vector<Job> ordered = ReadmeFirst(*jobs);
  const auto shares = Shares(ordered, Workers());
  log->Debug(support::Sprintf("Running %d jobs with %d workers", ordered.size(), shares.size()));

  const auto start = Clock::now();
  support::Error failed;
  // The jobs' files are formatted and written on threads of their own (output_queue.h), so a
  // render held to few workers by memory does not also wait for the formatter. Engines made
  // after the jobs (postJobs) write as they go. A script debugger session keeps one thread.
  std::shared_ptr<OutputQueue> outputs;
  const ReadFileFunc reader = cfg_.Engine.ReadFileFunc;
  if (cfg_.Engine.DebugGojaPort <= 0) {
    outputs = std::make_shared<OutputQueue>(ctx, OutputThreads());
    cfg_.Engine.Outputs = outputs;
    // A script reading an output file sees what was queued for it.
    if (reader) {
      cfg_.Engine.ReadFileFunc = [outputs, reader](const std::string& path) {
        outputs->WaitFor(path);
        return reader(path);
      };
    }
  }
  {
    ShareQueues queues(shares);
    support::task::TaskGroup group(ctx);
    for (std::size_t i = 0; i < shares.size(); ++i) {
      group.Go([this, &shares, &queues, i, log](const support::Context& c) -> support::Error {
        const auto began = Clock::now();
        if (auto err = runShare(c, queues, i)) return err;
        log->Debug(support::Sprintf("Run worker completed in '%s' jobs %d", Since(began), shares[i].size()));
        return {};
      });
    }
    failed = group.Wait();
  }
  if (outputs) {
    support::Error written = outputs->Close();
    if (!failed) failed = written;
    cfg_.Engine.Outputs = nullptr;
    cfg_.Engine.ReadFileFunc = reader;
  }
  log->Debug(support::Sprintf("Run all jobs completed in '%s' total jobs %d total workers %d", Since(start),
                                ordered.size(), shares.size()));
  if (failed) return failed;

  if (!hasPostJobs_) {
    log->Debug("postJobs function not found in current context, skipping");
    return {};
  }
  return postJobs(ctx);
}

ShareQueues::ShareQueues(const std::vector<std::vector<Job>>& shares) : shares_(shares) {
  for (const auto& share : shares) bounds_.push_back({0, share.size()});
}

std::vector<Job> ShareQueues::Next(std::size_t share) {
  std::lock_guard lock(mu_);
  auto take = [&](std::size_t from, std::size_t count, bool front) {
    Bounds& b = bounds_[from];
    count = std::min(count, b.end - b.begin);
    std::size_t first = front ? b.begin : b.end - count;
    if (front) b.begin += count;
    else b.end -= count;
    const auto& jobs = shares_[from];
    return std::vector<Job>(jobs.begin() + static_cast<std::ptrdiff_t>(first),
                            jobs.begin() + static_cast<std::ptrdiff_t>(first + count));
  };
  if (bounds_[share].begin < bounds_[share].end) return take(share, kBatch, true);
  // Its own share done: the jobs not yet begun at the end of the share with most of them left.
  std::size_t victim = share, most = 0;
  for (std::size_t i = 0; i < bounds_.size(); ++i) {
    const std::size_t left = bounds_[i].end - bounds_[i].begin;
    if (left > most) victim = i, most = left;
  }
  if (most == 0) return {};
  return take(victim, std::min(kBatch, (most + 1) / 2), false);
}

support::Error Template::runShare(const support::Context& ctx, ShareQueues& queues, std::size_t share) {
  const bool pooled = cfg_.Engine.DebugGojaPort > 0;
  auto made = pooled ? Take(ctx) : Build(ctx);
  if (!made) return made.error();
  std::unique_ptr<Engine> engine = std::move(*made);
  support::Error err;
  while (!ctx.Done()) {
    std::vector<Job> batch = queues.Next(share);
    if (batch.empty()) break;
    std::vector<js::HostValue> args{JobList(batch)};
    auto result = engine->RunFunction(ctx, "runJobs", args);
    if (!result) {
      err = result.error();
      break;
    }
  }
  if (pooled) Give(std::move(engine));
  if (!err && ctx.Done()) err = support::Errorf("%w", ctx.Cause());
  return err;
}

}  // namespace generator::jstemplate
