/*
 * Loads a target's template script into a JavaScript runtime and calls its global functions under
 * a time budget. The source is read from the template tree, converted by transformTypeScript and
 * run once when the executor is made; modules it requires go through the same conversion by way of
 * the runtime's loader. Converted code is shared by the whole process and sought first in a cache,
 * then in tables prepared ahead of time, and only then made by the transpiler. Each executor's
 * mutex lets one call at a time into its runtime.
 */
#include "generator/internal/executor/executor.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <shared_mutex>
#include <memory>
#include <unordered_map>
#include <vector>

#include "generator/internal/types/templates.h"
#include "support/fs/fs.h"
#include "support/js/transpiler.h"
#include "templating/internal/vm/transpile_settings.h"
#include "templating/internal/vm/transpile_table.h"

// The built-in tree's modules, transpiled by the build (cmake/transpile.cmake).
extern "C" const char vantorel_templates_commonjs[];
// Marks the end of the embedded bytes; its address minus that of the array above gives their
// length.
extern "C" const char vantorel_templates_commonjs_end[];

namespace generator::executor {

namespace js = support::js;

namespace {

// Transpiled code by script path, with the source it came from: a script whose text changed
// (another template tree, an edited local template) is transpiled again.
struct Transpiled {
  // Compared in full with the requested source, so a hit needs the same text and not just the same
  // path.
  std::string source;
  std::string code;
};
struct Cache {
  // Guards the map only; the counter is atomic and is raised without this lock.
  std::shared_mutex mu;
  std::unordered_map<std::string, Transpiled> code;
  // Counts transpiler runs, failed ones included. Cache and table hits leave it alone, and
  // clearing the cache does not reset it.
  std::atomic<std::size_t> transpiles{0};
};
Cache& TheCache() {
  // Allocated once and not deleted, so code that still runs during process exit can use it.
  static auto* cache = new Cache();
  return *cache;
}

// Tables of modules transpiled ahead of time: the built-in tree's, then any registered.
struct Tables {
  std::shared_mutex mu;
  std::vector<std::shared_ptr<const templating::vm::TranspileTable>> list;
};
Tables& TheTables() {
  // The static's initialiser runs once, on first use, so the built-in table is in the list before
  // a registered one can follow it.
  static auto* tables = [] {
    auto* t = new Tables();
    std::string_view builtin(vantorel_templates_commonjs,
                             static_cast<std::size_t>(vantorel_templates_commonjs_end - vantorel_templates_commonjs));
    // A damaged table only costs speed: the modules then go to the transpiler.
    if (auto table = templating::vm::TranspileTable::Parse(builtin))
      t->list.push_back(std::make_shared<const templating::vm::TranspileTable>(std::move(*table)));
    return t;
  }();
  return *tables;
}

// The first table with a match for both path and digest wins. The returned pointer outlives the
// lock because tables are only ever added to the list, which keeps them alive.
const templating::vm::Transpiled* Pretranspiled(const std::string& path, std::string_view source) {
  Tables& tables = TheTables();
  std::shared_lock lock(tables.mu);
  if (tables.list.empty()) return nullptr;
  const std::string digest = templating::vm::SourceDigest(source);
  for (const auto& t : tables.list)
    if (const auto* hit = t->FindDigest(path, digest)) return hit;
  return nullptr;
}

std::atomic<long long>& BudgetMillis() {
  static std::atomic<long long> ms{60'000};
  return ms;
}

// "2006/01/02 15:04:05 " in local time.
std::string Stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
  return buf;
}

void Console(js::ConsoleLevel level, const std::vector<js::HostValue>& values) {
  std::string line = Stamp();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) line += ' ';
    line += values[i].ToString();
  }
  line += '\n';
  std::FILE* out = level == js::ConsoleLevel::Warn || level == js::ConsoleLevel::Error ? stderr : stdout;
  // The finished line goes out in a single write, so console lines from several threads are not
  // mixed in the middle.
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

// A module name as `require` resolved it: the path itself, else with ".ts", else with ".js".
support::Result<std::string> LoadModule(const std::string& path) {
  auto tree = types::Templates();
  auto first = tree->ReadFile(path);
  // Only a missing file leads on to the extensions. Any other read failure goes straight to
  // templateSourceLoader, which reads again and wraps the error with the path.
  if (first || !support::Is(first.error(), support::fs::ErrNotExist)) return templateSourceLoader(path);
  if (!path.ends_with(".ts") && !path.ends_with(".js")) {
    for (const char* ext : {".ts", ".js"}) {
      std::string candidate = path + ext;
      if (tree->ReadFile(candidate)) return templateSourceLoader(candidate);
    }
  }
  // Loading the unchanged path makes the error name the module as it was requested, not one of the
  // candidates.
  return templateSourceLoader(path);
}

}  // namespace

support::Result<std::string> transformTypeScript(const std::string& path, std::string_view source) {
  Cache& cache = TheCache();
  {
    std::shared_lock lock(cache.mu);
    // The code is copied into the result while the shared lock is still held, so a later overwrite
    // of the entry cannot affect it.
    if (auto it = cache.code.find(path); it != cache.code.end() && it->second.source == source) return it->second.code;
  }
  if (const auto* pre = Pretranspiled(path, source)) {
    std::unique_lock lock(cache.mu);
    // Storing the table hit spares the next request for the same text the digest computation.
    cache.code[path] = Transpiled{std::string(source), pre->code};
    return pre->code;
  }
  // No lock is held from here until the result is stored, so slow transpiles do not block other
  // scripts. Two threads that miss on the same path may both do the work, and the later store
  // stays.
  cache.transpiles.fetch_add(1);
  auto out = js::Transpiler::Default().Transpile(support::Context(), templating::vm::ModuleTranspileRequest(path, source));
  if (!out) return std::unexpected(out.error());
  // A transpile can return a result and still carry errors in the script. They are joined as "text
  // @ path line:column;" and nothing is cached, so the next request tries again.
  if (!out->errors.empty()) {
    std::string text;
    for (const js::Diagnostic& d : out->errors) {
      if (d.has_location) {
        text += support::Sprintf("%v @ %v %v:%v;", d.text, path, d.line, d.column);
      } else {
        text += support::Sprintf("%v @ %v;", d.text, path);
      }
    }
    return std::unexpected(support::Errorf("script compilation failed: %s", text));
  }
  std::unique_lock lock(cache.mu);
  cache.code[path] = Transpiled{std::string(source), out->code};
  return std::move(out->code);
}

support::Result<std::string> templateSourceLoader(const std::string& path) {
  auto bytes = types::Templates()->ReadFile(path);
  if (!bytes) return std::unexpected(support::Errorf("unable to read template path %s: %w", path, bytes.error()));
  auto code = transformTypeScript(path, *bytes);
  if (!code) return std::unexpected(support::Errorf("unable to convert TypeScript to JavaScript: %w", code.error()));
  return code;
}

support::Error RegisterTranspiledModules(std::string_view encoded) {
  // Parsing comes before the lock, so bad input leaves the list as it was and costs other threads
  // no waiting.
  auto table = templating::vm::TranspileTable::Parse(encoded);
  if (!table) return table.error();
  Tables& tables = TheTables();
  std::unique_lock lock(tables.mu);
  tables.list.push_back(std::make_shared<const templating::vm::TranspileTable>(std::move(*table)));
  return {};
}

// The budget is read when a run starts, so a change applies to later runs and not to one already
// under way.
void SetScriptBudget(std::chrono::milliseconds budget) { BudgetMillis().store(budget.count()); }
std::chrono::milliseconds ScriptBudget() { return std::chrono::milliseconds(BudgetMillis().load()); }

void ClearTranspileCache() {
  Cache& cache = TheCache();
  std::unique_lock lock(cache.mu);
  // The tables stay, so a cleared script may be served from one of them again without a transpiler
  // run.
  cache.code.clear();
}

CacheStats GetCacheStats() {
  Cache& cache = TheCache();
  std::shared_lock lock(cache.mu);
  return {cache.code.size(), cache.transpiles.load()};
}

Executor::Executor(types::Target target, std::string file) : target_(std::move(target)), file_(std::move(file)) {}

std::string Executor::Path() const { return "templates/" + target_.Template + "/" + file_; }

support::Result<std::unique_ptr<Executor>> New(const types::Target& target, std::string file) {
  std::unique_ptr<Executor> ex(new Executor(target, std::move(file)));
  js::RuntimeOptions options;
  options.console = Console;
  options.loader = LoadModule;
  ex->vm_ = std::make_unique<js::Runtime>(std::move(options));
  std::string path = ex->Path();
  auto source = templateSourceLoader(path);
  if (!source) return std::unexpected(source.error());
  // The script's top-level code runs here and defines the globals that Run looks up later. It gets
  // a budget on a fresh context, since New takes none from its caller.
  auto [budgeted, cancel] = support::WithTimeout(support::Context(), ScriptBudget());
  auto ran = ex->vm_->Run(budgeted, path, *source);
  cancel();
  if (!ran) return std::unexpected(ran.error());
  return ex;
}

support::Error Executor::AddJSFuncs(const std::map<std::string, NativeFunction>& funcs) {
  std::lock_guard lock(mutex_);
  for (const auto& [name, fn] : funcs) {
    // Stops at the first failure; functions set before it, in name order, remain in the runtime.
    if (support::Error err = vm_->SetGlobalFunction(name, fn)) {
      return support::Errorf("failed to set js function %s: %w", name, err);
    }
  }
  return {};
}

support::Result<HostValue> Executor::Run(const support::Context& ctx, std::string_view name,
                                         std::span<const HostValue> args) {
  std::lock_guard lock(mutex_);
  auto fn = vm_->GetGlobal(name);
  if (!fn || fn->kind() != HostValue::Kind::Function) {
    return std::unexpected(support::Errorf("failed to find %s function %s %s", name, target_.Template, file_));
  }
  std::chrono::milliseconds budget = ScriptBudget();
  auto [budgeted, cancel] = support::WithTimeout(ctx, budget);
  auto result = vm_->Call(budgeted, *fn->AsFunction(), args);
  // The budget is blamed only when the call failed, its own deadline context is done and the
  // caller's is not; a cancelled caller gets the plain error. This must be worked out before
  // cancel(), which ends the budgeted context as well.
  bool budgetSpent = !result && budgeted.Done() && !ctx.Done();
  cancel();
  if (budgetSpent) {
    return std::unexpected(support::Errorf("script %s of %s/%s did not finish within %v: %w", name, target_.Template,
                                           file_, support::Sprintf("%dms", budget.count()), result.error()));
  }
  return result;
}

// Calls the function through a small script so that changes it makes to its arguments can be read
// back: if it pushes 2 onto an argument [1], the returned list holds [1, 2]. An undefined result
// comes back as null.
support::Result<std::pair<HostValue, std::vector<HostValue>>> Executor::RunKeepingArguments(
    const support::Context& ctx, std::string_view name, std::vector<HostValue> args) {
  std::lock_guard lock(mutex_);
  auto fn = vm_->GetGlobal(name);
  if (!fn || fn->kind() != HostValue::Kind::Function) {
    return std::unexpected(support::Errorf("failed to find %s function %s %s", name, target_.Template, file_));
  }
  static constexpr std::string_view kSlot = "__vantorelCallArguments";
  if (support::Error err = vm_->SetGlobal(kSlot, HostValue(support::js::List(std::move(args))))) {
    return std::unexpected(err);
  }
  // Both slots are globals with fixed names, so the mutex has to stay held until the script has
  // read them; otherwise two calls could take each other's arguments.
  if (support::Error err = vm_->SetGlobal("__vantorelCallee", *fn)) return std::unexpected(err);
  std::chrono::milliseconds budget = ScriptBudget();
  auto [budgeted, cancel] = support::WithTimeout(ctx, budget);
  auto result = vm_->Run(budgeted, Path() + ":" + std::string(name),
                         "(function () { var a = globalThis.__vantorelCallArguments;\n"
                         "  var r = globalThis.__vantorelCallee.apply(undefined, a);\n"
                         "  delete globalThis.__vantorelCallArguments; delete globalThis.__vantorelCallee;\n"
                         "  return [r === undefined ? null : r, a]; })()");
  bool budgetSpent = !result && budgeted.Done() && !ctx.Done();
  cancel();
  if (budgetSpent) {
    return std::unexpected(support::Errorf("script %s of %s/%s did not finish within %v: %w", name, target_.Template,
                                           file_, support::Sprintf("%dms", budget.count()), result.error()));
  }
  if (!result) return std::unexpected(result.error());
  const support::js::List* pair = result->AsList();
  // The shape is verified before indexing, since the lines below rely on two elements with a list
  // in second place.
  if (!pair || pair->size() != 2 || !(*pair)[1].AsList()) return std::unexpected(support::New("unexpected call result"));
  return std::make_pair((*pair)[0], *(*pair)[1].AsList());
}

support::Result<HostValue> Executor::ToValue(const HostValue& value) {
  std::lock_guard lock(mutex_);
  return vm_->RoundTrip(value);
}

}  // namespace generator::executor
