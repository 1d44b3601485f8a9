// The transpiler service: the embedded TypeScript compiler on runtimes of its own, a
// content-addressed cache in front of it, and the bundler built on its output.
#include "support/js/transpiler.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "support/hash/sha256.h"
#include "support/js/js.h"
#include "support/js/sourcemap.h"
#include "support/text/base64.h"

extern "C" {
// support/js/typescript.cmake: the package's lib/typescript.js and LICENSE.txt, gzip-compressed.
extern const char vantorel_typescript_js_gz[];
// The address of an end symbol is one past the last byte, so a blob's size is the difference of
// the two pointers.
extern const char vantorel_typescript_js_gz_end[];
extern const char vantorel_typescript_license_gz[];
extern const char vantorel_typescript_license_gz_end[];
}

namespace support::js {

namespace {

// Decompresses a whole blob in one go. Every failure gives an empty string, which is how Load
// notices a broken compiler blob.
std::string Inflate(const char* begin, const char* end) {
  z_stream z{};
  // 16 + 15: a gzip stream with the largest window.
  if (inflateInit2(&z, 16 + 15) != Z_OK) return {};
  std::string out;
  // Six times the packed size is a first guess that spares most regrowth; the loop doubles the
  // buffer when the guess is too small.
  out.resize(static_cast<std::size_t>(end - begin) * 6);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(begin));
  z.avail_in = static_cast<uInt>(end - begin);
  int rc = Z_OK;
  while (rc == Z_OK) {
    // inflate needs free output space to make progress. The output pointer is derived again from
    // total_out on each turn because resize may move the buffer.
    if (z.total_out == out.size()) out.resize(out.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
  }
  // Z_STREAM_END alone proves that the stream was complete and its checksum matched, so partial
  // output is dropped.
  out.resize(rc == Z_STREAM_END ? z.total_out : 0);
  inflateEnd(&z);
  return out;
}

// Runs beside the compiler in each of the service's runtimes: the calls the service makes,
// with results as plain lists so that crossing into the host stays cheap.
constexpr std::string_view kHelper = R"js(
(function (g) {
  const ts = g.ts;
  // Diagnostics: [category, text] or [category, text, file, line from 1, column from 0].
  function diagnostic(d) {
    const text = ts.flattenDiagnosticMessageText(d.messageText, "\n");
    if (d.file && d.start !== undefined) {
      const at = d.file.getLineAndCharacterOfPosition(d.start);
      return [d.category, text, d.file.fileName, at.line + 1, at.character];
    }
    return [d.category, text];
  }
  g.__vantorelTranspile = function (name, source, es2020, commonjs, map) {
    const compilerOptions = {
      target: es2020 ? ts.ScriptTarget.ES2020 : ts.ScriptTarget.ES2015,
      module: commonjs ? ts.ModuleKind.CommonJS : ts.ModuleKind.ESNext,
    };
    if (map === 1) compilerOptions.sourceMap = true;
    if (map === 2) compilerOptions.inlineSourceMap = true;
    const out = ts.transpileModule(source, { compilerOptions, fileName: name, reportDiagnostics: true });
    let code = out.outputText;
    // A separate map is handed back, not linked from the code.
    if (map === 1) code = code.replace(/(\r?\n)?\/\/# sourceMappingURL=[^\n]*\s*$/, "$1");
    const diagnostics = (out.diagnostics || [])
      .filter((d) => d.category === ts.DiagnosticCategory.Error || d.category === ts.DiagnosticCategory.Warning)
      .map(diagnostic);
    return [code, out.sourceMapText || "", diagnostics];
  };
  // The imports of a file: [specifier, line from 1, column from 0] each.
  g.__vantorelImports = function (name, source) {
    const file = ts.createSourceFile(name, source, ts.ScriptTarget.Latest, false);
    return ts.preProcessFile(source, true, true).importedFiles.map((f) => {
      const at = file.getLineAndCharacterOfPosition(f.pos);
      return [f.fileName, at.line + 1, at.character];
    });
  };
  g.__vantorelVersion = ts.version;
})(globalThis);
)js";

// The key is kept here as well as in the index, so that eviction, which starts from the list, can
// find the index entry. The size is recorded once, so the amount subtracted later equals the
// amount added.
struct CacheEntry {
  std::string key;
  TranspileResult result;
  std::size_t bytes = 0;
};

// An estimate of the memory held: string lengths, not capacities, plus the fixed size of each
// struct.
std::size_t SizeOf(const TranspileResult& r) {
  std::size_t n = r.code.size() + r.source_map.size() + sizeof(TranspileResult);
  for (const auto* list : {&r.errors, &r.warnings}) {
    for (const auto& d : *list) n += d.text.size() + d.file.size() + sizeof(Diagnostic);
  }
  return n;
}

// Picks one severity out of the helper's mixed list, so Transpile calls it twice on the same
// value. Category 1 is the compiler's error; the helper has already dropped everything but errors
// and warnings. A value that is no list gives no diagnostics.
std::vector<Diagnostic> DiagnosticsOf(const HostValue& list, bool errors) {
  std::vector<Diagnostic> out;
  if (!list.AsList()) return out;
  for (const auto& d : *list.AsList()) {
    const List* f = d.AsList();
    if (!f || f->size() < 2) continue;
    bool is_error = (*f)[0].AsInt() == 1;
    if (is_error != errors) continue;
    Diagnostic diag;
    diag.text = (*f)[1].AsString();
    // Five items mean a location is present; the two-item form leaves line and column at 0 and
    // has_location false.
    if (f->size() >= 5) {
      diag.file = (*f)[2].AsString();
      diag.line = static_cast<int>((*f)[3].AsInt());
      diag.column = static_cast<int>((*f)[4].AsInt());
      diag.has_location = true;
    }
    out.push_back(std::move(diag));
  }
  return out;
}

}  // namespace

const std::string& TypeScriptSource() {
  // Decompressed on the first call and never freed, so the reference stays valid for detached
  // loader threads even while the process exits.
  static const std::string* source = new std::string(Inflate(vantorel_typescript_js_gz, vantorel_typescript_js_gz_end));
  return *source;
}

const std::string& Transpiler::CompilerDigest() {
  static const std::string* digest = [] {
    // Hashes the compressed bytes as they lie in the binary, so nothing is decompressed for it.
    auto hex = hash::Sha256Hex(std::string_view(vantorel_typescript_js_gz,
                                                 static_cast<std::size_t>(vantorel_typescript_js_gz_end - vantorel_typescript_js_gz)));
    return new std::string(hex ? *hex : std::string());
  }();
  return *digest;
}

// Decompresses anew on each call, unlike the compiler source, which is kept.
std::string Transpiler::License() { return Inflate(vantorel_typescript_license_gz, vantorel_typescript_license_gz_end); }

// ---------------------------------------------------------------------------------------------

struct Transpiler::State {
  // The count is guarded by the state's `mu`; the runtime is called without that lock, and several
  // requests may hold the same worker at once.
  struct Worker {
    std::unique_ptr<Runtime> rt;
    int inflight = 0;
  };

  // Guards the workers, their inflight counts and the fields down to `runtimes`. It is never held
  // together with cache_mu, so there is no lock order to keep and a cache hit does not wait for
  // worker bookkeeping.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::shared_ptr<Worker>> workers;  // loaded, ready to serve
  int loading = 0;                               // workers being started
  // Once set it is never cleared and stops further starts. Workers already loaded go on serving;
  // without one, Acquire returns this error at once.
  Error load_error;                              // the first failed start, kept
  std::string version;
  std::size_t runtimes = 0;

  // The cache: entries by key, the oldest first in `order`.
  mutable std::mutex cache_mu;
  std::list<CacheEntry> order;
  // List iterators survive splices and the removal of other entries, which is what lets the index
  // hold them.
  std::unordered_map<std::string, std::list<CacheEntry>::iterator> index;
  std::size_t cache_bytes = 0;
  std::size_t cache_limit = std::size_t{64} << 20;
  std::size_t compiles = 0;
  std::size_t hits = 0;

  // The compiler, parsed once for every runtime.
  std::once_flag compiled_once;
  // Written only inside call_once and read after it, so the loader threads need no lock for it.
  Result<CompiledScript> compiled = std::unexpected(New("not compiled"));

  // Starts one more worker on a thread of its own. Called with `mu` held.
  void StartWorker() {
    // Counted before the thread exists, under the caller's lock, so the next caller sees a start
    // under way and does not begin another.
    ++loading;
    std::thread([this] {
      Result<std::shared_ptr<Worker>> worker = std::unexpected(New("transpiler: the compiler failed to load"));
      try {
        // An exception that left the thread function would end the process, so it becomes an
        // ordinary load error.
        worker = Load();
      } catch (const std::exception& e) {
        worker = std::unexpected(Errorf("transpiler: load the compiler: %s", e.what()));
      }
      // Taken only after Load has returned: Load locks `mu` itself to set the version, and holding
      // it here throughout would deadlock and block Acquire.
      std::lock_guard lock(mu);
      --loading;
      if (worker) {
        workers.push_back(std::move(*worker));
        ++runtimes;
      } else if (!load_error) {
        load_error = worker.error();
      }
      // Failures wake the waiters too, so that they find load_error instead of sleeping on.
      cv.notify_all();
    }).detach();
  }

  // Builds a worker in a fixed order: the compiler script first, as it defines the global `ts`
  // that the helper reads, then the helper, then a warm-up call. The worker is published by
  // StartWorker only when all of it succeeded. Must be called without `mu`.
  Result<std::shared_ptr<Worker>> Load() {
    std::call_once(compiled_once, [this] {
      const std::string& source = TypeScriptSource();
      if (source.empty()) {
        compiled = std::unexpected(New("transpiler: the embedded compiler cannot be decompressed"));
        return;
      }
      compiled = CompiledScript::Compile("typescript.js", source, RunOptions{.strict = false});
    });
    if (!compiled) return std::unexpected(Errorf("transpiler: load the compiler: %w", compiled.error()));
    auto worker = std::make_shared<Worker>();
    worker->rt = std::make_unique<Runtime>();
    if (auto r = worker->rt->RunCompiled(Background(), *compiled); !r) {
      return std::unexpected(Errorf("transpiler: load the compiler: %w", r.error()));
    }
    if (auto r = worker->rt->Run(Background(), "transpiler.js", kHelper); !r) {
      return std::unexpected(Errorf("transpiler: set up the compiler: %w", r.error()));
    }
    // The compiler's first call costs as much as loading it: made here, not by a request.
    HostValue args[] = {"warm.ts", "export const a: number = [1].map((x) => x?.toString()).length;", false, false, 1};
    // Calls the runtime directly, so the warm-up touches neither the cache nor the compile count.
    // Its output is ignored, but a failure rejects the worker.
    if (auto r = worker->rt->CallGlobal(Background(), "__vantorelTranspile", args); !r) {
      return std::unexpected(Errorf("transpiler: set up the compiler: %w", r.error()));
    }
    // Set before the worker is published, so whoever acquires a worker can read the version. A
    // failed read is tolerated and leaves the text as it was.
    if (auto v = worker->rt->GetGlobal("__vantorelVersion"); v) {
      std::lock_guard lock(mu);
      version = v->AsString();
    }
    return worker;
  }

  // A worker for one request: an idle one, else the least busy (a second one is started when
  // all are busy), waiting for the first to load.
  Result<std::shared_ptr<Worker>> Acquire(const Context& ctx) {
    std::unique_lock lock(mu);
    while (true) {
      // Covers the first request when nobody called Warm. After a failed start the stored error is
      // returned rather than loading again.
      if (workers.empty() && loading == 0) {
        if (load_error) return std::unexpected(load_error);
        StartWorker();
      }
      std::shared_ptr<Worker> best;
      for (const auto& w : workers) {
        // The strict comparison keeps the earlier worker on a tie, so the second one is chosen
        // only while the first has more requests.
        if (!best || w->inflight < best->inflight) best = w;
      }
      if (best) {
        // Workers being loaded count towards the limit of two. With one busy worker and none
        // loading, 1 + 0 < 2 starts a second; the next request sees 1 + 1 and starts none. This
        // request does not wait for the new worker but joins the busy one.
        if (best->inflight > 0 && workers.size() + static_cast<std::size_t>(loading) < 2 && !load_error) StartWorker();
        ++best->inflight;
        return best;
      }
      // Checked only when no worker exists; otherwise the context is passed on to the call into
      // the runtime.
      if (ctx.Done()) return std::unexpected(Errorf("transpiler: %w", ctx.Cause()));
      // An ending context does not notify `cv`, so the wait is cut into 20 ms slices to notice it.
      cv.wait_for(lock, std::chrono::milliseconds(20));
    }
  }

  // Undoes the increment made by Acquire. Nobody needs waking, since Acquire waits for a first
  // worker to load and never for an idle one.
  void Release(const std::shared_ptr<Worker>& w) {
    std::lock_guard lock(mu);
    --w->inflight;
  }

  Result<HostValue> Call(const Context& ctx, std::string_view fn, std::span<const HostValue> args) {
    auto worker = Acquire(ctx);
    if (!worker) return std::unexpected(worker.error());
    // Runs without `mu`, so other requests can pick workers meanwhile. The error path goes through
    // Release as well, otherwise the worker would look busy for good.
    auto r = (*worker)->rt->CallGlobal(ctx, fn, args);
    Release(*worker);
    return r;
  }

  // A hit moves its entry to the back of the list, so the front is the least recently used entry
  // rather than the first stored. The splice leaves the iterator in the index valid. The result is
  // copied out under the lock, as the entry may be evicted right after.
  std::optional<TranspileResult> Lookup(const std::string& key) {
    std::lock_guard lock(cache_mu);
    auto it = index.find(key);
    if (it == index.end()) return std::nullopt;
    order.splice(order.end(), order, it->second);
    ++hits;
    return it->second->result;
  }

  void Store(std::string key, const TranspileResult& result) {
    std::lock_guard lock(cache_mu);
    // Two threads may miss on the same key and both compile. The second replaces the first one's
    // entry, so its bytes are not counted twice.
    if (auto it = index.find(key); it != index.end()) {
      cache_bytes -= it->second->bytes;
      order.erase(it->second);
      index.erase(it);
    }
    std::size_t bytes = SizeOf(result) + key.size();
    // An entry larger than the whole bound would push out everything else and then itself, so it
    // is not stored.
    if (bytes > cache_limit) return;
    // The key is copied here before the next statement moves from it.
    order.push_back(CacheEntry{key, result, bytes});
    index.emplace(std::move(key), std::prev(order.end()));
    cache_bytes += bytes;
    Evict();
  }

  // Called with cache_mu held. With a limit of 100 and entries of 60, 30 and 40 bytes, oldest
  // first, the total of 130 drops to 70 once the first is gone, and the loop stops.
  void Evict() {
    while (cache_bytes > cache_limit && !order.empty()) {
      cache_bytes -= order.front().bytes;
      // The index goes first, because the key it is looked up by lives in the entry that pop_front
      // destroys.
      index.erase(order.front().key);
      order.pop_front();
    }
  }
};

Transpiler::Transpiler() : state_(std::make_unique<State>()) {}
Transpiler::~Transpiler() = default;

Transpiler& Transpiler::Default() {
  static Transpiler* t = new Transpiler();  // lives as long as the process
  return *t;
}

void Transpiler::Warm() {
  std::lock_guard lock(state_->mu);
  // Returns without waiting for the load. Does nothing once a worker exists, is loading or has
  // failed to load.
  if (state_->workers.empty() && state_->loading == 0 && !state_->load_error) state_->StartWorker();
}

std::string Transpiler::Version() {
  State& s = *Default().state_;
  // Acquiring is just a way to wait until a compiler is loaded. If that fails, the version is
  // still empty and is returned so. The lock comes afterwards because Acquire and Release take
  // `mu` themselves.
  if (auto w = s.Acquire(Background()); w) s.Release(*w);
  std::lock_guard lock(s.mu);
  return s.version;
}

Transpiler::Stats Transpiler::GetStats() const {
  Stats out;
  {
    // The two locks are taken one after the other, so the cache figures and the runtime count may
    // stem from slightly different moments.
    std::lock_guard lock(state_->cache_mu);
    out.compiles = state_->compiles;
    out.hits = state_->hits;
    out.cache_bytes = state_->cache_bytes;
  }
  std::lock_guard lock(state_->mu);
  out.runtimes = state_->runtimes;
  return out;
}

void Transpiler::SetCacheLimit(std::size_t bytes) {
  std::lock_guard lock(state_->cache_mu);
  state_->cache_limit = bytes;
  state_->Evict();
}

Result<TranspileResult> Transpiler::Transpile(const Context& ctx, const TranspileRequest& request) {
  std::string key;
  if (request.use_cache) {
    // Content-addressed: the digest of every field that changes the output, each one framed by
    // its length so that no two requests share a text.
    std::string material;
    for (std::string_view part : {std::string_view(request.name), std::string_view(request.source)}) {
      // Name "a" with source "bc" gives "1:a2:bc", while "ab" with "c" gives "2:ab1:c"; without
      // the lengths both would read "abc".
      material += std::to_string(part.size());
      material += ':';
      material += part;
    }
    // Each setting takes exactly one character, which holds while the enums have at most ten
    // values; a request with default settings ends in "000". A new request field that changes the
    // output must be added to the material.
    material += static_cast<char>('0' + static_cast<int>(request.target));
    material += static_cast<char>('0' + static_cast<int>(request.module));
    material += static_cast<char>('0' + static_cast<int>(request.map));
    auto digest = hash::Sha256Hex(material);
    if (!digest) return std::unexpected(digest.error());
    key = std::move(*digest);
    if (auto hit = state_->Lookup(key)) return std::move(*hit);
  }
  // The order must match the helper's parameters. The map mode crosses as its number, where the
  // helper takes 1 for a separate and 2 for an inline map, so reordering the enum would change the
  // meaning.
  HostValue args[] = {request.name, request.source, request.target == TranspileTarget::ES2020,
                      request.module == ModuleFormat::CommonJS, static_cast<int>(request.map)};
  auto r = state_->Call(ctx, "__vantorelTranspile", args);
  if (!r) return std::unexpected(Errorf("transpiler: %w", r.error()));
  const List* parts = r->AsList();
  if (!parts || parts->size() != 3) return std::unexpected(New("transpiler: the compiler gave no result"));
  TranspileResult out;
  out.errors = DiagnosticsOf((*parts)[2], true);
  out.warnings = DiagnosticsOf((*parts)[2], false);
  // The compiler emits code even for a source with syntax errors; it is left out so that no caller
  // runs it.
  if (out.errors.empty()) {
    out.code = (*parts)[0].AsString();
    out.source_map = (*parts)[1].AsString();
  }
  {
    std::lock_guard lock(state_->cache_mu);
    ++state_->compiles;
  }
  // Failures of the service have returned above, so a passing trouble such as an ended context is
  // never cached.
  if (request.use_cache) state_->Store(std::move(key), out);
  return out;
}

namespace {

// Counts line breaks, so a last line without one is not included.
std::size_t CountLines(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// A text as a JavaScript string literal.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// Transpiles the file, then walks its imports breadth first through the resolver, and assembles
// the script only if nothing failed. Unresolved imports and errors of modules are gathered so that
// one call reports them all; a failure of the service ends it at once.
Result<TranspileResult> Transpiler::Bundle(const Context& ctx, const BundleRequest& request) {
  auto main = Transpile(ctx, {.name = request.name, .source = request.source, .target = TranspileTarget::ES2020,
                              .module = ModuleFormat::CommonJS, .map = SourceMapMode::Separate});
  if (!main) return std::unexpected(main.error());
  TranspileResult out;
  out.errors = main->errors;
  out.warnings = main->warnings;
  if (!out.errors.empty()) return out;

  // The imports a file's code still makes once transpiled (imports used only as types are gone),
  // each with its position in the file where the file names it.
  struct Import {
    std::string specifier;
    std::string file;
    int line = 0, column = 0;
    bool located = false;
  };
  // Scans twice: the code tells which imports survived, the source tells where they were written.
  // The first match by specifier gives the position; an import found only in the code stays
  // unlocated.
  auto imports_of = [&](const std::string& name, const std::string& source, const std::string& code)
      -> Result<std::vector<Import>> {
    HostValue in_source[] = {name, source};
    auto written = state_->Call(ctx, "__vantorelImports", in_source);
    if (!written) return std::unexpected(Errorf("transpiler: %w", written.error()));
    HostValue in_code[] = {name, code};
    auto kept = state_->Call(ctx, "__vantorelImports", in_code);
    if (!kept) return std::unexpected(Errorf("transpiler: %w", kept.error()));
    std::vector<Import> list;
    for (const auto& k : kept->AsList() ? *kept->AsList() : List{}) {
      const List* kf = k.AsList();
      if (!kf || kf->empty()) continue;
      Import imp{(*kf)[0].AsString(), name};
      for (const auto& w : written->AsList() ? *written->AsList() : List{}) {
        const List* wf = w.AsList();
        if (wf && wf->size() == 3 && (*wf)[0].AsString() == imp.specifier) {
          imp.line = static_cast<int>((*wf)[1].AsInt());
          imp.column = static_cast<int>((*wf)[2].AsInt());
          imp.located = true;
          break;
        }
      }
      list.push_back(std::move(imp));
    }
    return list;
  };

  std::vector<std::pair<std::string, std::string>> modules;  // specifier, JavaScript
  auto pending = imports_of(request.name, request.source, main->code);
  if (!pending) return std::unexpected(pending.error());
  std::vector<Import> queue = std::move(*pending);
  std::vector<std::string> done;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    // A copy, since the insert below may reallocate the queue while the import is still in use.
    const Import imp = queue[i];
    // Ends import cycles: with a importing b and b importing a, the second a is skipped. Marking
    // comes before resolving, so a missing module named twice is reported once.
    if (std::find(done.begin(), done.end(), imp.specifier) != done.end()) continue;
    done.push_back(imp.specifier);
    std::optional<std::string> text = request.resolver ? request.resolver(imp.specifier) : std::nullopt;
    if (!text) {
      out.errors.push_back(Diagnostic{.text = "could not resolve \"" + imp.specifier + "\"",
                                      .file = imp.located ? imp.file : std::string(),
                                      .line = imp.line,
                                      .column = imp.column,
                                      .has_location = imp.located});
      continue;
    }
    // No map is requested, as the bundle's map covers the main file alone.
    auto dep = Transpile(ctx, {.name = imp.specifier, .source = *text, .target = TranspileTarget::ES2020,
                               .module = ModuleFormat::CommonJS});
    if (!dep) return std::unexpected(dep.error());
    if (!dep->errors.empty()) {
      out.errors.insert(out.errors.end(), dep->errors.begin(), dep->errors.end());
      continue;
    }
    // An answered module's own imports are answered the same way.
    auto nested = imports_of(imp.specifier, *text, dep->code);
    if (!nested) return std::unexpected(nested.error());
    queue.insert(queue.end(), nested->begin(), nested->end());
    // The order of discovery is good enough: the modules are only registered at first and run when
    // required.
    modules.emplace_back(imp.specifier, std::move(dep->code));
  }
  if (!out.errors.empty()) return out;

  // The prologue: the answered modules, each a function run once on first `require`.
  std::string code = "(() => {\nconst __modules = {}, __loaded = {};\n";
  // The module is entered in __loaded before its body runs, so a cyclic require gets the exports
  // filled so far instead of recursing without end.
  code +=
      "const __require = (name) => {\n"
      "  if (Object.prototype.hasOwnProperty.call(__loaded, name)) return __loaded[name].exports;\n"
      "  if (!Object.prototype.hasOwnProperty.call(__modules, name)) throw new Error(\"could not resolve \" + JSON.stringify(name));\n"
      "  const module = __loaded[name] = { exports: {} };\n"
      "  __modules[name].call(module.exports, module.exports, __require, module);\n"
      "  return module.exports;\n"
      "};\n";
  for (const auto& [spec, js] : modules) {
    code += "__modules[" + Quote(spec) + "] = function (exports, require, module) {\n";
    code += js;
    // Without the line break, a trailing // comment in the module would swallow the closing brace.
    if (!js.empty() && js.back() != '\n') code += '\n';
    code += "};\n";
  }
  code += "const __main = { exports: {} };\n((exports, require, module) => {\n";
  // Must be taken after the last prologue text and before the file's code. The prologue ends in a
  // line break, so the file starts at column 0 and just its lines move.
  std::size_t shift = CountLines(code);
  code += main->code;
  if (!main->code.empty() && main->code.back() != '\n') code += '\n';
  code += "})(__main.exports, __require, __main);\n})();\n";

  // The map still points into the file: its generated lines move down by the prologue's.
  if (!main->source_map.empty()) {
    std::string map = main->source_map;
    auto at = map.find("\"mappings\":\"");
    // In a map each ';' ends one generated line, so a shift of 3 turns "AAAA" into ";;;AAAA". The
    // 12 is the length of the searched text, which puts the insertion right behind the opening
    // quote.
    if (at != std::string::npos) map.insert(at + 12, std::string(shift, ';'));
    code += "//# sourceMappingURL=data:application/json;base64," + text::EncodeBase64(map) + "\n";
  }
  out.code = std::move(code);
  return out;
}

}  // namespace support::js
