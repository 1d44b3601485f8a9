#include "generator/internal/format/format.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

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

// The four dprint instances, their preparation and the lock every use of them holds.
struct DPrint {
  std::once_flag once;
  support::Error failed;
  std::mutex lock;
  std::unique_ptr<dprintFormatter> typescript, python, java, php;
};
DPrint& Instances() {
  static DPrint d;
  return d;
}

// One instance of the plugin for `language`. The WebAssembly host that runs the plugins is not
// part of this build, so there is none yet and the language's files stay as they are.
support::Result<std::unique_ptr<dprintFormatter>> newDprint(std::string_view /*language*/) {
  return std::unique_ptr<dprintFormatter>();
}

// Runs `run` with the instance under the dprint lock; without an instance the content stays.
template <typename Run>
support::Result<std::string> WithInstance(std::unique_ptr<dprintFormatter> DPrint::*which, std::string_view content,
                                          Run run) {
  DPrint& d = Instances();
  std::lock_guard guard(d.lock);
  dprintFormatter* instance = (d.*which).get();
  if (instance == nullptr) return std::string(content);
  return run(*instance);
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
    struct Slot {
      std::string_view language;
      std::unique_ptr<dprintFormatter>* instance;
    };
    const Slot slots[] = {{"typescript", &d.typescript}, {"python", &d.python}, {"java", &d.java}, {"php", &d.php}};
    for (const Slot& slot : slots) {
      auto made = newDprint(slot.language);
      if (!made) {
        d.failed = support::Errorf("create %s formatter: %w", std::string(slot.language), made.error());
        return;
      }
      *slot.instance = std::move(*made);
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
  // Every file waits for the plugins, so that none is formatted before they exist.
  if (support::Error err = ensureDPrint()) {
    bool usesPlugin = which == Formatter::TypeScript || which == Formatter::Python || which == Formatter::Java ||
                      which == Formatter::PHP;
    if (usesPlugin) return std::unexpected(err);
  }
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

support::Result<std::string> formatTypeScript(std::string_view path, std::string_view content) {
  return WithInstance(&DPrint::typescript, content,
                      [&](dprintFormatter& p) { return p.Format(support::Context(), path, content); });
}

support::Result<std::string> formatPython(std::string_view path, std::string_view content) {
  return WithInstance(&DPrint::python, content,
                      [&](dprintFormatter& p) { return p.Format(support::Context(), path, content); });
}

support::Result<std::string> formatJava(std::string_view path, std::string_view content) {
  return WithInstance(&DPrint::java, content, [&](dprintFormatter& p) { return formatJavaWith(p, path, content); });
}

support::Result<std::string> formatPHP(std::string_view path, std::string_view content) {
  return WithInstance(&DPrint::php, content, [&](dprintFormatter& p) { return formatPHPWith(p, path, content); });
}

// The C# and Ruby command modules are not part of this build; their files stay as they are.
support::Result<std::string> formatCSharp(const support::Context& /*ctx*/, std::string_view /*path*/,
                                          std::string_view content) {
  return std::string(content);
}

support::Result<std::string> formatRuby(const support::Context& /*ctx*/, std::string_view /*path*/,
                                        std::string_view content) {
  return std::string(content);
}

}  // namespace generator::format
