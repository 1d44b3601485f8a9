#include "templating/internal/templator/templator.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "support/format.h"
#include "templating/internal/templator/fixed_scripts.h"
#include "templating/internal/utils/values.h"

namespace templating::templator {
namespace js = support::js;
namespace tt = texttemplate;

namespace {

// The script side of rendering: computed objects stay script objects here, by identity, and
// `render` collectors nest. Globals are non-enumerable so scripts listing globals do not see them.
constexpr std::string_view kHelperName = "templatorHelper";
constexpr std::string_view kHelper = R"JS((function () {
  var frames = [];
  var renders = [];
  var T = { global: undefined, last: undefined };
  function def(name, fn) { Object.defineProperty(globalThis, name, { value: fn, writable: true, configurable: true }); }
  def("__vtKeep", function (o) { T.last = o; });
  def("__vtSetGlobal", function () { T.global = T.last; T.last = undefined; });
  def("__vtGlobalContext", function (data) {
    globalThis.context = { Global: data, Local: data, GlobalComputed: T.global, LocalComputed: T.global,
                           RecursiveComputed: undefined, OutFile: "" };
  });
  def("__vtBegin", function (local) {
    var c = globalThis.context;
    frames.push({ saved: c, local: local,
                  recursive: c === undefined || c === null ? undefined : c.RecursiveComputed });
  });
  def("__vtTakeRecursive", function (o) { frames[frames.length - 1].recursive = o; });
  // Sets the context of a pass and gives the computed objects as they are now.
  def("__vtSetContext", function (global, local, outFile) {
    var f = frames[frames.length - 1];
    globalThis.context = { Global: global, Local: local, GlobalComputed: T.global, LocalComputed: f.local,
                           RecursiveComputed: f.recursive, OutFile: outFile };
    return { GlobalComputed: T.global, LocalComputed: f.local, RecursiveComputed: f.recursive };
  });
  def("__vtReadLocal", function () {
    var f = frames[frames.length - 1];
    f.local = globalThis.context.LocalComputed;
    return { GlobalComputed: T.global, LocalComputed: f.local, RecursiveComputed: f.recursive };
  });
  def("__vtReadRecursive", function () { frames[frames.length - 1].recursive = globalThis.context.RecursiveComputed; });
  def("__vtEnd", function () { globalThis.context = frames.pop().saved; });
  def("__vtPushRender", function () {
    var out = [];
    renders.push({ prev: globalThis.render, out: out });
    globalThis.render = function (text) { out.push(String(arguments.length === 0 ? undefined : text)); };
  });
  def("__vtPopRender", function () {
    var r = renders.pop();
    globalThis.render = r.prev;
    return r.out.join("\n");
  });
})();)JS";


std::string Marker(long long n) {
  std::string s(kRecurseCanary);
  return s.replace(s.find("%s"), 2, std::to_string(n));
}

std::size_t CountNewlines(std::string_view s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// The message of a raised failure.
std::string Raised(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

support::Result<js::HostValue> Templator::Call(const support::Context& ctx, vm::VM& machine, std::string_view fn,
                                               std::vector<js::HostValue> args) {
  if (helperVM_ != &machine) {
    helperFns_.clear();
    helperVM_ = &machine;
  }
  auto it = helperFns_.find(fn);
  if (it == helperFns_.end()) {
    auto v = machine.Get(fn);
    if (!v) return std::unexpected(v.error());
    if (!v->AsFunction()) return std::unexpected(support::Errorf("%w: %s", vm::ErrFunctionNotFound, fn));
    it = helperFns_.emplace(std::string(fn), *v->AsFunction()).first;
  }
  return machine.GetRuntime().Call(ctx, it->second, args);
}

support::Error InstallHelper(const support::Context& ctx, vm::VM& machine) {
  auto present = machine.Get("__vtBegin");
  if (present && present->AsFunction()) return {};
  auto r = machine.RunLibrary(ctx, kHelperName, kHelper);
  if (!r) return vm::HandleJSError("failed to install the templator's helper", r.error());
  return {};
}

support::Result<int> IsRecursiveTemplate(std::string_view text) {
  std::string t(text);
  for (std::size_t p = 0; (p = t.find("\r\n", p)) != std::string::npos;) t.replace(p, 2, "\n");
  std::string first = t.substr(0, t.find('\n'));
  static const RE2 re(R"(^{{-* *recurse (\d+) *-*}}$)");
  std::string digits;
  if (!RE2::FullMatch(first, re, &digits)) return -1;
  int n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || ptr != digits.data() + digits.size())
    return std::unexpected(support::Errorf("strconv.Atoi: parsing %q: value out of range", digits));
  return n;
}

int FindJSBlockLineNumber(std::string_view text, std::string_view code) {
  std::string t(text);
  std::size_t at = t.find(code);
  if (at == std::string::npos) return 0;
  t.replace(at, code.size(), kBlockReplacement);
  int line = 1;
  for (std::size_t start = 0;;) {
    std::size_t end = t.find('\n', start);
    std::string_view l = std::string_view(t).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (l.find(kBlockReplacement) != std::string_view::npos) return line;
    if (end == std::string::npos) return 0;
    start = end + 1;
    ++line;
  }
}

support::Result<int> GetCanaryNum(std::string_view text) {
  static const RE2 re(R"(~-~VANTOREL_RECURSE_CANARY_(\d+)~-~)");
  re2::StringPiece input(text.data(), text.size());
  std::string digits;
  int found = 0, n = -1;
  while (RE2::FindAndConsume(&input, re, &digits)) {
    if (++found > 1)
      return std::unexpected(support::New(
          "recurse canary found more than once in template. recurse should only be declared once per template"));
    n = std::atoi(digits.c_str());
  }
  return n;
}

support::Result<std::string> Templator::Recurse(int n) {
  if (n <= 0) return std::unexpected(support::Errorf("recurse(%d) invalid: must recurse at least once", n));
  return Marker(n - 1);
}

support::Error Templator::SetContextData(const support::Context& ctx, vm::VM& machine, const js::HostValue& data) {
  contextData_ = data;
  if (auto err = InstallHelper(ctx, machine)) return err;
  auto r = machine.Run(ctx, kGlobalComputedScript.name, kGlobalComputedScript.source);
  if (!r) return vm::HandleJSError("failed to init globalComputed", r.error());
  if (auto s = Call(ctx, machine, "__vtSetGlobal"); !s) return vm::HandleJSError("failed to init globalComputed", s.error());
  if (auto s = Call(ctx, machine, "__vtGlobalContext", {data}); !s)
    return support::Errorf("failed to set context: %w", s.error());
  return {};
}

void Templator::RebuildBaseTemplate() {
  utils::UseScriptMethodsInTemplates();
  baseTemplate_ = tt::Template::Make("__base__");
  baseTemplate_->Funcs(tmplFuncs);
}

support::Error Templator::TemplateFile(const support::Context& ctx, vm::VM& machine, const std::string& templateFile,
                                       const std::string& outFile, const js::HostValue& data) {
  std::string saved = std::exchange(outFile_, outFile);
  struct Restore {
    std::string& slot;
    std::string value;
    ~Restore() { slot = std::move(value); }
  } restore{outFile_, std::move(saved)};
  auto text = TemplateString(ctx, machine, templateFile, data);
  if (!text) return text.error();
  if (!writeFunc) return support::Errorf("failed to write file %s: %w", outFile, support::New("no write function"));
  if (auto err = writeFunc(outFile, *text)) return support::Errorf("failed to write file %s: %w", outFile, err);
  return {};
}

support::Result<std::string> Templator::TemplateString(const support::Context& ctx, vm::VM& machine,
                                                       const std::string& templateFile, const js::HostValue& data) {
  if (!readFunc) return std::unexpected(support::Errorf("failed to read template file: %w", support::New("no read function")));
  auto text = readFunc(templateFile);
  if (!text) return std::unexpected(support::Errorf("failed to read template file: %w", text.error()));
  return TemplateStringInput(ctx, machine, templateFile, *text, data);
}

support::Result<std::string> Templator::TemplateStringInput(const support::Context& ctx, vm::VM& machine,
                                                            const std::string& name, const std::string& text,
                                                            const js::HostValue& data) {
  try {
    if (helperVM_ != &machine) {
      if (auto err = InstallHelper(ctx, machine)) return std::unexpected(err);
      helperFns_.clear();
      helperVM_ = &machine;
    }
    // The new local object goes straight into the frame that also remembers the caller's context.
    auto local = machine.Run(ctx, kLocalComputedScript.name, kLocalComputedScript.source);
    if (!local) return std::unexpected(vm::HandleJSError("failed to create local computed context", local.error()));
    // From here on the caller's `context` is put back whatever happens, a raised failure included.
    auto passes_of = [&]() -> support::Result<std::string> {
      auto n = IsRecursiveTemplate(text);
      if (!n) return std::unexpected(n.error());
      int passes = 1;
      if (*n > 0) {
        auto rec = machine.Run(ctx, kRecursiveComputedScript.name, kRecursiveComputedScript.source);
        if (!rec) return std::unexpected(vm::HandleJSError("failed to create recursive computed context", rec.error()));
        passes = *n + 1;
      }
      std::string current = text;
      std::string output;
      tt::Value global = utils::ToTemplateValue(contextData_, &machine.GetRuntime(), ctx);
      tt::Value localData = utils::ToTemplateValue(data, &machine.GetRuntime(), ctx);
      while (passes > 0) {
        auto computed = Call(ctx, machine, "__vtSetContext", {contextData_, data, js::HostValue(outFile_)});
        if (!computed) return std::unexpected(support::Errorf("failed to set context: %w", computed.error()));
        int removed = 0;
        bool blocks = false;
        auto evaluated = EvaluateInlineScripts(ctx, machine, name, current, removed, blocks);
        if (!evaluated) return std::unexpected(evaluated.error());
        // Blocks may have filled or replaced the computed objects: read them again.
        if (blocks) computed = Call(ctx, machine, "__vtReadLocal");
        if (!computed) return std::unexpected(computed.error());
        auto pick = [&](std::string_view key) {
          const js::HostValue* v = computed->Find(key);
          return v ? utils::ToTemplateValue(*v, &machine.GetRuntime(), ctx) : tt::Value();
        };
        tt::Value dot = tt::Value::MakeMap({{"Global", global},
                                            {"Local", localData},
                                            {"GlobalComputed", pick("GlobalComputed")},
                                            {"LocalComputed", pick("LocalComputed")},
                                            {"RecursiveComputed", pick("RecursiveComputed")},
                                            {"OutFile", tt::Value(outFile_)}});
        auto out = ExecTemplate(name, *evaluated, dot, removed);
        if (!out) return std::unexpected(out.error());
        output = std::move(*out);
        auto canary = GetCanaryNum(output);
        if (!canary) return std::unexpected(canary.error());
        if (*canary < 0 || output == *evaluated) break;
        // The next pass renders the marker-replaced text; the result stays this pass's output.
        std::string next = output;
        std::string marker = Marker(*canary);
        next.replace(next.find(marker), marker.size(), *canary > 0 ? Marker(*canary - 1) : std::string());
        if (auto r = Call(ctx, machine, "__vtReadRecursive"); !r) return std::unexpected(r.error());
        current = std::move(next);
        --passes;
      }
      return output;
    };
    support::Result<std::string> result;
    try {
      result = passes_of();
    } catch (...) {
      result = std::unexpected(support::Errorf("failed to render template: %s", Raised(std::current_exception())));
    }
    auto reset = Call(ctx, machine, "__vtEnd");
    if (!reset && result) return std::unexpected(support::Errorf("failed to reset context: %w", reset.error()));
    return result;
  } catch (...) {
    return std::unexpected(support::Errorf("failed to render template: %s", Raised(std::current_exception())));
  }
}

support::Result<std::string> Templator::EvaluateInlineScripts(const support::Context& ctx, vm::VM& machine,
                                                              const std::string& name, const std::string& text,
                                                              int& removed, bool& any) {
  std::string out;
  std::size_t pos = 0;
  auto blocks = FindInlineBlocks(text);
  any = !blocks.empty();
  for (const auto& block : blocks) {
    int line = FindJSBlockLineNumber(text, block.code);
    auto rendered = ExecSJSBlock(ctx, machine, block.code, name, line);
    if (!rendered) return std::unexpected(rendered.error());
    removed += static_cast<int>(CountNewlines(std::string_view(text).substr(block.begin, block.end - block.begin))) -
               static_cast<int>(CountNewlines(*rendered));
    out.append(text, pos, block.begin - pos);
    out += *rendered;
    pos = block.end;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

support::Result<std::string> Templator::ExecSJSBlock(const support::Context& ctx, vm::VM& machine,
                                                     const std::string& code, const std::string& name, int line) {
  if (auto p = Call(ctx, machine, "__vtPushRender"); !p)
    return std::unexpected(support::Errorf("failed to set render function: %w", p.error()));
  vm::Option start = vm::WithStartingLineNumber(line);
  auto r = machine.Run(ctx, name, code, std::span<const vm::Option>(&start, 1));
  // The collector is taken down on failure too, so `render` is the caller's again.
  auto collected = Call(ctx, machine, "__vtPopRender");
  if (!r) {
    return std::unexpected(support::Errorf("failed to run inline script in %s:\n```sjs\n%ssjs```\n%w", name, code, r.error()));
  }
  if (!collected) return std::unexpected(support::Errorf("failed to unset render function: %w", collected.error()));
  return collected->AsString();
}

support::Result<std::string> Templator::ExecTemplate(const std::string& name, const std::string& text,
                                                     const tt::Value& data, int removed) {
  if (!baseTemplate_) RebuildBaseTemplate();
  auto t = baseTemplate_->New(name);
  if (auto err = t->Parse(text)) {
    if (debug) std::printf("%s\n", text.c_str());
    return std::unexpected(support::Errorf("failed to parse template: %w", err));
  }
  std::string out;
  if (auto err = t->Execute(out, data)) {
    std::string pattern = "template: " + RE2::QuoteMeta(name) + ":(\\d+)";
    RE2 re(pattern);
    std::string msg = err.Message();
    if (re.ok() && removed != 0) {
      std::string adjusted;
      re2::StringPiece input(msg);
      re2::StringPiece m[2];
      std::size_t copied = 0;
      std::size_t p = 0;
      while (p <= msg.size() && re.Match(input, p, msg.size(), RE2::UNANCHORED, m, 2)) {
        std::size_t ls = static_cast<std::size_t>(m[1].data() - msg.data());
        adjusted.append(msg, copied, ls - copied);
        adjusted += std::to_string(std::atoi(std::string(m[1]).c_str()) + removed);
        copied = ls + m[1].size();
        p = static_cast<std::size_t>(m[0].data() - msg.data()) + m[0].size();
      }
      adjusted.append(msg, copied, std::string::npos);
      msg = adjusted;
    }
    return std::unexpected(support::Errorf("failed to execute template: %w", support::New(msg)));
  }
  return out;
}

}  // namespace templating::templator
