/*
 * Converts values recursively in both directions between scripts and templates, and installs the
 * hook through which templates call host methods. Both kinds of call follow the same path:
 * arguments go through ToHostValue, the call runs, and its result or error comes back through
 * ToTemplateValue. Converted functions and references carry what they need with them, because they
 * can be used long after the conversion has returned.
 */
#include "templating/internal/utils/values.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

namespace templating::utils {
namespace js = support::js;
namespace tt = texttemplate;

tt::Value ToTemplateValue(const js::HostValue& v, js::Runtime* rt, const support::Context& ctx) {
  using K = js::HostValue::Kind;
  switch (v.kind()) {
    case K::Undefined: return tt::Value();
    case K::Null: return tt::Value::Nil();
    case K::Bool: return tt::Value(v.AsBool());
    case K::Int64: return tt::Value(static_cast<long long>(v.AsInt()));
    case K::Float64: return tt::Value(v.AsNumber());
    // Passes the `decimal` field, not a number; ToHostValue has no case that would turn it back
    // into a BigInt.
    case K::BigInt: return tt::Value(v.AsBigInt()->decimal);
    case K::String: return tt::Value(v.AsString());
    case K::List: {
      tt::List out;
      for (const auto& e : *v.AsList()) out.push_back(ToTemplateValue(e, rt, ctx));
      return tt::Value(std::move(out));
    }
    case K::Map: {
      tt::Entries out;
      for (const auto& [k, e] : *v.AsMap()) out.emplace_back(k, ToTemplateValue(e, rt, ctx));
      return tt::Value::MakeMap(std::move(out));
    }
    case K::Function: {
      // Copied so that the template function does not depend on `v`, which may be gone when a
      // template calls it. `rt` is captured as a plain pointer and must outlive the function.
      js::Function fn = *v.AsFunction();
      return tt::Value(tt::Func([fn, rt, ctx](std::span<const tt::Value> args) -> support::Result<tt::Value> {
        // Checked at the call, so data that merely contains a function still converts without a
        // runtime.
        if (!rt) return std::unexpected(support::New("script function without its runtime"));
        std::vector<js::HostValue> in;
        for (const auto& a : args) in.push_back(ToHostValue(a));
        auto r = rt->Call(ctx, fn, in);
        if (!r) return std::unexpected(r.error());
        // Passing the same runtime on keeps a function returned by this one callable too.
        return ToTemplateValue(*r, rt, ctx);
      }));
    }
    case K::Native: {
      const js::HostFunction* fn = v.AsNative();
      (void)fn;
      return tt::Value(tt::Func([](std::span<const tt::Value>) -> support::Result<tt::Value> {
        return std::unexpected(support::New("host script functions cannot be called from templates"));
      }));
    }
    case K::Object: {
      const js::HostObject* o = v.AsObject();
      if (!o->Alive()) return tt::Value();
      // The owner, or failing that a lock on the scope, travels with the reference so that the
      // record stays alive while the template value is in use.
      std::shared_ptr<const void> keep = o->owner ? std::shared_ptr<const void>(o->owner) : o->scope.lock();
      return tt::Value::Of(o->ref, std::move(keep));
    }
  }
  return tt::Value();
}

js::HostValue ToHostValue(const tt::Value& v) {
  using K = tt::Value::Kind;
  switch (v.kind()) {
    case K::Invalid: return js::HostValue();
    case K::Nil: return js::HostValue(js::Null{});
    case K::Bool: return js::HostValue(v.AsBool());
    case K::Int: return js::HostValue(static_cast<long long>(v.AsInt()));
    // Doubles hold whole numbers exactly up to 2^53, so 9007199254740993 arrives as
    // 9007199254740992.
    case K::Uint: return js::HostValue(static_cast<double>(v.AsUint()));
    case K::Float: return js::HostValue(v.AsFloat());
    case K::String: return js::HostValue(v.AsString());
    // A script function handed to a template and passed back as an argument therefore arrives as
    // undefined.
    case K::Func: return js::HostValue();
    case K::List:
    case K::Map:
    case K::Ref: break;
  }
  // Tested before the copying branches so that records stay live references; other references are
  // copied below as lists or maps.
  if (v.kind() == K::Ref && v.AsRef().Kind() == support::reflect::Kind::Record) {
    return js::HostValue(js::HostObject::Shared(v.AsRef(), std::const_pointer_cast<void>(v.Keep())));
  }
  if (v.IsListLike()) {
    js::List out;
    for (std::size_t i = 0, n = v.Len(); i < n; ++i) out.push_back(ToHostValue(v.Element(i)));
    return js::HostValue(std::move(out));
  }
  js::Map out;
  // Keys become their printed text. Keys that print alike are both appended, not merged.
  for (const auto& [k, e] : v.MapEntries()) out.emplace_back(tt::PrintValue(k), ToHostValue(e));
  return js::HostValue(std::move(out));
}

void UseScriptMethodsInTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Tables are registered before records of the type are used (the engine layer's rule), so
    // each thread keeps the table it first found per type: field reads stay free of locks.
    auto find = [](const support::reflect::TypeInfo& type, std::string_view name) -> const js::HostMethod* {
      thread_local std::unordered_map<const support::reflect::TypeInfo*, std::shared_ptr<const std::vector<js::HostMethod>>>
          tables;
      auto it = tables.find(&type);
      // A null table is cached as well, so a type without methods is looked up once per thread,
      // and a later registration is not seen by that thread.
      if (it == tables.end()) it = tables.emplace(&type, js::HostMethodsOf(type)).first;
      if (!it->second) return nullptr;
      // The returned pointer stays valid because the thread's cache shares ownership of the
      // vector.
      for (const auto& m : *it->second)
        if (m.name == name) return &m;
      return nullptr;
    };
    tt::SetMethodHook({
        [find](const support::reflect::TypeInfo& type, std::string_view name) { return find(type, name) != nullptr; },
        [find](const tt::Value& self, std::string_view name, std::span<const tt::Value> args) -> support::Result<tt::Value> {
          auto method = find(self.AsRef().Type(), name);
          if (!method) return std::unexpected(support::Errorf("method %s not found", name));
          std::vector<js::HostValue> in;
          in.reserve(args.size());
          for (const auto& a : args) in.push_back(ToHostValue(a));
          // The hook receives no context from the template, so the method runs under the
          // background one.
          js::CallContext::HostCall call{
              in, js::HostValue(js::HostObject::Shared(self.AsRef(), std::const_pointer_cast<void>(self.Keep()))),
              support::Background()};
          js::CallContext c(call);
          auto r = method->call(self.AsRef(), c);
          if (!r) return std::unexpected(r.error());
          // No runtime is passed, so a script function in the result becomes one that fails when
          // called.
          return ToTemplateValue(*r);
        }});
  });
}

}  // namespace templating::utils
