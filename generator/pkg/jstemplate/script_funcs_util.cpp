/*
 * Fills a function map with general-purpose helpers for scripts, covering logging, quoting, debug
 * text, timeouts and a few checks and conversions, and holds the logger and step objects some of
 * them hand out. Each entry is a lambda that reads its arguments from the call and returns a host
 * value or an error. The method tables of the two object types are registered once, before the
 * entries are made, and each object shares ownership of the struct it points to. Debug rendering
 * runs through one size-limited printer, which log fields also use when a value has no JSON form.
 */
#include "generator/pkg/jstemplate/script_funcs_util.h"
#include "generator/pkg/jstemplate/script_host.h"

#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/env/env.h"
#include "generator/internal/executor/values.h"
#include "generator/internal/terraform/terraform.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/jstemplate/script_args.h"
#include "generator/pkg/logging/logging.h"
#include "support/reflect/reflect.h"
#include "support/text/base64.h"
#include "support/yaml/node.h"

namespace generator::jstemplate {

// The logger and step objects scripts receive.
struct ScriptLogger {
  // May be null; each method checks it first, so scripts can call an empty logger without effect.
  logging::LoggerPtr Log;
};
VANTOREL_OPAQUE(ScriptLogger, "logging.Logger");
struct ScriptStep {
  // Null when the step was started from an empty logger; ending it then does nothing.
  logging::StepPtr Step;
};
VANTOREL_OPAQUE(ScriptStep, "logging.Step");

namespace script_funcs_util_detail {

namespace js = support::js;
namespace r = support::reflect;
using js::HostValue;
using Result = support::Result<HostValue>;
using script_args::Text;

// ---- debug rendering

class Printer {
 public:
  // Holds the state of one rendering: the text so far, the nesting path and whether the byte limit
  // was hit. Make a new one for each value, since `Take` moves the text out.
  Printer(std::size_t maxDepth, std::size_t maxBytes) : maxDepth_(maxDepth), maxBytes_(maxBytes) {}

  // `depth` counts the containers around `v`. With a maximum depth of 1, [1, [2, 3]] gives "[1
  // [...]]": the outer list is entered at depth 0, the inner one is met at depth 1 and
  // abbreviated. Script lists and maps are not entered in `path_`, so the depth limit is what ends
  // one that contains itself.
  void Value(const HostValue& v, std::size_t depth) {
    if (Full()) return;
    using K = HostValue::Kind;
    switch (v.kind()) {
      case K::Undefined:
      case K::Null: Put("<nil>"); return;
      case K::Bool:
      case K::Int64:
      case K::Float64:
      case K::String: Put(v.ToString()); return;
      case K::BigInt: Put(v.AsBigInt()->decimal); return;
      case K::Function:
      case K::Native: Put("func(...)"); return;
      case K::List: {
        if (depth >= maxDepth_) return Put("[...]");
        Put("[");
        bool first = true;
        for (const HostValue& item : *v.AsList()) {
          if (!first) Put(" ");
          first = false;
          Value(item, depth + 1);
          // Once the limit is hit `Put` drops everything, so leaving here only saves walking the
          // rest of a long list.
          if (Full()) return;
        }
        Put("]");
        return;
      }
      case K::Map: {
        if (depth >= maxDepth_) return Put("map[...]");
        Put("map[");
        bool first = true;
        for (const auto& [key, item] : *v.AsMap()) {
          if (!first) Put(" ");
          first = false;
          Put(key);
          Put(":");
          Value(item, depth + 1);
          if (Full()) return;
        }
        Put("]");
        return;
      }
      case K::Object: {
        const js::HostObject* o = v.AsObject();
        // The reference of an expired object points into a tree that may be gone, so this test has
        // to come before `ref` is touched.
        if (!o->Alive()) return Put("<expired>");
        Ref(o->ref, depth);
        return;
      }
    }
  }

  // Renders a reflected host value. Scalars return early and skip the depth and cycle checks;
  // `Any` and `Optional` are unwrapped at the same depth, because they add no visible nesting.
  void Ref(r::AnyRef ref, std::size_t depth) {
    if (Full()) return;
    if (!ref.Valid()) return Put("<nil>");
    const r::Kind k = ref.Kind();
    if (k == r::Kind::Bool) return Put(ref.Bool() ? "true" : "false");
    if (r::IsSignedInt(k)) return Put(std::to_string(ref.Int()));
    if (r::IsUnsignedInt(k)) return Put(std::to_string(ref.Uint()));
    if (r::IsFloat(k) || r::IsComplex(k)) return Put(ref.String());
    if (k == r::Kind::String) return Put(ref.Text());
    if (k == r::Kind::Any) {
      r::AnyValue* held = ref.HeldAny();
      if (held == nullptr || held->Empty()) return Put("<nil>");
      return Ref(held->Ref(), depth);
    }
    if (k == r::Kind::Optional) {
      if (ref.IsNil()) return Put("<nil>");
      return Ref(ref.Elem(), depth);
    }
    if (depth >= maxDepth_) return Put("...");
    // A value met again inside itself is written as a marker.
    const std::pair<const void*, const r::TypeInfo*> id{ref.Address(), &ref.Type()};
    // The type is part of the key because a record and its first field can share one address; by
    // address alone that field would be taken for a cycle. The path holds only values still open,
    // so one shared by two siblings is written out twice.
    if (std::find(path_.begin(), path_.end(), id) != path_.end()) return Put("<cycle " + ref.Type().Name() + ">");
    path_.push_back(id);
    if (k == r::Kind::Record) {
      if (ref.NumFields() == 0) {
        Put("{}");
      } else {
        Put("{");
        const auto fields = ref.Type().Fields();
        bool first = true;
        for (std::size_t i = 0; i < fields.size() && !Full(); ++i) {
          // Unexported fields are skipped without a separator, which is why `first` is used here
          // rather than `i > 0`.
          if (!fields[i].Exported()) continue;
          if (!first) Put(" ");
          first = false;
          Put(fields[i].Name());
          Put(":");
          Ref(ref.Field(i), depth + 1);
        }
        Put("}");
      }
    } else if (k == r::Kind::Map) {
      Put("map[");
      bool first = true;
      ref.ForEachEntry([&](r::AnyRef key, r::AnyRef value) {
        if (!first) Put(" ");
        first = false;
        Ref(key, depth + 1);
        Put(":");
        Ref(value, depth + 1);
        return !Full();
      });
      Put("]");
    } else if (k == r::Kind::List || k == r::Kind::Array) {
      Put("[");
      for (std::size_t i = 0; i < ref.Len() && !Full(); ++i) {
        if (i > 0) Put(" ");
        Ref(ref.Index(i), depth + 1);
      }
      Put("]");
    } else {
      Put(ref.String());
    }
    // Must match the `push_back` above. Nothing between the two returns from this function, even
    // when the text is full; an entry left behind would make a later sibling look like a cycle.
    path_.pop_back();
  }

  // The "..." comes on top of the limit, so the result can be three bytes longer than `maxBytes_`.
  std::string Take() {
    if (full_) out_ += "...";
    return std::move(out_);
  }

 private:
  bool Full() const { return full_; }
  // Keeps `out_` at or below `maxBytes_`, so the subtraction cannot wrap. With a limit of 4 and
  // "abc" written, "de" adds only "d" and `Take` returns "abcd...". Text that fits exactly does
  // not set `full_`. The cut counts bytes, not characters.
  void Put(std::string_view s) {
    if (full_) return;
    if (out_.size() + s.size() > maxBytes_) {
      out_.append(s.substr(0, maxBytes_ - out_.size()));
      full_ = true;
      return;
    }
    out_.append(s);
  }

  std::size_t maxDepth_;
  std::size_t maxBytes_;
  bool full_ = false;
  std::string out_;
  std::vector<std::pair<const void*, const r::TypeInfo*>> path_;
};

// ---- quoting

// Printable as a script user reads it: letters, marks, numbers, punctuation, symbols and the
// ASCII space; separators, controls, format, private-use, surrogate and unassigned code points
// are not.
bool Printable(utf8proc_int32_t cp) {
  // The ASCII space is itself in category Zs, so it has to be let through before the switch
  // rejects that category.
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO: return false;
    default: return true;
  }
}

// Writes exactly `digits` lower-case digits, highest first and padded with zeros: 7 with two
// digits gives "07". Bits above the requested width are dropped.
void AppendHex(std::string& out, std::uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

}  // namespace script_funcs_util_detail

std::string QuoteText(std::string_view text) {
  using script_funcs_util_detail::AppendHex;
  using script_funcs_util_detail::Printable;
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t cp = -1;
    const utf8proc_ssize_t n =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    // Only one byte is consumed, so decoding picks up again at the next one: the bytes C3 28 give
    // \xc3 followed by a plain "(".
    if (n <= 0 || cp < 0) {  // one byte of invalid UTF-8
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    const std::string_view raw = text.substr(i, static_cast<std::size_t>(n));
    i += static_cast<std::size_t>(n);
    switch (cp) {
      // `continue` goes on with the while loop, not the switch; that is sound because `i` was
      // already moved past this code point.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      AppendHex(out, static_cast<std::uint32_t>(cp), 2);
    } else if (Printable(cp)) {
      out += raw;
    } else if (cp < 0x10000) {
      out += "\\u";
      AppendHex(out, static_cast<std::uint32_t>(cp), 4);
    } else {
      out += "\\U";
      AppendHex(out, static_cast<std::uint32_t>(cp), 8);
    }
  }
  out += '"';
  return out;
}

namespace script_funcs_util_detail {

// ---- the logger object

logging::Fields FieldsOf(const HostValue& v) {
  // Anything but a map, a missing argument included, yields no fields. Kinds without a case of
  // their own go through JSON, and a value that cannot be converted is logged as its debug text
  // instead of being lost.
  logging::Fields out;
  const js::Map* map = v.AsMap();
  if (map == nullptr) return out;
  for (const auto& [key, value] : *map) {
    switch (value.kind()) {
      case HostValue::Kind::String: out.push_back(logging::String(key, value.AsString())); break;
      case HostValue::Kind::Int64: out.push_back(logging::Int(key, value.AsInt())); break;
      case HostValue::Kind::Bool: out.push_back(logging::Bool(key, value.AsBool())); break;
      default: {
        auto json = executor::ToJSON(value);
        out.push_back(json ? logging::Any(key, *json) : logging::String(key, DebugString(value)));
      }
    }
  }
  return out;
}

// `held` is passed twice: as the value referred to and as its owner, so the struct lives as long
// as the script's object does. A null `log` is accepted.
HostValue LoggerObject(logging::LoggerPtr log) {
  auto held = std::make_shared<ScriptLogger>(ScriptLogger{std::move(log)});
  return HostValue(js::HostObject::Shared(r::AnyRef::Of(*held), held));
}

using script_host::Method;

// Runs each time a function map is filled, possibly from several threads; the flag lets only the
// first call register.
void RegisterLoggerMethods() {
  static std::once_flag once;
  std::call_once(once, [] {
    using C = js::CallContext;
    using L = ScriptLogger;
    // Turns a member pointer of the logger into a script method that takes the message first and
    // an optional map of fields second.
    auto level = [](void (logging::Logger::*m)(std::string_view, logging::Fields) const) {
      return [m](L& l, C& c) -> Result {
        if (l.Log) ((*l.Log).*m)(c.Argument(0).ToString(), FieldsOf(c.Argument(1)));
        return HostValue();
      };
    };
    js::RegisterHostMethods(
        r::TypeOf<L>(),
        {Method<L>("Debug", level(&logging::Logger::Debug)), Method<L>("Info", level(&logging::Logger::Info)),
         Method<L>("Warn", level(&logging::Logger::Warn)), Method<L>("Error", level(&logging::Logger::Error)),
         Method<L>("Github",
                   [](L& l, C& c) -> Result {
                     if (l.Log) l.Log->Github(c.Argument(0).ToString());
                     return HostValue();
                   }),
         Method<L>("Scope",
                   [](L& l, C& c) -> Result {
                     // Returns another empty logger rather than undefined, so chained calls in a
                     // script keep working.
                     if (!l.Log) return LoggerObject(nullptr);
                     return LoggerObject(l.Log->Scope(c.Argument(0).ToString()));
                   }),
         Method<L>("With",
                   [](L& l, C& c) -> Result {
                     if (!l.Log) return LoggerObject(nullptr);
                     return LoggerObject(l.Log->With(FieldsOf(c.Argument(0))));
                   }),
         Method<L>("StartStep", [](L& l, C& c) -> Result {
           // A step object is returned even without a logger, so the script can end it without
           // checking.
           auto step = std::make_shared<ScriptStep>(
               ScriptStep{l.Log ? l.Log->StartStep(c.Argument(0).ToString()) : logging::StepPtr()});
           return HostValue(js::HostObject::Shared(r::AnyRef::Of(*step), step));
         })});
    auto end = [](void (logging::Step::*m)()) {
      return [m](ScriptStep& s, C&) -> Result {
        if (s.Step) ((*s.Step).*m)();
        return HostValue();
      };
    };
    js::RegisterHostMethods(r::TypeOf<ScriptStep>(), {Method<ScriptStep>("Fail", end(&logging::Step::Fail)),
                                                      Method<ScriptStep>("Skip", end(&logging::Step::Skip)),
                                                      Method<ScriptStep>("Succeed", end(&logging::Step::Succeed))});
  });
}

}  // namespace script_funcs_util_detail

std::string DebugString(const support::js::HostValue& value, std::size_t maxDepth, std::size_t maxBytes) {
  using namespace script_funcs_util_detail;
  Printer p(maxDepth, maxBytes);
  p.Value(value, 0);
  return p.Take();
}

// `ctx` is copied into the lambdas that need it, so the caller's variable need not outlive the
// map.
void AddUtilityScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                           const Config& /*cfg*/, const types::Target& /*target*/) {
  using namespace script_funcs_util_detail;
  RegisterLoggerMethods();

  // The logger is looked up at each call, but from the captured creation context, not from the
  // context of the running call.
  funcs["logger"] = [ctx](templating::CallContext&) -> Result { return LoggerObject(logging::From(ctx)); };

  funcs["logWarning"] = [ctx](templating::CallContext& c) -> Result {
    const std::string message = Text(c, 0);
    const std::int64_t line = script_args::Integer(c.Argument(1));
    auto node = std::make_shared<support::yaml::Node>();
    // Clamped before narrowing, so an oversized line number becomes INT_MAX instead of wrapping.
    // The node exists only to carry the position into the error.
    node->Line = static_cast<int>(std::clamp<std::int64_t>(line, INT_MIN, INT_MAX));
    node->Column = 0;
    logging::LogWarning(ctx, "validation warning",
                        errors::MakeError(errors::ValidationError{
                            .Message = message, .Node = std::move(node), .Severity = errors::SeverityWarn}));
    return HostValue(js::Null{});
  };

  funcs["quote"] = [](templating::CallContext& c) -> Result { return HostValue(QuoteText(Text(c, 0))); };

  // Takes the callback, the limit in milliseconds, and the job and name used in the timeout
  // message. The callback's own result is dropped: the script gets undefined or, on a timeout, an
  // error.
  funcs["withTimeout"] = [](templating::CallContext& c) -> Result {
    const HostValue callback = c.Argument(0);
    const std::int64_t ms = script_args::Integer(c.Argument(1));
    const std::string job = Text(c, 2);
    const std::string name = Text(c, 3);
    const js::Function* fn = callback.AsFunction();
    if (fn == nullptr) return HostValue();  // nothing to run
    js::CallContext& call = c.Call();
    if (call.FromHost()) return std::unexpected(support::New("withTimeout must be called from a script"));
    const support::Context run = call.context();
    // `limited` derives from the calling run, so it also ends when that run does. A negative limit
    // counts as 0. The upper bound of 2^40 ms, about 34 years, still fits in 64 bits as
    // nanoseconds (about 1.1e18).
    auto [limited, cancel] =
        support::WithTimeout(run, std::chrono::milliseconds(std::clamp<std::int64_t>(ms, 0, INT64_C(1) << 40)));
    js::Runtime& rt = call.runtime();
    // Nested on this runtime's own thread: a callback past the limit is stopped before the
    // script resumes, so the engine never runs two things at once.
    auto result = rt.WithTimeout(limited, [&]() -> Result { return rt.Call(limited, *fn, {}); });
    // All three parts matter: a callback that finished is not a timeout even if the deadline has
    // since passed, and when the run itself has ended the failure belongs to the run, not to this
    // limit.
    const bool timedOut = !result && !run.Done() && support::Is(limited.Err(), support::ErrDeadlineExceeded);
    cancel();
    if (timedOut) return std::unexpected(support::Errorf("withTimeout timed out for job %s %s", job, name));
    // The calling run ending stops the script as well; an exception of the callback does not.
    if (!result && run.Done()) return std::unexpected(result.error());
    return HostValue();
  };

  funcs["debug"] = [](templating::CallContext& c) -> Result {
    std::string out;
    const std::size_t n = c.Call().NumArguments();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ", ";
      out += DebugString(c.Argument(i));
      // Checked after each value, so `out` may pass 64 KiB for a moment before it is cut back; the
      // remaining arguments are then not rendered.
      if (out.size() > 64 * 1024) {
        out.resize(64 * 1024);
        out += "...";
        break;
      }
    }
    return HostValue(std::move(out));
  };

  funcs["isDebug"] = [](templating::CallContext&) -> Result { return HostValue(env::IsDebug()); };

  funcs["isRE2Regex"] = [](templating::CallContext& c) -> Result {
    RE2::Options options;
    // RE2 logs patterns it cannot parse by default, but here a bad pattern is an ordinary answer.
    // The pattern is only compiled, never matched: "(?=a)" gives false, since RE2 has no
    // lookahead.
    options.set_log_errors(false);
    const std::string pattern = Text(c, 0);
    RE2 re(pattern, options);
    return HostValue(re.ok());
  };

  funcs["base64Encode"] = [](templating::CallContext& c) -> Result {
    return HostValue(support::text::EncodeBase64(Text(c, 0)));
  };

  funcs["jsonToHCLExpression"] = [](templating::CallContext& c) -> Result {
    return HostValue(terraform::JSONToHCLExpression(Text(c, 0)));
  };
}

}  // namespace generator::jstemplate
