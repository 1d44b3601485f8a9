/*
 * Turns the configured rule paths into runnable custom lint rules. LoadRules drives the work: it
 * expands globs into distinct absolute files, bundles TypeScript to JavaScript, runs each result
 * in its own script runtime and wraps what the script registered as rules. Bundled code is kept on
 * disk under a content hash, and a Loader also remembers finished files by path in memory.
 * Failures to read, bundle or run a file end the load, while a pattern without matches or a file
 * without rules only brings a warning. Static initialisation hooks LoadCustomRules into the
 * linter, guarded by a once flag that Register shares.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "openapi/openapi/linter/customrules/customrules.h"

#include "openapi/openapi/linter/customrules/bridge.h"
#include "openapi/openapi/linter/customrules/runtime.h"
#include "support/context.h"
#include "support/fs/fs.h"
#include "support/hash/sha256.h"
#include "support/js/sourcemap.h"
#include "support/js/transpiler.h"
#include "support/text/base64.h"
#include "support/text/duration.h"

namespace openapi::openapi::linter::customrules {

namespace fs = support::fs;

namespace {

// Joins the values with single spaces after a prefix, so Warn({"a", "b"}) prints
// "[custom-rule][WARN] a b". An empty list still prints the prefix and a space.
class StderrLogger final : public Logger {
 public:
  void Error(const std::vector<std::string>& values) const override { Write("[custom-rule][ERROR]", values); }
  void Log(const std::vector<std::string>& values) const override { Write("[custom-rule]", values); }
  void Warn(const std::vector<std::string>& values) const override { Write("[custom-rule][WARN]", values); }

 private:
  static void Write(std::string_view prefix, const std::vector<std::string>& values) {
    std::string line(prefix);
    line += ' ';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) line += ' ';
      line += values[i];
    }
    line += '\n';
    // One write per line, so lines of concurrent rules do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

// The one import name that the resolver in TranspileTypeScript answers; it gets kTypesModule as
// its source, so no installed package is needed.
constexpr std::string_view kTypesPackage = "@vantorel-api/openapi-linter-types";

// Reads registerRule and createValidationError from globalThis when the bundle starts, so
// NewRuntime must have installed them before the script runs. The base class throws for the
// methods a rule has to supply and gives defaults for the rest. The text is part of the cache key,
// so an edit here makes older cached bundles miss.
constexpr std::string_view kTypesModule = R"js(export const registerRule = globalThis.registerRule;
export const createValidationError = globalThis.createValidationError;
export class Rule {
  id() { throw new Error("id() must be implemented"); }
  category() { throw new Error("category() must be implemented"); }
  description() { throw new Error("description() must be implemented"); }
  summary() { throw new Error("summary() must be implemented"); }
  link() { return ""; }
  defaultSeverity() { return "warning"; }
  versions() { return null; }
  run(ctx, docInfo, config) { throw new Error("run() must be implemented"); }
}
)js";

// Bumped whenever the bundle request or the cached form changes.
constexpr std::string_view kCacheFormat = "customrules-bundle-1";

// Only `s` is folded, and only its ASCII letters, so `suffix` must be given in lower case.
// "Rule.TS" ends with ".ts" here, "rule.tsx" does not.
bool EndsWithFold(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char a = s[s.size() - suffix.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != suffix[i]) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Globs over one path element.

// Matches one class at the start of `p` ("[...]" without the "[") against `c`; the length of
// the class in `len`.
support::Result<bool> MatchClass(std::string_view p, char32_t c, std::size_t& len) {
  // For p = "a-c]x" and c = 'b' the loop reads the range a to c, stops after the bracket and gives
  // len = 4, leaving "x" to the caller.
  std::size_t i = 0;
  bool negate = false;
  if (i < p.size() && p[i] == '^') {
    negate = true;
    ++i;
  }
  bool matched = false;
  int ranges = 0;
  // Reads one literal character of the class. A bare ']' or '-' is refused and must be escaped
  // with a backslash; running out of pattern is refused too, which is how an unclosed class is
  // found.
  auto one = [&](char32_t& out) -> bool {
    if (i >= p.size()) return false;
    if (p[i] == '\\') {
      ++i;
      if (i >= p.size()) return false;
    } else if (p[i] == ']' || p[i] == '-') {
      return false;
    }
    out = static_cast<unsigned char>(p[i]);
    ++i;
    return true;
  };
  while (true) {
    // The bracket closes the class only after at least one range. In "[]" it reaches one() instead
    // and the pattern is reported as bad.
    if (i < p.size() && p[i] == ']' && ranges > 0) {
      ++i;
      break;
    }
    char32_t lo = 0, hi = 0;
    if (!one(lo)) return std::unexpected(ErrBadPattern);
    // A single character is a range whose two ends are equal.
    hi = lo;
    if (i < p.size() && p[i] == '-') {
      ++i;
      if (!one(hi)) return std::unexpected(ErrBadPattern);
    }
    if (lo <= c && c <= hi) matched = true;
    ++ranges;
  }
  len = i;
  return matched != negate;
}

// Checks the syntax of the whole pattern (so that a bad class is found even where matching
// stopped early).
support::Error CheckPattern(std::string_view p) {
  for (std::size_t i = 0; i < p.size();) {
    if (p[i] == '\\') {
      if (i + 1 >= p.size()) return ErrBadPattern;
      i += 2;
    } else if (p[i] == '[') {
      std::size_t len = 0;
      // Only the length and the syntax error matter here, so any character will do for the
      // comparison.
      auto m = MatchClass(p.substr(i + 1), 0, len);
      if (!m) return m.error();
      i += 1 + len;
    } else {
      ++i;
    }
  }
  return support::Error();
}

// Consumes pattern and name together from the left and recurses only at a star. Callers go through
// MatchElement, since a mismatch returns before the rest of the pattern has been looked at.
support::Result<bool> MatchFrom(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    char c = p.front();
    if (c == '*') {
      while (!p.empty() && p.front() == '*') p.remove_prefix(1);
      // A trailing star takes the whole rest, unless that rest would cross into another path
      // element.
      if (p.empty()) return n.find('/') == std::string_view::npos;
      // Tries each length the star could take, shortest first. With "c" left in the pattern and
      // "bc" in the name, k = 0 fails on 'b' and k = 1 matches.
      for (std::size_t k = 0; k <= n.size(); ++k) {
        auto m = MatchFrom(p, n.substr(k));
        if (!m) return m;
        if (*m) return true;
        // The split just before the slash has been tried by now; a longer one would let the star
        // swallow the slash.
        if (k < n.size() && n[k] == '/') break;
      }
      return false;
    }
    // Stars are handled above, so "a*" still matches "a" although the name is used up.
    if (n.empty()) return false;
    if (c == '?') {
      if (n.front() == '/') return false;
      p.remove_prefix(1);
      n.remove_prefix(1);
    } else if (c == '[') {
      std::size_t len = 0;
      auto m = MatchClass(p.substr(1), static_cast<unsigned char>(n.front()), len);
      if (!m) return m;
      // The slash needs its own test because a negated class such as [^a] would otherwise accept
      // it.
      if (!*m || n.front() == '/') return false;
      p.remove_prefix(1 + len);
      n.remove_prefix(1);
    } else {
      if (c == '\\') {
        p.remove_prefix(1);
        if (p.empty()) return std::unexpected(ErrBadPattern);
        c = p.front();
      }
      if (n.front() != c) return false;
      p.remove_prefix(1);
      n.remove_prefix(1);
    }
  }
  return n.empty();
}

// The backslash counts as well: a path with escapes has to go through matching, which removes
// them, and cannot be looked up literally.
bool HasMeta(std::string_view p) { return p.find_first_of("*?[\\") != std::string_view::npos; }

// Appends the entries of one directory that match. A path that is missing, unreadable or no
// directory adds nothing and is not an error; only a bad pattern is. An empty `dir` lists the
// current directory but leaves the names without a "./" prefix.
support::Error GlobDir(const std::string& dir, std::string_view pattern, std::vector<std::string>& out) {
  auto info = fs::OS().Stat(dir.empty() ? "." : dir);
  if (!info || !info->IsDir()) return support::Error();
  auto entries = fs::OS().ReadDir(dir.empty() ? "." : dir);
  if (!entries) return support::Error();
  for (const fs::FileInfo& e : *entries) {
    auto m = MatchElement(pattern, e.Name);
    if (!m) return m.error();
    if (*m) out.push_back(dir.empty() ? e.Name : fs::Join(dir, e.Name));
  }
  return support::Error();
}

support::Result<std::vector<std::string>> Glob(const std::string& pattern) {
  if (support::Error err = CheckPattern(pattern)) return std::unexpected(err);
  std::vector<std::string> out;
  if (!HasMeta(pattern)) {
    if (fs::OS().Lstat(pattern)) out.push_back(pattern);
    return out;
  }
  std::size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : pattern.substr(0, slash);
  std::string file = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (slash == 0) dir = "/";
  if (!HasMeta(dir)) {
    if (support::Error err = GlobDir(dir, file, out)) return std::unexpected(err);
    return out;
  }
  auto dirs = Glob(dir);
  if (!dirs) return dirs;
  for (const std::string& d : *dirs) {
    if (support::Error err = GlobDir(d, file, out)) return std::unexpected(err);
  }
  return out;
}

// Gives ResolveRuleFiles one text form per path, which it needs to spot duplicates by comparing
// strings.
support::Result<std::string> Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return fs::Clean(path);
  char wd[PATH_MAX];
  if (::getcwd(wd, sizeof wd) == nullptr) return std::unexpected(fs::MakePathError("getwd", ".", errno));
  return fs::Clean(fs::Join(wd, path));
}

// An empty result, when HOME is unset or empty, switches the disk cache off in
// TranspileTypeScript.
std::string DefaultCacheDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::string();
  return fs::Join(fs::Join(home, ".vantorel"), "customrules");
}

}  // namespace

std::string_view TypesModuleSource() { return kTypesModule; }

// One instance serves the whole process; the function-local static makes its first creation
// thread-safe.
std::shared_ptr<const Logger> DefaultLogger() {
  static const std::shared_ptr<const Logger> logger = std::make_shared<StderrLogger>();
  return logger;
}

// A null config and a zero or negative timeout give the default, and larger values are cut to
// kMaxTimeout, so callers can use the result as it is.
std::chrono::nanoseconds Config::GetTimeout(const Config* c) {
  if (!c || c->Timeout.count() <= 0) return kDefaultTimeout;
  return std::min(c->Timeout, kMaxTimeout);
}

std::shared_ptr<const Logger> Config::GetLogger(const Config* c) {
  return c && c->Logger ? c->Logger : DefaultLogger();
}

support::Result<bool> MatchElement(std::string_view pattern, std::string_view name) {
  // Makes a bad pattern fail whatever the name is. Without it "a[" against "b" would return false
  // at the first letter and never reach the open class.
  if (support::Error err = CheckPattern(pattern)) return std::unexpected(err);
  return MatchFrom(pattern, name);
}

// Has three outcomes: a map, a null pointer without error when there is no map to use, and an
// error when the embedded data cannot be decoded or parsed.
support::Result<std::shared_ptr<const support::js::SourceMap>> ExtractInlineSourceMap(std::string_view code) {
  static constexpr std::string_view kMarker = "//# sourceMappingURL=data:application/json;base64,";
  // Takes the last marker, so the same text earlier in the code, for instance inside a string
  // literal, does not win.
  std::size_t at = code.rfind(kMarker);
  if (at == std::string_view::npos) return std::shared_ptr<const support::js::SourceMap>();
  std::string_view rest = code.substr(at + kMarker.size());
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
  // Leading blanks are already gone, so this cut cannot stop at a line break before the data; it
  // drops whatever follows on later lines.
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  auto json = support::text::DecodeBase64(rest);
  if (!json) return std::unexpected(support::Errorf("decoding source map base64: %w", json.error()));
  auto map = support::js::SourceMap::Parse(*json);
  if (!map) {
    // An empty map is told apart by the wording of the parser's message, so this text has to stay
    // in step with SourceMap::Parse.
    if (map.error().Message().find("mappings are empty") != std::string::npos) {
      return std::shared_ptr<const support::js::SourceMap>();
    }
    return std::unexpected(support::Errorf("parsing source map: %w", map.error()));
  }
  return std::shared_ptr<const support::js::SourceMap>(std::make_shared<support::js::SourceMap>(std::move(*map)));
}

Loader::Loader(std::shared_ptr<const customrules::Logger> logger)
    : logger_(logger ? std::move(logger) : DefaultLogger()), cache_dir_(DefaultCacheDir()) {}

Loader NewLoader(const Config* config) { return Loader(Config::GetLogger(config)); }

// Keeps the order of the entries and of the matches inside each, with a file listed only at its
// first appearance. That order later decides the order of the loaded rules.
support::Result<std::vector<std::string>> Loader::ResolveRuleFiles(const std::vector<std::string>& paths,
                                                                   const customrules::Logger* warn) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& entry : paths) {
    auto matches = Glob(entry);
    if (!matches) return std::unexpected(support::Errorf("invalid glob pattern %q: %w", entry, matches.error()));
    bool any = false;
    for (const std::string& m : *matches) {
      auto info = fs::OS().Stat(m);
      if (!info) return std::unexpected(support::Errorf("stat %q: %w", m, info.error()));
      // Directories are not descended into. An entry that names only a directory therefore ends in
      // the warning below.
      if (info->IsDir()) continue;
      if (!EndsWithFold(m, ".ts") && !EndsWithFold(m, ".js")) continue;
      auto abs = Absolute(m);
      if (!abs) return std::unexpected(support::Errorf("abs path %q: %w", m, abs.error()));
      // Set before the duplicate check, so an entry that only repeats earlier files does not warn.
      any = true;
      if (seen.insert(*abs).second) out.push_back(std::move(*abs));
    }
    // A mistyped path would otherwise leave its rules out without a word.
    if (!any && warn) warn->Warn({"no rule files (.ts, .js) match", support::Sprintf("%q", entry)});
  }
  return out;
}

// Returns bundled code from the disk cache or the bundler, then reads the source map from the code
// itself. Both routes meet at that step because the map travels inside the cached text.
support::Result<TranspiledRule> Loader::TranspileTypeScript(const std::string& source, const std::string& path) {
  std::string key;
  std::string cached;
  if (!cache_dir_.empty()) {
    std::string material;
    for (std::string_view part : {kCacheFormat, std::string_view(support::js::Transpiler::CompilerDigest()),
                                  kTypesModule, std::string_view(path), std::string_view(source)}) {
      // The length prefix keeps neighbouring parts apart: "ab" and "c" give "2:ab1:c", while "a"
      // and "bc" give "1:a2:bc". Joined bare, both would be "abc" and share a key.
      material += std::to_string(part.size());
      material += ':';
      material += part;
    }
    // If hashing fails the key stays empty, and the file is bundled without reading or writing the
    // cache.
    if (auto hex = support::hash::Sha256Hex(material)) key = fs::Join(cache_dir_, *hex + ".js");
    if (!key.empty()) {
      if (auto text = fs::OS().ReadFile(key)) cached = std::move(*text);
    }
  }
  std::string code;
  // An empty cache file counts as a miss, in line with the rule below that empty bundler output is
  // an error.
  if (!cached.empty()) {
    code = std::move(cached);
  } else {
    support::js::BundleRequest req;
    req.name = path;
    req.source = source;
    req.resolver = [](const std::string& spec) -> std::optional<std::string> {
      if (spec == kTypesPackage) return std::string(kTypesModule);
      return std::nullopt;
    };
    auto out = support::js::Transpiler::Default().Bundle(support::Background(), req);
    if (!out) return std::unexpected(out.error());
    // Reports all diagnostics in one error, one per line, and returns before anything is cached,
    // so a failed bundle is tried again next time.
    if (!out->errors.empty()) {
      std::string text = "TypeScript errors:\n";
      for (std::size_t i = 0; i < out->errors.size(); ++i) {
        const support::js::Diagnostic& d = out->errors[i];
        if (i) text += '\n';
        text += d.has_location ? d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.text
                               : d.text;
      }
      return std::unexpected(support::New(std::move(text)));
    }
    if (out->code.empty()) return std::unexpected(support::New("transpiler produced no output"));
    code = std::move(out->code);
    if (!key.empty() && !fs::OS().MkdirAll(cache_dir_, 0700)) {
      // A cache that cannot be written costs the next run a transpile, nothing more.
      (void)fs::OS().WriteFileAtomic(key, code, 0600);
    }
  }
  TranspiledRule rule{path, std::move(code), nullptr};
  auto map = ExtractInlineSourceMap(rule.Code);
  if (!map) {
    // A broken map does not stop the rule; script errors then carry positions in the bundled code
    // instead of the source.
    logger_->Warn({"failed to extract source map from", path, ":", map.error().Message()});
  } else {
    rule.SourceMap = std::move(*map);
  }
  return rule;
}

// Gives one result per input file in the same order; the first file that fails ends the whole
// call.
support::Result<std::vector<TranspiledRule>> Loader::TranspileAll(const std::vector<std::string>& files) {
  std::vector<TranspiledRule> out;
  for (const std::string& path : files) {
    // The hit goes by path alone, so one Loader does not notice a file that changes on disk after
    // its first load.
    if (auto hit = cache_.find(path); hit != cache_.end()) {
      out.push_back(hit->second);
      continue;
    }
    auto text = fs::OS().ReadFile(path);
    if (!text) return std::unexpected(support::Errorf("reading %q: %w", path, text.error()));
    TranspiledRule rule;
    if (EndsWithFold(path, ".ts")) {
      auto t = TranspileTypeScript(*text, path);
      if (!t) return std::unexpected(support::Errorf("transpiling %q: %w", path, t.error()));
      rule = std::move(*t);
    } else {
      // JavaScript runs as written and needs no source map, since its error positions already
      // refer to the file.
      rule = TranspiledRule{path, std::move(*text), nullptr};
    }
    cache_[path] = rule;
    out.push_back(std::move(rule));
  }
  return out;
}

support::Result<Rules> Loader::LoadRules(const engine::CustomRulesConfig* settings) {
  if (!settings || settings->Paths.empty()) return Rules();
  // Zero passes this check and becomes the default in Config::GetTimeout.
  if (settings->Timeout < std::chrono::nanoseconds(0) || settings->Timeout > kMaxTimeout) {
    return std::unexpected(support::Errorf("custom rule timeout %s is out of range: it must be positive and at most %s",
                                           support::text::FormatDuration(settings->Timeout),
                                           support::text::FormatDuration(kMaxTimeout)));
  }
  // One config is shared by the rules of this load, so the limits set on it below reach each
  // runtime and each rule.
  auto config = std::make_shared<Config>();
  config->Paths = settings->Paths;
  config->Timeout = settings->Timeout;
  auto files = ResolveRuleFiles(settings->Paths, logger_.get());
  if (!files) return std::unexpected(support::Errorf("resolving rule files: %w", files.error()));
  // Also keeps the file count passed to HeapShare above zero.
  if (files->empty()) return Rules();
  // Rule files run side by side, each in a runtime of its own: together they keep to the cap.
  config->MaxHeapBytes = HeapShare(config->GetMaxHeapBytes(), files->size());
  auto transpiled = TranspileAll(*files);
  if (!transpiled) return std::unexpected(support::Errorf("transpiling rules: %w", transpiled.error()));

  Rules rules;
  auto fail = [](support::Error err) { return std::unexpected(support::Errorf("loading rules: %w", err)); };
  for (const TranspiledRule& file : *transpiled) {
    // Script output goes where the loader's own warnings go (the default logger unless the
    // loader was made with one).
    auto rt = NewRuntime(logger_, config.get());
    if (!rt) return fail(support::Errorf("creating runtime for %q: %w", file.SourceFile, rt.error()));
    {
      // The file's top level is bounded like every other script entry.
      std::lock_guard lock((*rt)->Mutex());
      // The limit starts once the lock is held, so waiting for the mutex does not use up script
      // time.
      auto [ctx, cancel] = support::WithTimeout(support::Background(), Config::GetTimeout(config.get()));
      auto ran = (*rt)->RunScript(ctx, file.SourceFile, file.Code);
      // Cancelling and clearing the interrupt come before the error check, so they happen on both
      // outcomes and an expired limit does not carry over into the next call. The block then
      // releases the mutex, which NewCustomRule takes again.
      cancel();
      (*rt)->ClearInterrupt();
      if (!ran) return fail(support::Errorf("executing %q: %w", file.SourceFile, ran.error()));
    }
    auto count = (*rt)->RegisteredRuleCount();
    if (!count) return fail(support::Errorf("executing %q: %w", file.SourceFile, count.error()));
    if (*count == 0) {
      logger_->Warn({"no rules registered in", file.SourceFile});
      continue;
    }
    for (std::size_t i = 0; i < *count; ++i) {
      // Rules of one file hold the same runtime and differ by their index in its list of
      // registered rules.
      auto rule = NewCustomRule(*rt, i, file.SourceFile, file.SourceMap, config);
      if (!rule) return fail(support::Errorf("creating rule from %q: %w", file.SourceFile, rule.error()));
      rules.push_back(std::move(*rule));
    }
  }
  return rules;
}

// Builds a new Loader for each call, so between calls only the disk cache saves work, and warnings
// go to the default logger.
support::Result<Rules> LoadCustomRules(const engine::CustomRulesConfig& settings) {
  if (settings.Paths.empty()) return Rules();
  Loader loader = NewLoader(nullptr);
  return loader.LoadRules(&settings);
}

namespace {
// Reached both from static initialisation and from Register; the flag lets whichever comes first
// do the registration once.
void RegisterLoader() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterCustomRuleLoader(LoadCustomRules); });
}
}  // namespace

void Register() {
  RegisterLoader();
  RegisterNodeMethods();
}

namespace {
// Only the loader: the script methods wait for `Register` or the first runtime, since other
// registries they use may not be set up yet while the program's initialisers run.
[[maybe_unused]] const bool kRegistered = (RegisterLoader(), true);
}  // namespace

}  // namespace openapi::openapi::linter::customrules
