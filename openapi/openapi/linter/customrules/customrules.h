// Custom lint rules written in TypeScript or JavaScript.
//
// The configuration's `custom_rules.paths` name rule files (paths or glob patterns). A `Loader`
// resolves them, turns each TypeScript file into one self-contained script (its import of
// "@vantorel-api/openapi-linter-types" answered with the package's base class `Rule`; any
// other import fails), runs every file once in a sandboxed runtime of its own (runtime.h) and
// wraps each rule object the file hands to `registerRule` as a `RuleRunner`:
//
//   customrules::Loader loader = customrules::NewLoader(nullptr);
//   auto rules = loader.LoadRules(cfg.CustomRules ? &*cfg.CustomRules : nullptr);
//   if (!rules) return rules.error();          // all or nothing: "transpiling rules: ..."
//
// A program that lints calls `customrules::Register()` once at start-up, before its first
// `NewLinter`; that is the one call it needs. It registers `LoadCustomRules` with the OpenAPI
// linter (so `NewLinter` with `custom_rules` loads the rules by itself) and the methods scripts
// use on the document's objects; it is idempotent and safe from any thread. (The package also
// registers itself when its loader is linked in, but a static library's initialiser may be left
// out of a program that names nothing of it: do not rely on that.)
//
//   int main() { customrules::Register(); ... auto l = linter::NewLinter(cfg); ... }
//
// What scripts see (openapi-linter-types.d.ts, shipped with the docs): the document's objects
// with their fields (first letter lower case) and `getRootNode()`, its ordered maps through
// `keys()` and `get(key)`, the document index as `docInfo.index` (bridge.h), YAML nodes with
// their fields, and findings placed on the nodes they are given.
//
// Transpiled files are kept on disk under `~/.vantorel/customrules/`, keyed by a digest of the
// file's path and text, the embedded compiler and the bundle settings, so that a lint of
// unchanged rule files never loads the TypeScript compiler. Entries are written atomically; a
// folder that cannot be written only costs the next run a transpile.
//
// Rule scripts are other people's code: they see only `registerRule`, `createValidationError`
// and `console`, the bridged objects handed to `run`, and the standard classes; every script
// entry (the file's top level, the metadata calls, `run`) is bounded by the time limit and each
// runtime by a heap cap.
//
// Thread-safety: a `Loader` is used by one thread; the rules it makes may run from any number
// of threads (rules of one file share a runtime and take turns).
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/linter/config.h"
#include "openapi/openapi/linter/linter.h"
#include "support/errors.h"

namespace support::js {
class SourceMap;
}  // namespace support::js

namespace openapi::openapi::linter::customrules {

// Where script messages go: one call per `console` call or loader warning, with the values'
// texts.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Error(const std::vector<std::string>& values) const = 0;
  virtual void Log(const std::vector<std::string>& values) const = 0;
  virtual void Warn(const std::vector<std::string>& values) const = 0;
};

// Writes "[custom-rule]", "[custom-rule][WARN]" or "[custom-rule][ERROR]", a blank and the
// values joined with blanks to standard error, one line per call.
std::shared_ptr<const Logger> DefaultLogger();

// The default time limit of one script entry.
inline constexpr std::chrono::nanoseconds kDefaultTimeout = std::chrono::seconds(30);
// The longest time limit a configuration may set: a rule that needs more is stuck.
inline constexpr std::chrono::nanoseconds kMaxTimeout = std::chrono::minutes(10);
// The default heap cap of the custom rules of one run: all their rule files together. Each file
// has a runtime of its own, with its share of the cap (`HeapShare`).
inline constexpr std::size_t kDefaultMaxHeapBytes = std::size_t{256} << 20;
// The least share of the cap a rule file's runtime gets, however many files there are.
inline constexpr std::size_t kMinHeapShareBytes = std::size_t{32} << 20;

// The heap cap of each of `files` runtimes that share `total`: an equal part, at least
// `kMinHeapShareBytes`.
constexpr std::size_t HeapShare(std::size_t total, std::size_t files) {
  const std::size_t share = files > 1 ? total / files : total;
  return share < kMinHeapShareBytes ? kMinHeapShareBytes : share;
}
// The default amount of console output one script entry may write.
inline constexpr std::size_t kDefaultMaxConsoleBytes = std::size_t{64} << 10;

// Custom-rule settings as the loader and the rules use them.
struct Config {
  std::vector<std::string> Paths{};
  std::chrono::nanoseconds Timeout{0};
  std::shared_ptr<const customrules::Logger> Logger{};  // not serialised
  // Zero means the default.
  std::size_t MaxHeapBytes = 0;
  std::size_t MaxConsoleBytes = 0;

  // 30 seconds when `c` is null or its timeout is zero or negative; never more than `kMaxTimeout`
  // (`Loader::LoadRules` refuses settings beyond it).
  static std::chrono::nanoseconds GetTimeout(const Config* c);
  // The default logger when `c` is null or has none.
  static std::shared_ptr<const customrules::Logger> GetLogger(const Config* c);
  std::size_t GetMaxHeapBytes() const { return MaxHeapBytes ? MaxHeapBytes : kDefaultMaxHeapBytes; }
  std::size_t GetMaxConsoleBytes() const { return MaxConsoleBytes ? MaxConsoleBytes : kDefaultMaxConsoleBytes; }
};

// One rule file ready to run.
struct TranspiledRule {
  std::string SourceFile;  // absolute path
  std::string Code;        // JavaScript
  std::shared_ptr<const support::js::SourceMap> SourceMap;  // TypeScript files only, when present
};

// The source map inlined at the end of `code` as a base64 data URL comment; none (and no
// error) when there is no such comment or the map has no mappings. Errors: "decoding source
// map base64: %w", "parsing source map: %w".
support::Result<std::shared_ptr<const support::js::SourceMap>> ExtractInlineSourceMap(std::string_view code);

// The text of the module "@vantorel-api/openapi-linter-types" rule files import.
std::string_view TypesModuleSource();

using Rules = std::vector<std::shared_ptr<const RuleRunner>>;

class Loader {
 public:
  explicit Loader(std::shared_ptr<const customrules::Logger> logger);

  // Resolves, transpiles and loads the rule files of `settings`; nothing for missing settings
  // or no paths. Errors: "resolving rule files: %w", "transpiling rules: %w", "loading rules: %w".
  support::Result<Rules> LoadRules(const engine::CustomRulesConfig* settings);

  // The folder of the on-disk transpile cache (default `~/.vantorel/customrules`); empty turns
  // the disk cache off.
  void SetCacheDir(std::string dir) { cache_dir_ = std::move(dir); }
  const std::string& CacheDir() const { return cache_dir_; }

  // The resolved rule files of `paths`, absolute, in order of first finding. An entry that
  // matches no rule file is told to `warn`, when given.
  static support::Result<std::vector<std::string>> ResolveRuleFiles(const std::vector<std::string>& paths,
                                                                    const customrules::Logger* warn = nullptr);

 private:
  support::Result<std::vector<TranspiledRule>> TranspileAll(const std::vector<std::string>& files);
  support::Result<TranspiledRule> TranspileTypeScript(const std::string& source, const std::string& path);

  std::shared_ptr<const customrules::Logger> logger_;
  std::map<std::string, TranspiledRule> cache_;
  std::string cache_dir_;
};

// A loader with the logger of `config` (the default logger without one).
Loader NewLoader(const Config* config);

// The loader registered with the OpenAPI linter: nothing for no paths, else a new loader's
// `LoadRules`.
support::Result<Rules> LoadCustomRules(const engine::CustomRulesConfig& settings);

// Registers `LoadCustomRules` with `RegisterCustomRuleLoader` and the script methods of the
// document's types, once per process. The one call a program that lints makes at start-up.
void Register();

// The glob pattern check and matcher for one path element ("*", "?", "[...]", "\\"):
// "syntax error in pattern" for a malformed pattern.
inline const support::Error ErrBadPattern = support::New("syntax error in pattern");
support::Result<bool> MatchElement(std::string_view pattern, std::string_view name);

}  // namespace openapi::openapi::linter::customrules
