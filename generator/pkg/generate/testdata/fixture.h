// The test stand-ins for the subsystems that build on the generator, for the generator's tests
// and its benchmark: an AST builder that lists the operations of the document's paths, and a
// template engine that runs a target's `main.ts` on the embedded engine with `writeFile` and
// `readFile` going through the generator's hooks, its jobs spread over several workers.
//
//   types::SetTemplateTree(types::DiskTemplateTree(fixture::TreeRoot()));
//   auto g = generate::New({generate::WithServices(fixture::Services())});
//
// Include from one file per executable: the records are described here.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/env/env.h"
#include "generator/internal/executor/executor.h"
#include "generator/internal/executor/values.h"
#include "generator/internal/types/templates.h"
#include "generator/pkg/generate/generator.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "support/js/js.h"
#include "support/task/panic.h"

namespace generator::generate::fixture {

namespace {

namespace js = support::js;

// One operation as the templates and usage snippets see it. GenerateAST fills the values, so
// OperationID may be derived or carry a suffix, and Tag is never left unset: it holds "default"
// when the document gives none.
struct FixtureOperation {
  std::string OperationID;
  std::string Method;
  std::string Path;
  std::string Tag;
  std::string Summary;
};
VANTOREL_RECORD(FixtureOperation, "fixture.Operation", VANTOREL_FIELD(OperationID, ""), VANTOREL_FIELD(Method, ""),
                VANTOREL_FIELD(Path, ""), VANTOREL_FIELD(Tag, ""), VANTOREL_FIELD(Summary, ""));

// Travels inside AST::Model as a type-erased value. The usage service asks for this exact type
// back, so a different model type there ends in its "not a fixture AST" error.
struct FixtureAST {
  std::string Title;
  std::string Version;
  std::vector<FixtureOperation> Operations;
};
VANTOREL_RECORD(FixtureAST, "fixture.AST", VANTOREL_FIELD(Title, ""), VANTOREL_FIELD(Version, ""),
                VANTOREL_FIELD(Operations, ""));

// The folder holding "templates/" of the fixture tree.
inline std::string TreeRoot(const std::string& sourceDir) { return sourceDir + "/generator/pkg/generate/testdata"; }

// Each byte that is not alphanumeric becomes one underscore, so "get/pets/{id}" gives
// "get_pets__id_". The cast matters because std::isalnum is undefined for negative char values,
// which non-ASCII bytes can be. Different inputs can give the same name, as "/a-b" and "/a_b" do.
std::string SafeName(std::string_view text) {
  std::string out;
  for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

class FixtureASTBuilder final : public ASTBuilder {
 public:
  support::Result<ASTPtr> GenerateAST(const support::Context& ctx, Generator& g, const document::DocumentInfo& doc,
                                      AnalyticsData&) override {
    FixtureAST ast;
    ast.Title = doc.Doc->GetInfo().GetTitle();
    ast.Version = doc.Doc->GetInfo().GetVersion();
    std::map<std::string, int> seen;  // operation ids made unique, so that each gets a file of its own
    if (const auto& paths = doc.Doc->GetPaths(); paths && paths->Map) {
      paths->Map->All()([&](const std::string& path, const std::shared_ptr<::openapi::openapi::ReferencedPathItem>& ref) {
        auto item = ref ? ref->GetObject() : nullptr;
        // A path without a resolved item adds no operations, and the rest of the document is still
        // walked.
        if (!item || !item->Map) return true;
        item->Map->All()([&](const ::openapi::openapi::HTTPMethod& method,
                             const std::shared_ptr<::openapi::openapi::Operation>& op) {
          if (!op) return true;
          FixtureOperation out;
          out.Method = method.str();
          out.Path = path;
          out.OperationID = op->GetOperationID().empty() ? SafeName(out.Method + path) : op->GetOperationID();
          // The count before this use decides the suffix: the id "list" met three times gives
          // "list", "list_1" and "list_2". It runs after the fallback name is chosen, so derived
          // names are counted along with the document's own.
          if (int n = seen[out.OperationID]++; n > 0) out.OperationID += "_" + std::to_string(n);
          // Further tags are dropped, so a snippet request by namespace matches an operation on
          // its first tag alone.
          out.Tag = op->Tags.empty() ? std::string("default") : op->Tags.front();
          out.Summary = op->GetSummary();
          ast.Operations.push_back(std::move(out));
          return true;
        });
        return true;
      });
    }
    auto tree = std::make_shared<AST>();
    // The model is moved out of the local here, so this has to follow the walk over the paths, and
    // name resolution has to come after it to find a filled tree.
    tree->Model = support::reflect::AnyValue(std::move(ast));
    if (support::Error err = g.resolveNames(ctx, *tree)) return std::unexpected(err);
    return tree;
  }
};

// Where a script of the target is found: its folder, the extra folders, "templates/common",
// then the root of "templates".
std::vector<std::string> SearchPath(const TemplateConfig& cfg) {
  // The order sets precedence, since FindScript takes the first hit: a script in the target's own
  // folder hides one of the same name in "templates/common".
  std::vector<std::string> dirs{cfg.TemplateDir};
  for (const auto& d : cfg.AdditionalSearchLocations) dirs.push_back(d);
  dirs.push_back("templates/common");
  dirs.push_back("templates");
  return dirs;
}

// Returns the path that matched together with the text, because RunScript hands that path on to
// the transformer and the runtime. Any read error, not just a missing file, moves the search to
// the next folder.
support::Result<std::pair<std::string, std::string>> FindScript(const TemplateConfig& cfg, std::string_view path) {
  auto tree = types::Templates();
  support::Error last;
  for (const std::string& dir : SearchPath(cfg)) {
    std::string candidate = dir + "/" + std::string(path);
    auto text = tree->ReadFile(candidate);
    if (text) return std::make_pair(candidate, std::move(*text));
    last = text.error();
  }
  // The wrapped error is that of the last folder tried, "templates". It is set by now, because
  // SearchPath yields at least three folders.
  return std::unexpected(support::Errorf("failed to read script file: %w", last));
}

class FixtureScriptEngine final : public ScriptEngine {
 public:
  explicit FixtureScriptEngine(TemplateConfig cfg) : cfg_(std::move(cfg)) {
    js::RuntimeOptions options;
    TemplateConfig* c = &cfg_;
    // Resolves a script's imports. The path is tried as written, then with ".ts" added, so
    // "templates/a/util" can load "templates/a/util.ts". Unlike FindScript it does not go through
    // the search folders, and when both reads fail the error is the second one's.
    options.loader = [c](const std::string& path) -> support::Result<std::string> {
      auto found = types::Templates()->ReadFile(path);
      if (!found) found = types::Templates()->ReadFile(path + ".ts");
      if (!found) return std::unexpected(found.error());
      return executor::transformTypeScript(path, *found);
    };
    rt_ = std::make_unique<js::Runtime>(std::move(options));
  }

  // Has to run before RunScript, so that the top-level code of a script finds these globals. With
  // a null AST the "AST" global is not set at all.
  support::Error Init(const support::Context&, const GlobalContext& global) override {
    ast_ = global.AST;
    if (support::Error err = rt_->SetGlobal("Config", executor::ToHostOf(global.Config))) return err;
    if (ast_) {
      // The host object refers to the model inside the tree, so the tree's shared pointer goes
      // along as its owner.
      auto owner = std::static_pointer_cast<void>(ast_);
      if (support::Error err = rt_->SetGlobal("AST", js::HostValue(js::HostObject::Shared(ast_->Model.Ref(), owner)))) {
        return err;
      }
    }
    // The hooks below keep this raw pointer to the member, so the engine object must stay at its
    // address for as long as the runtime can call them.
    TemplateConfig* c = &cfg_;
    if (support::Error err = rt_->SetGlobalFunction("writeFile", [c](js::CallContext& call) -> support::Result<js::HostValue> {
          if (support::Error err = c->WriteFile(call.context(), call.Argument(0).ToString(), call.Argument(1).ToString(),
                                                0644, false)) {
            return std::unexpected(err);
          }
          return js::HostValue();
        })) {
      return err;
    }
    return rt_->SetGlobalFunction("readFile", [c](js::CallContext& call) -> support::Result<js::HostValue> {
      auto text = c->ReadFile(call.Argument(0).ToString());
      if (!text) return std::unexpected(text.error());
      return js::HostValue(std::move(*text));
    });
  }

  support::Error RunScript(const support::Context& ctx, std::string_view path) override {
    auto found = FindScript(cfg_, path);
    if (!found) return found.error();
    auto code = executor::transformTypeScript(found->first, found->second);
    if (!code) return code.error();
    auto ran = rt_->Run(ctx, found->first, *code);
    return ran ? support::Error() : ran.error();
  }

  // Looks the function up among the runtime's globals, so the script defining it must have run
  // first.
  support::Result<js::HostValue> RunFunction(const support::Context& ctx, std::string_view name,
                                             std::span<const js::HostValue> args) override {
    return rt_->CallGlobal(ctx, name, args);
  }

 private:
  // Declared before the runtime so that it is destroyed after it: the script hooks point into this
  // configuration.
  TemplateConfig cfg_;
  std::unique_ptr<js::Runtime> rt_;
  ASTPtr ast_;
};

class FixtureTemplateEngine final : public TemplateEngine {
 public:
  std::atomic<int> renders{0};
  std::atomic<int> lastWorkers{0};
  // Called at the start of every render (a test cancels its run there).
  std::function<void()> BeforeRender;
  // When set, a render answers its error (after `BeforeRender`) instead of rendering.
  std::function<support::Error()> RenderError;
  // Whether the last render was asked to read its templates from a folder on disk.
  std::atomic<bool> lastFromDisk{false};

  // The engine gets its own copy of the configuration and its own runtime, so workers share no
  // script state.
  support::Result<std::unique_ptr<ScriptEngine>> NewEngine(const support::Context&, const types::Target&,
                                                           const TemplateConfig& config) override {
    return std::unique_ptr<ScriptEngine>(std::make_unique<FixtureScriptEngine>(config));
  }

  // A first engine runs main.ts and lists the work through getJobs; worker threads then build
  // engines of their own and call runJobs on a share of it; postJobs finally runs on the first
  // engine. The configuration's file hooks are therefore called from several threads at once.
  support::Error Render(const support::Context& parent, const types::Target& target, const TemplateConfig& config,
                        const GlobalContext& global) override {
    // Counted before anything can fail, so a render ended by RenderError is included, while
    // lastWorkers then keeps its earlier value.
    ++renders;
    if (BeforeRender) BeforeRender();
    lastFromDisk = !config.WatchTemplatesLocation.empty();
    if (RenderError) {
      if (support::Error err = RenderError()) return err;
    }
    const bool trace = std::getenv("VANTOREL_FIXTURE_TRACE") != nullptr;
    auto t0 = std::chrono::steady_clock::now();
    auto mark = [&](const char* what) {
      if (!trace) return;
      auto ms = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
      std::fprintf(stderr, "render %8lld us %s\n", static_cast<long long>(ms), what);
    };
    // Called on this thread and again in each worker. The steps depend on their order: main.ts
    // needs the globals from Init, and the later function calls need main.ts to have run.
    auto ready = [&]() -> support::Result<std::unique_ptr<ScriptEngine>> {
      auto engine = NewEngine(parent, target, config);
      if (!engine) return engine;
      if (support::Error err = (*engine)->Init(parent, global)) return std::unexpected(err);
      if (support::Error err = (*engine)->RunScript(parent, "main.ts")) return std::unexpected(err);
      return engine;
    };
    auto first = ready();
    if (!first) return first.error();
    mark("first engine ready");
    auto jobsValue = (*first)->RunFunction(parent, "getJobs", {});
    if (!jobsValue) return jobsValue.error();
    mark("jobs listed");
    // A result that is not a list counts as no jobs: no thread starts, yet postJobs is still
    // called.
    js::List jobs = jobsValue->AsList() ? *jobsValue->AsList() : js::List{};
    // The order differs from run to run, so a target's output must not depend on it.
    std::shuffle(jobs.begin(), jobs.end(), std::mt19937(std::random_device{}()));
    // Must follow the shuffle. It brings the "readme" job to the front, and so into the first
    // worker's share, and leaves the others in their shuffled order.
    std::stable_partition(jobs.begin(), jobs.end(), [](const js::HostValue& j) {
      const js::HostValue* id = j.Find("ID");
      return id && id->AsString() == "readme";
    });
    int workers = config.DebuggerPort > 0 ? 1 : env::DebugConcurrency();
    // Without a positive setting, three quarters of the hardware threads are used: 8 give 6. The
    // lower bound covers 1, which rounds down to 0, and an unknown count, reported as 0.
    if (workers <= 0) workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency() * 3 / 4));
    std::size_t chunk = jobs.size() / static_cast<std::size_t>(workers);
    // Division rounds down: 10 jobs for 4 workers make chunks of 2 and so five threads. With 3
    // jobs for 4 workers the result is 0, which would keep the loop below from advancing, so one
    // thread takes all 3.
    if (chunk == 0) chunk = jobs.size();
    lastWorkers = workers;
    auto [ctx, cancel] = support::WithCancel(parent);
    std::mutex mu;
    support::Error firstErr;
    std::vector<std::thread> threads;
    for (std::size_t start = 0; start < jobs.size(); start += chunk) {
      js::List part(jobs.begin() + static_cast<std::ptrdiff_t>(start),
                    jobs.begin() + static_cast<std::ptrdiff_t>(std::min(jobs.size(), start + chunk)));
      // The mutex, firstErr and the helper lambdas are captured by reference and stay valid
      // because the threads are joined before Render returns. The share of jobs is owned by the
      // thread, and mutable allows it to be moved on.
      threads.emplace_back([&, part = std::move(part), c = ctx, cancelAll = cancel]() mutable {
        // Whatever a worker throws becomes the render's error.
        support::Error err = support::task::RunProtected([&]() -> support::Error {
          auto engine = ready();
          if (!engine) return engine.error();
          mark("worker engine ready");
          js::HostValue arg(std::move(part));
          // runJobs receives one argument, the whole list, rather than one argument per job.
          auto out = (*engine)->RunFunction(c, "runJobs", std::span<const js::HostValue>(&arg, 1));
          mark("worker done");
          return out ? support::Error() : out.error();
        });
        if (err) {
          std::lock_guard lock(mu);
          // The first failure in time is kept, so errors that the cancellation then causes in
          // other workers do not replace it.
          if (!firstErr) firstErr = err;
          cancelAll();
        }
      });
    }
    for (auto& t : threads) t.join();
    mark("workers joined");
    // Comes after the joins, since cancelling earlier would stop workers still running. From here
    // firstErr can be read without the lock.
    cancel();
    if (firstErr) return firstErr;
    // Reached only when no worker failed. This engine has seen getJobs but not the runJobs calls,
    // so script variables set by those are not visible here.
    auto post = (*first)->RunFunction(parent, "postJobs", {});
    mark("post jobs");
    // postJobs is optional for a target. Its absence is recognised by the message text alone, so a
    // change to that wording would make targets without it fail.
    if (!post && post.error().Message().find("failed to find function") == std::string::npos) return post.error();
    return {};
  }
};

// The operations of the fixture AST chosen by ID or all of them, as the readme service would.
class FixtureUsageSnippets final : public UsageSnippets {
 public:
  support::Result<support::reflect::AnyValue> OperationsForUsageSnippets(const support::Context&, const AST& tree,
                                                                        const UsageSnippetRequest& request) override {
    const auto* model = tree.Model.As<FixtureAST>();
    if (!model) return std::unexpected(support::New("not a fixture AST"));
    std::vector<FixtureOperation> chosen;
    for (const FixtureOperation& op : model->Operations) {
      bool byID = std::find(request.OperationIDs.begin(), request.OperationIDs.end(), op.OperationID) !=
                  request.OperationIDs.end();
      // One test per operation, so an operation matching by both id and namespace is chosen once,
      // and the result follows the AST's order, not the request's.
      if (request.All || byID || (!request.Namespace.empty() && op.Tag == request.Namespace)) chosen.push_back(op);
    }
    if (chosen.empty()) return std::unexpected(support::Errorf("failed to generate output -- %w", support::New("no operations found")));
    return support::reflect::AnyValue(std::move(chosen));
  }
};

}  // namespace

// A test that passes its own engine keeps a pointer to it and can set its hooks or read its
// counters around a run. With the default, each call creates a new one.
inline Services NewServices(std::shared_ptr<FixtureTemplateEngine> engine = std::make_shared<FixtureTemplateEngine>()) {
  Services s = DefaultServices();
  s.AST = std::make_shared<FixtureASTBuilder>();
  s.Templates = std::move(engine);
  s.Usage = std::make_shared<FixtureUsageSnippets>();
  return s;
}

}  // namespace generator::generate::fixture
