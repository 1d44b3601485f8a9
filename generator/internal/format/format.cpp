#include "generator/internal/format/format.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "generator/internal/format/dprint.h"
#include "generator/pkg/logging/logging.h"

namespace generator::format {
namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool EndsWithAny(std::string_view s, std::initializer_list<std::string_view> suffixes) {
  for (std::string_view suffix : suffixes) {
    if (EndsWith(s, suffix)) return true;
  }
  return false;
}

// Terraform configuration files, in the order they are tried.
constexpr std::string_view kTerraformSuffixes[] = {".tf", ".tfvars", ".tftest.hcl"};

struct Switches {
  std::shared_mutex mu;
  std::map<std::string, bool, std::less<>> enabled;
};
Switches& SwitchTable() {
  static Switches table;
  return table;
}

// The plugin instances of one language. An instance is single-threaded state, so each caller
// takes one from the pool for the file it formats and gives it back; a new one is made when
// none is free, so there are at most as many as callers formatting at once, and formatting
// scales with the render workers. One that trapped, was stopped or outgrew its memory bound is
// dropped instead of given back.
struct PluginPool {
  explicit PluginPool(std::string_view lang) : language(lang) {}
  std::string_view language;
  bool available = false;  // false: no plugin for the language in this build
  std::mutex mu;
  std::vector<std::unique_ptr<wasmDprintFormatter>> free;
};
struct DPrint {
  std::once_flag once;
  support::Error failed;
  PluginPool typescript{"typescript"}, python{"python"}, java{"java"}, php{"php"};
};
DPrint& Instances() {
  static DPrint* d = new DPrint();  // lives until the process ends, never destroyed under a worker
  return *d;
}

std::atomic<std::uint64_t> g_formatted_files{0};
std::atomic<std::uint64_t> g_format_nanoseconds{0};

// Adds the time from its making to its end to the process's formatting time.
class FormatTimer {
 public:
  FormatTimer() : start_(std::chrono::steady_clock::now()) {}
  ~FormatTimer() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    g_formatted_files.fetch_add(1, std::memory_order_relaxed);
    g_format_nanoseconds.fetch_add(static_cast<std::uint64_t>(ns), std::memory_order_relaxed);
  }
  FormatTimer(const FormatTimer&) = delete;
  FormatTimer& operator=(const FormatTimer&) = delete;

 private:
  std::chrono::steady_clock::time_point start_;
};

// How long one file may keep a plugin busy.
constexpr auto kPerFileBudget = std::chrono::seconds(60);

// Runs `run` with an instance of the pool's plugin; without a plugin the content stays.
template <typename Run>
support::Result<std::string> WithInstance(PluginPool DPrint::*which, std::string_view content, Run run) {
  // An entry point called before `Format` prepares the plugins itself.
  if (support::Error err = ensureDPrint()) return std::unexpected(err);
  PluginPool& pool = Instances().*which;
  if (!pool.available) return std::string(content);
  std::unique_ptr<wasmDprintFormatter> instance;
  {
    std::lock_guard guard(pool.mu);
    if (!pool.free.empty()) {
      instance = std::move(pool.free.back());
      pool.free.pop_back();
    }
  }
  if (instance == nullptr) {
    auto made = newDprint(pool.language);
    if (!made) return std::unexpected(support::Errorf("create %s formatter: %w", pool.language, made.error()));
    instance = std::move(*made);
    if (instance == nullptr) return std::string(content);
  }
  auto [ctx, cancel] = support::WithTimeout(support::Background(), kPerFileBudget);
  auto out = run(ctx, *instance);
  cancel();
  if (instance->Healthy()) {
    std::lock_guard guard(pool.mu);
    pool.free.push_back(std::move(instance));
  } else {
    (void)instance->Close(support::Background());
  }
  return out;
}

// Once per process and language: a debug line saying that its files stay as they are, since no
// formatter module is embedded for it.
void noteMissingFormatter(const support::Context& ctx, Formatter which) {
  static std::once_flag python, php;
  std::once_flag* once = nullptr;
  std::string_view language;
  DPrint& d = Instances();
  switch (which) {
    case Formatter::Python: once = d.python.available ? nullptr : &python, language = "Python"; break;
    case Formatter::PHP: once = d.php.available ? nullptr : &php, language = "PHP"; break;
    case Formatter::Ruby: return;  // the Ruby formatter is built in
    default: return;
  }
  if (once == nullptr) return;
  std::call_once(*once, [&] {
    logging::From(ctx)->Debug(std::string(language) +
                              " has no embedded formatter: its files are written as generated");
  });
}

}  // namespace

void SetFormattingEnabled(std::string_view key, bool enabled) {
  Switches& t = SwitchTable();
  std::unique_lock guard(t.mu);
  t.enabled.insert_or_assign(std::string(key), enabled);
}

bool isFormattingEnabled(std::string_view key) {
  Switches& t = SwitchTable();
  std::shared_lock guard(t.mu);
  auto it = t.enabled.find(key);
  return it != t.enabled.end() && it->second;
}

support::Error ensureDPrint() {
  DPrint& d = Instances();
  std::call_once(d.once, [&d] {
    // The modules are compiled and a first instance of each made here, once; the rest of a
    // pool is made on first use.
    for (PluginPool* pool : {&d.typescript, &d.python, &d.java, &d.php}) {
      auto made = newDprint(pool->language);
      if (!made) {
        d.failed = support::Errorf("create %s formatter: %w", pool->language, made.error());
        return;
      }
      pool->available = *made != nullptr;
      if (pool->available) pool->free.push_back(std::move(*made));
    }
  });
  return d.failed;
}

Formatter formatterFor(std::string_view target, std::string_view path) {
  if (target == "go" || target == "cli" || target == "mockserver") {
    return EndsWith(path, ".go") ? Formatter::Go : Formatter::None;
  }
  if (target == "terraform") {
    for (std::string_view suffix : kTerraformSuffixes) {
      if (EndsWith(path, suffix)) return Formatter::HCL;
    }
    return EndsWith(path, ".go") ? Formatter::Go : Formatter::None;
  }
  if (target == "typescript" || target == "mcp-typescript") {
    return EndsWithAny(path, {".ts", ".js"}) ? Formatter::TypeScript : Formatter::None;
  }
  if (target == "python") return EndsWith(path, ".py") && path != "example.py" ? Formatter::Python : Formatter::None;
  if (target == "php") return EndsWith(path, ".php") ? Formatter::PHP : Formatter::None;
  if (target == "java") return EndsWith(path, ".java") && isFormattingEnabled("java") ? Formatter::Java : Formatter::None;
  if (target == "ruby") {
    return EndsWithAny(path, {".rb", ".rbi"}) && isFormattingEnabled("ruby") ? Formatter::Ruby : Formatter::None;
  }
  if (target == "csharp" || target == "unity") {
    return EndsWith(path, ".cs") && isFormattingEnabled(target) ? Formatter::CSharp : Formatter::None;
  }
  return Formatter::None;
}

support::Result<std::string> Format(const support::Context& ctx, std::string_view target, std::string_view path,
                                    std::string_view content) {
  if (content.starts_with(kNoFormatMarker)) {
    content.remove_prefix(kNoFormatMarker.size());
    if (content.starts_with('\n')) content.remove_prefix(1);
    return std::string(content);
  }
  Formatter which = formatterFor(target, path);
  std::optional<FormatTimer> timer;
  if (which != Formatter::None) timer.emplace();
  // Every file waits for the plugins, so that none is formatted before they exist.
  if (support::Error err = ensureDPrint()) {
    bool usesPlugin = which == Formatter::TypeScript || which == Formatter::Python || which == Formatter::Java ||
                      which == Formatter::PHP;
    if (usesPlugin) return std::unexpected(err);
  }
  noteMissingFormatter(ctx, which);
  switch (which) {
    case Formatter::Go: return formatGo(ctx, content);
    case Formatter::HCL: return tfFormat{}.formatSourceCode(content, path);
    case Formatter::TypeScript: return formatTypeScript(path, content);
    case Formatter::Python: return formatPython(path, content);
    case Formatter::PHP: return formatPHP(path, content);
    case Formatter::Java: return formatJava(path, content);
    case Formatter::Ruby: return formatRuby(ctx, path, content);
    case Formatter::CSharp: return formatCSharp(ctx, path, content);
    case Formatter::None: break;
  }
  return std::string(content);
}

FormatStats GetFormatStats() {
  return {g_formatted_files.load(std::memory_order_relaxed), g_format_nanoseconds.load(std::memory_order_relaxed)};
}

support::Result<std::string> formatTypeScript(std::string_view path, std::string_view content) {
  return WithInstance(&DPrint::typescript, content,
                      [&](const support::Context& ctx, dprintFormatter& p) { return p.Format(ctx, path, content); });
}

support::Result<std::string> formatPython(std::string_view path, std::string_view content) {
  return WithInstance(&DPrint::python, content,
                      [&](const support::Context& ctx, dprintFormatter& p) { return p.Format(ctx, path, content); });
}

support::Result<std::string> formatPHP(std::string_view path, std::string_view content) {
  auto out = WithInstance(&DPrint::php, content, [&](const support::Context& ctx, dprintFormatter& p) {
    return formatPHPWith(p, path, content, ctx);
  });
  // A PHP formatter that cannot even be had leaves the file as it is, as a failed run does.
  if (!out) return std::string(content);
  return out;
}

}  // namespace generator::format
