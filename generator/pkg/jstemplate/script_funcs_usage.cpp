/*
 * Gives scripts what they need to write usage examples: choosing operations, building usage
 * contexts, formatting snippets, asking whether a feature is used, and a helper for example
 * records. `AddUsageScriptFuncs` has the helper's host methods registered once per process, then
 * enters closures that share one copy of the configuration. Record arguments arrive as host
 * objects and are unwrapped to the records they hold; usage contexts, which refer to such records,
 * go back wrapped together with the origins of those arguments. Without a run, the questions about
 * server selection and used features are answered with false.
 */
#include "generator/pkg/jstemplate/script_funcs_usage.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/lockfile/lockfile.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/examples/examples.h"
#include "generator/internal/format/format.h"
#include "generator/internal/readme/usage_examples.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/jstemplate/precalculator.h"
#include "generator/pkg/jstemplate/script_args.h"
#include "generator/pkg/jstemplate/script_host.h"
#include "generator/pkg/logging/logging.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/node.h"

namespace generator::jstemplate {

// The examples utility object scripts receive from `examplesHelper`.
struct ExamplesHelper {
  examples::Examples Examples;
};
VANTOREL_OPAQUE(ExamplesHelper, "examples.Examples");

namespace script_funcs_usage_detail {

namespace js = support::js;
namespace r = support::reflect;
using js::HostValue;
using Result = support::Result<HostValue>;
using script_args::Text;

// "fn: sdk must be an SDK, got string".
support::Error Mismatch(std::string_view function, std::string_view what, const HostValue& got) {
  const char* kind = what == "sdk" ? "an SDK" : "an Operation";
  return support::Errorf("%s: %s must be %s, got %s", function, what, kind, HostTypeName(got));
}

// Null when the engine has no run or the run has no configuration, so callers test the result. The
// pointer is borrowed from the run.
const configuration::Config* GenerationConfigOf(const Config& cfg) {
  if (cfg.Subsystem == nullptr || !cfg.Subsystem->Config) return nullptr;
  return cfg.Subsystem->Config.get();
}

// Whether the snippets select a server (`usageSnippets.serverToShowInSnippets` is set).
bool ServerSelection(const Config& cfg) {
  // The snippets section is optional, so it is tested before its server text is read.
  const configuration::Config* c = GenerationConfigOf(cfg);
  return c != nullptr && c->Generation.UsageSnippets && !c->Generation.UsageSnippets->ServerToShowInSnippets.str().empty();
}

// A scope object of the script: `OpFilter` and `Feature` texts, `IsGlobal` a boolean, `Value`
// optional.
support::Result<ast::UsageExampleScope> ScopeOf(const HostValue& v, std::size_t index) {
  // Stops at the first field that is absent or of the wrong kind, without coercion: `IsGlobal: 1`
  // is an error, not true. The index counts from 0, so a second scope with that value gives
  // "selectExampleOperations: scope 1: IsGlobal must be a boolean".
  const js::Map* map = v.AsMap();
  auto bad = [&](std::string_view why) {
    return std::unexpected(support::Errorf("selectExampleOperations: scope %d: %s", static_cast<long long>(index), why));
  };
  if (map == nullptr) return bad("not an object, got " + HostTypeName(v));
  const HostValue* filter = v.Find("OpFilter");
  const HostValue* feature = v.Find("Feature");
  const HostValue* global = v.Find("IsGlobal");
  if (filter == nullptr || !filter->IsString()) return bad("OpFilter must be a string");
  if (feature == nullptr || !feature->IsString()) return bad("Feature must be a string");
  if (global == nullptr || global->kind() != HostValue::Kind::Bool) return bad("IsGlobal must be a boolean");
  ast::UsageExampleScope scope{.OpFilter = filter->AsString(), .Feature = feature->AsString(), .IsGlobal = global->AsBool()};
  if (const HostValue* value = v.Find("Value")) {
    scope.Value = script_host::ToAny(*value);
  }
  return scope;
}

template <class T>
HostValue Shared(std::shared_ptr<T> value) {
  return script_host::Owned(std::move(value));
}

using script_host::Method;

// A record of type T held by the argument, shared with the script's object when that owns it
// (later changes through either reach both) and copied otherwise; null when the argument holds
// no T.
template <class T>
std::shared_ptr<T> SharedArg(const HostValue& v) {
  const js::HostObject* origin = nullptr;
  T* p = script_host::As<T>(v, &origin);
  if (p == nullptr) return nullptr;
  // The aliasing constructor: the result points to the record `p` but shares the owner's count. A
  // record inside a larger object therefore keeps that whole object alive, and no second owner
  // tries to free it.
  if (origin != nullptr && origin->owner) return std::shared_ptr<T>(origin->owner, p);
  return std::make_shared<T>(*p);
}

// The operation examples an argument gives: an `OperationExamples` record (copied), or a plain
// object whose `Parameters`, `RequestBody` and `Responses` hold the records the helper makes.
support::Result<config::lockfile::OperationExamples> OperationExamplesArg(const HostValue& v) {
  namespace lf = config::lockfile;
  if (auto* given = script_host::As<lf::OperationExamples>(v)) return *given;
  if (v.AsMap() == nullptr) {
    return std::unexpected(support::Errorf("Set: value must be operation examples, got %s", HostTypeName(v)));
  }
  lf::OperationExamples out;
  // Fills one part and leaves it null when the key is absent or nullish, so an object with
  // `Parameters` alone is accepted. The element type of the field decides which record is looked
  // for. The record found is shared where its object has an owner, so later changes by the script
  // reach it.
  auto part = [&](const char* key, auto& field) -> support::Error {
    using Want = typename std::remove_reference_t<decltype(field)>::element_type;
    const HostValue* item = v.Find(key);
    if (item == nullptr || item->IsNullish()) return {};
    field = SharedArg<Want>(*item);
    if (!field) return support::Errorf("Set: %s must be a map the examples helper made, got %s", key, HostTypeName(*item));
    return {};
  };
  if (support::Error err = part("Parameters", out.Parameters)) return std::unexpected(err);
  if (support::Error err = part("RequestBody", out.RequestBody)) return std::unexpected(err);
  if (support::Error err = part("Responses", out.Responses)) return std::unexpected(err);
  return out;
}

// `Set`, `Get`, `Has`, `Delete`, `Keys` and `Len` of a text-keyed map of the examples helper.
// `Get` gives the entry itself where entries are shared records (changes reach the map), a
// copy where they are held by value; null when the key is absent.
template <class M, class ToValue, class FromValue>
std::vector<js::HostMethod> MapMethods(ToValue toValue, FromValue fromValue) {
  using C = js::CallContext;
  return {
      Method<M>("Set",
                [toValue](M& m, C& c) -> Result {
                  // The value is converted before the map is touched, so a failed `Set` changes
                  // nothing. Keys go through `ToString`, so an entry set under the number 200 is
                  // found again under the text '200'.
                  auto value = toValue(c.Argument(1));
                  if (!value) return std::unexpected(value.error());
                  m.Set(c.Argument(0).ToString(), std::move(*value));
                  return HostValue();
                }),
      Method<M>("Get",
                [fromValue](M& m, C& c) -> Result {
                  auto [value, found] = m.Get(c.Argument(0).ToString());
                  if (!found) return HostValue(js::Null{});
                  return fromValue(value);
                }),
      Method<M>("Has", [](M& m, C& c) -> Result { return HostValue(m.Has(c.Argument(0).ToString())); }),
      Method<M>("Delete",
                [](M& m, C& c) -> Result {
                  m.Delete(c.Argument(0).ToString());
                  return HostValue();
                }),
      Method<M>("Keys",
                [](M& m, C&) -> Result {
                  js::List keys;
                  m.Keys()([&](const std::string& k) {
                    keys.emplace_back(k);
                    return true;
                  });
                  return HostValue(std::move(keys));
                }),
      Method<M>("Len", [](M& m, C&) -> Result { return HostValue(static_cast<long long>(m.Len())); }),
  };
}

// Entries that are shared records: the argument's record (shared or copied), the entry itself.
template <class T>
auto SharedEntry(std::string_view what) {
  // The lambda keeps `what` as a view, so the text must live as long as the registered methods;
  // the callers here pass literals.
  return [what](const HostValue& v) -> support::Result<std::shared_ptr<T>> {
    auto p = SharedArg<T>(v);
    if (!p) return std::unexpected(support::Errorf("Set: value must be %s, got %s", what, HostTypeName(v)));
    return p;
  };
}
template <class T>
HostValue EntryValue(const std::shared_ptr<T>& p) {
  // An entry stored as a null pointer reads as null, just as an absent key does; `Has` tells the
  // two apart.
  if (!p) return HostValue(js::Null{});
  return script_host::Owned(p);
}

// The maps nest: `Examples` holds `ExampleMap` records, which hold `OperationExamples`; a
// `ResponsesExamplesMap` holds `ValueMap` records, which hold YAML nodes. The four types get the
// same six methods and differ in how an entry is converted on the way in and out.
void RegisterExampleMapMethods() {
  namespace lf = config::lockfile;
  js::RegisterHostMethods(r::TypeOf<lf::Examples>(),
                          MapMethods<lf::Examples>(SharedEntry<lf::ExampleMap>("an operation examples map"),
                                                   EntryValue<lf::ExampleMap>));
  // Entries here are held by value, so a script that replaces a part of what `Get` gave has to
  // `Set` the entry again. The parts themselves are shared pointers, so a change inside one shows
  // in the map at once.
  js::RegisterHostMethods(r::TypeOf<lf::ExampleMap>(),
                          MapMethods<lf::ExampleMap>(OperationExamplesArg, [](const lf::OperationExamples& e) {
                            return script_host::Owned(std::make_shared<lf::OperationExamples>(e));
                          }));
  js::RegisterHostMethods(r::TypeOf<lf::ValueMap>(),
                          MapMethods<lf::ValueMap>(SharedEntry<support::yaml::Node>("a YAML node"),
                                                   EntryValue<support::yaml::Node>));
  js::RegisterHostMethods(r::TypeOf<examples::ResponsesExamplesMap>(),
                          MapMethods<examples::ResponsesExamplesMap>(SharedEntry<lf::ValueMap>("a YAML node map"),
                                                                     EntryValue<lf::ValueMap>));
}

// Host methods belong to a C++ type, not to an engine, while `AddUsageScriptFuncs` may run for
// several engines and on several threads. The once flag keeps the registration to a single run and
// makes other callers wait for it.
void RegisterExamplesMethods() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterExampleMapMethods();
    using C = js::CallContext;
    using E = ExamplesHelper;
    js::RegisterHostMethods(
        r::TypeOf<E>(),
        {Method<E>("NewOperationExamplesMap", [](E& e, C&) -> Result { return Shared(e.Examples.NewOperationExamplesMap()); }),
         Method<E>("NewExamplesMap", [](E& e, C&) -> Result { return Shared(e.Examples.NewExamplesMap()); }),
         Method<E>("NewParameterExamples", [](E& e, C&) -> Result { return Shared(e.Examples.NewParameterExamples()); }),
         Method<E>("NewResponsesExamplesMap", [](E& e, C&) -> Result { return Shared(e.Examples.NewResponsesExamplesMap()); }),
         Method<E>("NewYamlNodeMap", [](E& e, C&) -> Result { return Shared(e.Examples.NewYamlNodeMap()); }),
         Method<E>("NewExample",
                   [](E& e, C& c) -> Result {
                     // Stays null when the value is undefined or null, which makes an example
                     // without a node. A given node is copied, so the example does not hold the
                     // script's own node object.
                     support::yaml::NodePtr node;
                     const HostValue arg = c.Argument(1);
                     if (auto* n = script_host::As<support::yaml::Node>(arg)) {
                       node = std::make_shared<support::yaml::Node>(*n);
                     } else if (!arg.IsNullish()) {
                       return std::unexpected(
                           support::Errorf("NewExample: value must be a YAML node, got %s", HostTypeName(arg)));
                     }
                     return Shared(e.Examples.NewExample(c.Argument(0).ToString(), node));
                   }),
         Method<E>("YamlNodeFromString",
                   [](E& e, C& c) -> Result {
                     // Fills the node given, or a new one that is returned.
                     const HostValue arg = c.Argument(1);
                     support::yaml::Node* target = script_host::As<support::yaml::Node>(arg);
                     if (target == nullptr && !arg.IsNullish()) {
                       return std::unexpected(
                           support::Errorf("YamlNodeFromString: node must be a YAML node, got %s", HostTypeName(arg)));
                     }
                     // `fresh` is made only when no node was given, so exactly one of `target` and
                     // `fresh` is set; the dereference in the next call relies on that.
                     auto fresh = target ? nullptr : std::make_shared<support::yaml::Node>();
                     if (support::Error err = e.Examples.YamlNodeFromString(c.Argument(0).ToString(), target ? *target : *fresh)) {
                       return std::unexpected(err);
                     }
                     if (target) return HostValue();
                     return Shared(std::move(fresh));
                   }),
         Method<E>("GetDefaultExampleName",
                   [](E& e, C& c) -> Result {
                     const HostValue arg = c.Argument(0);
                     auto* op = script_host::As<ast::Operation>(arg);
                     if (op == nullptr) return std::unexpected(Mismatch("GetDefaultExampleName", "operation", arg));
                     return HostValue(e.Examples.GetDefaultExampleName(*op));
                   }),
         Method<E>("IsDefaultExample", [](E& e, C& c) -> Result {
           return HostValue(e.Examples.IsDefaultExample(c.Argument(0).ToString()));
         })});
  });
}

}  // namespace script_funcs_usage_detail

// Names the file a snippet is formatted under. A target outside the table lends its own name as
// the extension: `swift` gives `example.swift`. `std::less<>` lets the table be searched with a
// view, without building a string.
std::string UsageSnippetFileName(std::string_view targetName) {
  using namespace script_funcs_usage_detail;
  static const std::map<std::string, std::string, std::less<>> kNames = {
      {"csharp", "Example.cs"}, {"go", "example.go"},   {"java", "Example.java"}, {"php", "example.php"},
      {"python", "example.py"}, {"ruby", "example.rb"}, {"typescript", "example.ts"}, {"unity", "Example.cs"}};
  if (auto it = kNames.find(targetName); it != kNames.end()) return it->second;
  return "example." + std::string(targetName);
}

// Enters the functions into `funcs`, replacing entries of the same names. The closures outlive
// this call, so they hold copies of `ctx` and `target` and share one copy of `cfg`. The run behind
// `cfg.Subsystem` is reached by pointer and must outlive the engine's use of them.
void AddUsageScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                         const Config& cfg, const types::Target& target) {
  using namespace script_funcs_usage_detail;
  RegisterExamplesMethods();
  auto conf = std::make_shared<const Config>(cfg);

  funcs["selectExampleOperations"] = [conf](templating::CallContext& c) -> Result {
    const HostValue sdkArg = c.Argument(0);
    const js::HostObject* origin = nullptr;
    ast::SDK* sdk = script_host::As<ast::SDK>(sdkArg, &origin);
    if (sdk == nullptr) return std::unexpected(Mismatch("selectExampleOperations", "sdk", sdkArg));
    const std::int64_t most = script_args::Integer(c.Argument(1));
    const HostValue scopesArg = c.Argument(2);
    const js::List* list = scopesArg.AsList();
    if (list == nullptr) {
      return std::unexpected(
          support::Errorf("selectExampleOperations: scopes must be an array, got %s", HostTypeName(scopesArg)));
    }
    std::vector<ast::UsageExampleScope> scopes;
    // One bad scope fails the whole call, so a script does not get a selection made from part of
    // its scopes. An empty array passes this loop and reaches the selection as no scopes.
    for (std::size_t i = 0; i < list->size(); ++i) {
      auto scope = ScopeOf((*list)[i], i);
      if (!scope) return std::unexpected(scope.error());
      scopes.push_back(std::move(*scope));
    }
    const bool main = script_args::Boolean(c.Argument(3));
    js::List out;
    for (ast::UsageContext& u : readme::SelectExampleOperations(*sdk, scopes, most, main, ServerSelection(*conf))) {
      // A usage context refers to its SDK by raw pointer, so each result is wrapped with the
      // origin of the SDK argument. Without it, a script could hold a context longer than the SDK
      // it points to.
      out.emplace_back(script_host::Derived(std::make_shared<ast::UsageContext>(std::move(u)), {origin}));
    }
    return HostValue(std::move(out));
  };

  funcs["fileUploadOpPredicate"] = [](templating::CallContext& c) -> Result {
    const HostValue sdkArg = c.Argument(0);
    const HostValue opArg = c.Argument(1);
    ast::SDK* sdk = script_host::As<ast::SDK>(sdkArg);
    if (sdk == nullptr) return std::unexpected(Mismatch("fileUploadOpPredicate", "sdk", sdkArg));
    ast::Operation* op = script_host::As<ast::Operation>(opArg);
    if (op == nullptr) return std::unexpected(Mismatch("fileUploadOpPredicate", "operation", opArg));
    return HostValue(readme::FileUploadOpPredicate(*sdk, *op));
  };

  // Builds one context from an SDK, an operation and an optional config. A nullish config gives a
  // default record, a host record is shared with the script, and anything else is an error.
  funcs["createUsageContext"] = [conf](templating::CallContext& c) -> Result {
    const js::HostObject* sdkOrigin = nullptr;
    const js::HostObject* opOrigin = nullptr;
    const js::HostObject* configOrigin = nullptr;
    // The origins point into these values: they live to the end of the call.
    const HostValue sdkArg = c.Argument(0);
    const HostValue opArg = c.Argument(1);
    const HostValue configArg = c.Argument(2);
    auto usage = std::make_shared<ast::UsageContext>();
    usage->SDK = script_host::As<ast::SDK>(sdkArg, &sdkOrigin);
    usage->Operation = script_host::As<ast::Operation>(opArg, &opOrigin);
    if (configArg.IsNullish()) {
      usage->Config = std::make_shared<ast::UsageExampleConfig>();
    } else if (ast::UsageExampleConfig* given = script_host::As<ast::UsageExampleConfig>(configArg, &configOrigin)) {
      // Shares the script's record (kept alive by its owner) rather than copying it.
      const js::HostObject* o = configOrigin;
      auto keep = o->owner;
      usage->Config = std::shared_ptr<ast::UsageExampleConfig>(keep, given);
    } else {
      return std::unexpected(support::Errorf("invalid exampleConfig type: %v", HostTypeName(configArg)));
    }
    // Without a run configuration the skip flag is false and no server counts as selected, so the
    // function works in an engine that has no run.
    const configuration::Config* run = GenerationConfigOf(*conf);
    usage->SkipResponseBodyAssertions = run != nullptr && run->Generation.Tests.SkipResponseBodyAssertions;
    usage->PopulateGlobalParameterScopes("", ServerSelection(*conf));
    // The context refers to records of all three arguments, so all three origins go along; the one
    // for the config stays null when none was given.
    return HostValue(script_host::Derived(std::move(usage), {sdkOrigin, opOrigin, configOrigin}));
  };

  // Formatting is best effort: when it fails, the error is logged as a warning and the script gets
  // its snippet back unchanged, so a snippet the formatter rejects does not stop the template.
  funcs["formatUsageSnippetOutput"] = [conf, ctx, target](templating::CallContext& c) -> Result {
    const std::string snippet = Text(c, 0);
    const std::string file = UsageSnippetFileName(target.Target);
    auto formatted = format::Format(ctx, target.Target, file, snippet);
    if (formatted) return HostValue(std::move(*formatted));
    logging::LogWarning(ctx, "failed to format a usage snippet", formatted.error());
    if (conf->WriteFileFunc) {
      // Writes the unformatted text where it can be inspected, for `go` at `temp/example.go`, if
      // the engine has a write function. `0644` is octal: the owner may write, others may read. A
      // failed write is only logged, since the snippet is returned either way.
      if (support::Error err = conf->WriteFileFunc(ctx, "temp/" + file, snippet, 0644, true)) {
        logging::From(ctx)->Warn("failed to write the unformatted usage snippet", {logging::Err(err)});
      }
    }
    return HostValue(snippet);
  };

  // Makes a new helper on each call, so two calls give distinct objects; their methods come from
  // the registration done once for the type.
  funcs["examplesHelper"] = [](templating::CallContext&) -> Result {
    return Shared(std::make_shared<ExamplesHelper>());
  };

  funcs["isFeatureUsed"] = [conf, ctx](templating::CallContext& c) -> Result {
    // A run without feature tracking answers false rather than failing, so a template can ask in
    // either case.
    if (conf->Subsystem == nullptr || !conf->Subsystem->Features) return HostValue(false);
    return HostValue(conf->Subsystem->Features->IsFeatureUsed(ctx, Text(c, 0)));
  };
}

}  // namespace generator::jstemplate
