/*
 * Builds the map of functions that templates can call. The functions that take arguments check
 * their number, then the kind of each one, and hand any failure back as an error value for the
 * engine to report. The general library is merged in last, and a name it shares with an earlier
 * entry fails the whole map.
 */
#include "generator/pkg/jstemplate/tmpl_funcs.h"

#include <string>
#include <string_view>
#include <utility>

#include "generator/internal/format/format.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/markdown/markdown.h"
#include "templating/funcs/funcs.h"

namespace generator::jstemplate {
namespace {

namespace tt = templating::texttemplate;
using tt::Value;

support::Error WrongArgs(std::string_view name, std::size_t want, std::size_t got) {
  return support::Errorf("wrong number of args for %s: want %d got %d", name, want, got);
}

// Template integers may arrive signed or unsigned, and both are accepted. A string such as "4" is
// refused, not converted.
support::Result<long long> IntArg(const Value& v) {
  if (v.kind() == Value::Kind::Int) return static_cast<long long>(v.AsInt());
  if (v.kind() == Value::Kind::Uint) return static_cast<long long>(v.AsUint());
  return std::unexpected(support::Errorf("wrong type for value; expected int; got %s", v.TypeName()));
}

support::Result<std::string> TextArg(const Value& v) {
  if (v.kind() == Value::Kind::String) return v.AsString();
  return std::unexpected(support::Errorf("wrong type for value; expected string; got %s", v.TypeName()));
}

}  // namespace

// With count 2, "a\n\nb\n" becomes "  a\n\n  b\n": the blank line and the empty piece after the
// last line break get no padding.
support::Result<std::string> IndentPresent(long long count, std::string_view text) {
  // Must come before the cast below, which would turn -1 into an enormous length.
  if (count < 0) return std::unexpected(support::Errorf("indentPresent: negative count %d", count));
  const std::string pad(static_cast<std::size_t>(count), ' ');
  std::string out;
  // Room for four padded lines is only a first guess; the string grows when there are more.
  out.reserve(text.size() + pad.size() * 4);
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // A line made only of blanks is not empty and is padded like the others.
    if (!line.empty()) out += pad;
    out.append(line);
    // Leaving before the line break is added keeps a text without a final "\n" that way.
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    start = nl + 1;
  }
  return out;
}

support::Result<tt::FuncMap> getTmplFuncsMap(const support::Context& ctx, const Config& cfg) {
  // The functions keep their own copy of the configuration.
  auto conf = std::make_shared<const Config>(cfg);
  tt::FuncMap m;
  m["isFeatureUsed"] = [conf, ctx](std::span<const Value> a) -> support::Result<Value> {
    if (a.size() != 1) return std::unexpected(WrongArgs("isFeatureUsed", 1, a.size()));
    auto name = TextArg(a[0]);
    if (!name) return std::unexpected(name.error());
    // Without a feature service every feature counts as unused. The argument was checked before,
    // so a wrong call fails here too.
    if (conf->Subsystem == nullptr || !conf->Subsystem->Features) return Value(false);
    return Value(conf->Subsystem->Features->IsFeatureUsed(ctx, *name));
  };
  m["adjustHeadings"] = [](std::span<const Value> a) -> support::Result<Value> {
    if (a.size() != 2) return std::unexpected(WrongArgs("adjustHeadings", 2, a.size()));
    auto level = IntArg(a[0]);
    if (!level) return std::unexpected(level.error());
    auto text = TextArg(a[1]);
    if (!text) return std::unexpected(text.error());
    auto out = markdown::AdjustHeadings(static_cast<int>(*level), *text);
    if (!out) return std::unexpected(out.error());
    return Value(std::move(*out));
  };
  // Arguments are accepted and ignored.
  m["skipFormat"] = [](std::span<const Value>) -> support::Result<Value> {
    return Value(std::string(format::kNoFormatMarker));
  };
  m["indentPresent"] = [](std::span<const Value> a) -> support::Result<Value> {
    if (a.size() != 2) return std::unexpected(WrongArgs("indentPresent", 2, a.size()));
    auto count = IntArg(a[0]);
    if (!count) return std::unexpected(count.error());
    auto text = TextArg(a[1]);
    if (!text) return std::unexpected(text.error());
    auto out = IndentPresent(*count, *text);
    if (!out) return std::unexpected(out.error());
    return Value(std::move(*out));
  };
  for (const auto& [name, fn] : templating::funcs::General()) {
    // `emplace` would silently keep the earlier function, so the clash has to be looked for first.
    if (m.contains(name)) return std::unexpected(support::Errorf("duplicate function: %s", name));
    m.emplace(name, fn);
  }
  return m;
}

}  // namespace generator::jstemplate
