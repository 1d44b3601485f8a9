/*
 * Runs scripts for the template engine on one embedded runtime per machine. Run hands text to
 * Compile, which looks in the machine's own cache, then through CachedTransform in the
 * process-wide lookup and tables, and last asks the transpiler service; CompileOnce then turns the
 * code into a script shared by all machines. Source maps found on the way are given to the runtime
 * and also kept by name, so that RemapLineNumbers can rewrite positions in the text of a thrown
 * exception. State shared by the process sits behind its own locks, apart from the lock of each
 * machine's cache.
 */
#include "templating/internal/vm/vm.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "support/embed.h"
#include "support/format.h"
#include "templating/internal/vm/transpile_settings.h"

namespace templating::vm {
namespace js = support::js;

std::span<const support::EmbeddedFile> UnderscoreFiles();

namespace {

// Guards g_table and g_tables: shared while a lookup reads them, exclusive while one is installed
// or added.
std::shared_mutex g_table_mu;
TranspileLookup g_table;
// The registered tables; never removed, so lookups hold the lock only while reading the list.
std::vector<std::shared_ptr<const TranspileTable>> g_tables;
// Atomic because they are raised under a shared lock, under the lock of one machine's cache, or
// under no lock at all.
std::atomic<std::size_t> g_table_hits{0}, g_cache_hits{0}, g_service_calls{0};

// Compiled code by (name, code), shared by every machine of the process.
struct CompiledCache {
  std::mutex mu;
  std::map<std::pair<std::string, std::string>, js::CompiledScript> entries;
};
CompiledCache& Compiled() {
  static CompiledCache c;
  return c;
}

// The lock is not held while compiling, so two threads may compile the same text at once; emplace
// then keeps the first entry and the later thread returns its own equal result. Failures are not
// stored here.
support::Result<js::CompiledScript> CompileOnce(std::string_view name, std::string_view code, bool strict = true) {
  auto& cache = Compiled();
  // Strict and sloppy compilations of one text differ; the key's name tells them apart.
  std::pair<std::string, std::string> key{(strict ? "s:" : "l:") + std::string(name), std::string(code)};
  {
    std::lock_guard lock(cache.mu);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
  }
  auto compiled = js::CompiledScript::Compile(name, code, {.strict = strict});
  if (!compiled) return compiled;
  std::lock_guard lock(cache.mu);
  cache.entries.emplace(std::move(key), *compiled);
  return compiled;
}

// A script's uncaught exception as `Run` reports it: the rewritten text, matching ErrRuntime, with
// the engine's error (and any host error the exception carries) kept as the cause.
struct RunFailure {
  std::string message;
  std::string Message() const { return message; }
  bool Is(const support::Error& target) const { return target.SameAs(ErrRuntime); }
};

const js::ScriptException* ScriptExceptionOf(const support::Error& err) { return support::As<js::ScriptException>(err); }

// The level is ignored. The line is built first and written with one call, so that output of
// several machines does not mix within a line; the arguments 1 and "a" give "1 a".
void ConsoleToStderr(js::ConsoleLevel, const std::vector<js::HostValue>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += args[i].ToString();
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Accepts ASCII digits only: "12" passes, while "" and "-1" do not.
bool Decimal(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

Option WithStartingLineNumber(int n) {
  return [n](Options& o) { o.startingLineNumber = n; };
}

}  // namespace templating::vm

// The engine's own scripts (templator/fixed_scripts.h), transpiled by the build
// (cmake/transpile.cmake).
extern "C" const char vantorel_engine_transpiled[];
extern "C" const char vantorel_engine_transpiled_end[];

namespace templating::vm {
namespace {
// Called for every new machine, but the table must be added only once, or each machine would
// lengthen the list that lookups search.
void RegisterEngineScripts() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The length is the distance between the two linked symbols, so the data needs no terminator
    // and may hold zero bytes.
    std::string_view table(vantorel_engine_transpiled,
                           static_cast<std::size_t>(vantorel_engine_transpiled_end - vantorel_engine_transpiled));
    // A damaged table only costs speed: the scripts then go to the service.
    if (auto err = RegisterTranspiledScripts(table)) std::fprintf(stderr, "warning: %s\n", err.Message().c_str());
  });
}
}  // namespace

// The exclusive lock waits for lookups in progress, so a function is not replaced while it runs. A
// lookup must not call this itself, as its caller already holds the lock shared.
void SetTranspileTable(TranspileLookup table) {
  std::unique_lock lock(g_table_mu);
  g_table = std::move(table);
}

// Parsing happens before the lock is taken, so other threads keep looking up meanwhile, and a
// table that fails to parse leaves the list as it was.
support::Error RegisterTranspiledScripts(std::string_view encoded) {
  auto table = TranspileTable::Parse(encoded);
  if (!table) return table.error();
  auto shared = std::make_shared<const TranspileTable>(std::move(*table));
  std::unique_lock lock(g_table_mu);
  g_tables.push_back(std::move(shared));
  return {};
}

TranspileStats GetTranspileStats() { return {g_table_hits.load(), g_cache_hits.load(), g_service_calls.load()}; }

// The engine's scripts are registered first, so that they can be found by the first Run.
// Underscore is run before the machine is handed out; if it fails, the half-built machine is
// destroyed and only the error returns.
support::Result<std::unique_ptr<VM>> VM::New(RandSource rand) {
  RegisterEngineScripts();
  std::unique_ptr<VM> vm(new VM());
  js::RuntimeOptions opts;
  opts.console = ConsoleToStderr;  // the console module: lines on standard error
  if (rand) opts.random = std::move(rand);
  vm->runtime_ = std::make_unique<js::Runtime>(std::move(opts));
  auto files = UnderscoreFiles();
  if (files.empty()) return std::unexpected(support::New("failed to init underscore: library not embedded"));
  auto underscore = CompileOnce("", files[0].Data);
  if (!underscore) return std::unexpected(HandleJSError("failed to init underscore", underscore.error()));
  if (auto r = vm->runtime_->RunCompiled(support::Background(), *underscore); !r)
    return std::unexpected(HandleJSError("failed to init underscore", r.error()));
  return vm;
}

VM::~VM() = default;

support::Result<js::TranspileResult> VM::CachedTransform(const support::Context& ctx, std::string_view name,
                                                          std::string_view source) {
  {
    std::shared_lock lock(g_table_mu);
    const Transpiled* t = g_table ? g_table(name, source) : nullptr;
    if (!t && !g_tables.empty()) {
      // Hashed once for all tables, and only when the lookup had no answer. The first table
      // registered that knows the name and digest wins.
      const std::string digest = SourceDigest(source);
      for (const auto& table : g_tables)
        if ((t = table->FindDigest(name, digest))) break;
    }
    if (t) {
      ++g_table_hits;
      // The result is built while the lock is still held, since the entry belongs to whoever
      // supplied the lookup or table.
      return js::TranspileResult{t->code, t->source_map, t->errors, {}};
    }
  }
  // Reached after the shared lock is released, so a slow service call does not hold up
  // SetTranspileTable or a registration.
  ++g_service_calls;
  return js::Transpiler::Default().Transpile(ctx, ScriptTranspileRequest(name, source));
}

// Failures come in two kinds. When the transpiler call itself fails, for instance because the
// context ended, the error is returned and nothing is cached, so a later call tries again. Errors
// in the script are stored in the Program and come back from the cache on each later run.
support::Result<std::shared_ptr<const VM::Program>> VM::Compile(const support::Context& ctx, std::string_view name,
                                                                std::string_view source) {
  std::pair<std::string, std::string> key{std::string(name), std::string(source)};
  {
    std::shared_lock lock(transformCacheMutex_);
    if (auto it = transformCache_.find(key); it != transformCache_.end()) {
      ++g_cache_hits;
      return it->second;
    }
  }
  // Transpiled, compiled and its map parsed once per (name, source); a transpiler result with
  // errors is kept too, as it would fail again.
  auto tr = CachedTransform(ctx, name, source);
  if (!tr) return std::unexpected(support::Errorf("%w: %s", ErrCompilation, tr.error().Message()));
  auto program = std::make_shared<Program>();
  if (!tr->errors.empty()) {
    std::string text;
    for (const auto& e : tr->errors) {
      if (e.has_location) text += support::Sprintf("%v @ %v %v:%v;", e.text, name, e.line, e.column);
      else text += support::Sprintf("%v @ %v;", e.text, name);
    }
    program->error = support::Errorf("%w: %s", ErrCompilation, text);
  } else if (auto prog = CompileOnce(name, tr->code); !prog) {
    const auto* ex = ScriptExceptionOf(prog.error());
    program->error = support::Errorf("%w: %s", ErrCompilation, ex ? ex->text : prog.error().Message());
  } else {
    program->prog = *prog;
    if (!tr->source_map.empty()) {
      // A map without mappings is no error: a script holding only comments yields one, and it
      // simply runs without a map. Other parse failures make the whole program fail.
      auto map = js::SourceMap::Parse(tr->source_map);
      if (map) program->sourceMap = std::make_shared<const js::SourceMap>(std::move(*map));
      else if (map.error().Message().find("mappings are empty") == std::string::npos)
        program->error = support::Errorf("failed to compile source map for script: %w", map.error());
    }
  }
  // No lock was held while compiling, so another thread may have stored the same key first.
  // Emplace then keeps that entry, and both callers get the same Program; Run relies on this, as
  // it uses the Program's address as a key.
  std::unique_lock lock(transformCacheMutex_);
  auto [it, inserted] = transformCache_.emplace(std::move(key), std::move(program));
  return it->second;
}

support::Result<js::HostValue> VM::Run(const support::Context& ctx, std::string_view name, std::string_view source,
                                       std::span<const Option> options) {
  Options opts;
  for (const auto& o : options) o(opts);
  auto program = Compile(ctx, name, source);
  if (!program) return std::unexpected(program.error());
  const Program& p = **program;
  if (p.error) return std::unexpected(p.error);
  if (p.sourceMap) {
    // This map stays unshifted, because RemapLineNumbers adds the starting line itself; the
    // shifted one goes to the runtime only. Using the shifted map in both places would count the
    // offset twice.
    globalSourceMapCache_[std::string(name)] = p.sourceMap;
    std::shared_ptr<const js::SourceMap> forRuntime = p.sourceMap;
    if (opts.startingLineNumber > 1) {
      // The program's address can serve as key because transformCache_ never drops a Program, so
      // the address is not reused while the machine lives.
      auto& shifted = shiftedSourceMaps_[{&p, opts.startingLineNumber}];
      if (!shifted) shifted = std::make_shared<const js::SourceMap>(p.sourceMap->ShiftedLines(opts.startingLineNumber - 1));
      forRuntime = shifted;
    }
    auto& slot = runtimeSourceMaps_[std::string(name)];
    // Scripts that run again with the same map skip the call; another source or starting line
    // under the same name replaces the map.
    if (slot != forRuntime) {
      slot = forRuntime;
      runtime_->SetSourceMap(std::string(name), forRuntime);
    }
  }
  auto r = runtime_->RunCompiled(ctx, p.prog);
  if (r) return r;
  // Only exceptions thrown by the script get rewritten text and match ErrRuntime. Other failures,
  // such as a cancelled context, are wrapped below with their own cause.
  if (const auto* ex = ScriptExceptionOf(r.error())) {
    std::string text = RemapLineNumbers(name, ex->text, opts);
    return std::unexpected(support::Typed(
        RunFailure{support::Sprintf("failed to run script %s: %s", text, ErrRuntime.Message())}, r.error()));
  }
  return std::unexpected(support::Errorf("failed to run script: %w", r.error()));
}

// Finds positions such as " (t.ts:3:7(12)" in the text and rewrites line and column. Files without
// a map in this machine keep their text. With a starting line of 10 and a map that leads 3:7 back
// to 3:7, the result is " (t.ts:12:7:*(12)".
std::string VM::RemapLineNumbers(std::string_view name, const std::string& text, const Options& opts) {
  static const char* const kPosition = R"( \(*([^ ]+):([0-9]+):([0-9]+)\([0-9]+\))";
  auto out = ReplaceAllStringSubmatchFunc(kPosition, text, [&](const std::vector<std::string>& m) -> support::Result<std::string> {
    const std::string& file = m[1];
    auto it = globalSourceMapCache_.find(file);
    if (it == globalSourceMapCache_.end() || !Decimal(m[2]) || !Decimal(m[3])) return m[0];
    int line = std::stoi(m[2]), column = std::stoi(m[3]);
    std::string mark;
    if (auto at = it->second->OriginalOf(js::ToMap({.line = line, .column = column}))) {
      js::EnginePosition p = js::ToEngine(at->position);
      line = p.line;
      column = p.column;
      mark = ":*";
    }
    // The starting line belongs to the script of this run, so frames from other files are mapped
    // but not shifted.
    if (file == name && opts.startingLineNumber > 0) line += opts.startingLineNumber - 1;
    std::string old = ":" + m[2] + ":" + m[3];
    std::string replaced = m[0];
    // Replaces only the line and column part, so leading brackets, the file name and the number
    // after the column stay as they were.
    if (auto pos = replaced.find(old); pos != std::string::npos)
      replaced.replace(pos, old.size(), support::Sprintf(":%d:%d%s", line, column, mark));
    return replaced;
  });
  return out ? *out : text;
}

// Compiled as sloppy code, which has its own cache keys, so the same text run in strict mode
// elsewhere is a separate entry. Errors are returned as the runtime gave them, without rewritten
// positions.
support::Result<js::HostValue> VM::RunLibrary(const support::Context& ctx, std::string_view name,
                                              std::string_view source) {
  auto compiled = CompileOnce(name, source, false);
  if (!compiled) return std::unexpected(compiled.error());
  return runtime_->RunCompiled(ctx, *compiled);
}

support::Result<js::HostValue> VM::RunFunction(const support::Context& ctx, std::string_view name,
                                               std::span<const js::HostValue> args) {
  auto fn = runtime_->GetGlobal(name);
  // A missing name, a failed read and a global that is not a function all give the same error.
  if (!fn || !fn->AsFunction()) return std::unexpected(support::Errorf("%w: %s", ErrFunctionNotFound, name));
  return runtime_->Call(ctx, *fn->AsFunction(), args);
}

support::Result<js::HostValue> VM::Get(std::string_view name) { return runtime_->GetGlobal(name); }

support::Error VM::Set(std::string_view name, const js::HostValue& value) { return runtime_->SetGlobal(name, value); }

support::Result<std::string> ReplaceAllStringSubmatchFunc(
    std::string_view pattern, std::string_view text,
    const std::function<support::Result<std::string>(const std::vector<std::string>&)>& replacer) {
  RE2 re{re2::StringPiece(pattern.data(), pattern.size())};
  if (!re.ok()) return std::unexpected(support::Errorf("error parsing regexp: %s", re.error()));
  int groups = re.NumberOfCapturingGroups();
  // Slot 0 holds the whole match, and slots 1 and up hold the groups.
  std::vector<re2::StringPiece> m(static_cast<std::size_t>(groups) + 1);
  std::string out;
  // `pos` is where the next search starts and `copied` is the end of the input already written
  // out; they differ after an empty match.
  std::size_t pos = 0, copied = 0;
  re2::StringPiece input(text.data(), text.size());
  while (pos <= text.size()) {
    // The whole input is passed with an offset, not a cut-off rest, so that ^ and \b still see
    // what comes before `pos`.
    if (!re.Match(input, pos, text.size(), RE2::UNANCHORED, m.data(), static_cast<int>(m.size()))) break;
    std::size_t start = static_cast<std::size_t>(m[0].data() - text.data());
    std::size_t end = start + m[0].size();
    std::vector<std::string> parts;
    for (const auto& g : m) parts.emplace_back(g.data() ? std::string(g.data(), g.size()) : std::string());
    auto rep = replacer(parts);
    if (!rep) return std::unexpected(rep.error());
    out.append(text.substr(copied, start - copied));
    out += *rep;
    copied = end;
    // An empty match must move on by one byte or the loop would never end. The skipped byte is
    // still copied, since `copied` stays behind: "x*" replaced by "-" in "ab" gives "-a-b-".
    pos = end == start ? end + 1 : end;
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

// The check for RunFailure must come first: such an error carries the script exception as its
// cause, so the next test would match too and put the engine's raw text in place of the rewritten
// positions.
support::Error HandleJSError(std::string_view message, const support::Error& err) {
  // A failed run already says what failed; it is wrapped like any host error.
  if (support::As<RunFailure>(err)) return support::Errorf("%s: %w", message, err);
  if (const auto* ex = ScriptExceptionOf(err)) return support::New(std::string(message) + ": " + ex->text);
  return support::Errorf("%s: %w", message, err);
}

}  // namespace templating::vm
