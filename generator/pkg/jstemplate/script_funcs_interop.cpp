/*
 * Lets a script of one target's engine call a function of another target, render a template string
 * with it, render the whole target, or read its default configuration. The two function-calling
 * entries share `call`, which looks the target up, swaps script functions in the arguments for
 * failing ones, runs the request and refuses a result that contains a function. Each entry checks
 * its arguments before it asks for the targeter or interopter, and reports a missing one as an
 * error. Work handed to the other side runs under a `LinkedContext`, which must stay alive until
 * that work returns.
 */
#include "generator/pkg/jstemplate/script_funcs_interop.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/executor/values.h"
#include "generator/pkg/jstemplate/interop.h"
#include "generator/pkg/jstemplate/precalculator.h"
#include "generator/pkg/jstemplate/script_args.h"
#include "generator/pkg/jstemplate/script_host.h"
#include "support/js/js.h"

namespace generator::jstemplate {

namespace script_funcs_interop_detail {

namespace js = support::js;
using js::HostValue;
using Result = support::Result<HostValue>;
using script_args::Text;

// A context with the values of `values` that ends when `values` or `run` ends.
class LinkedContext {
 public:
  // The child derives from `values`, so the end of `values` reaches it directly. The end of `run`
  // has to be passed on by a callback.
  LinkedContext(const support::Context& values, const support::Context& run) {
    auto [child, cancel] = support::WithCancel(values);
    ctx_ = child;
    cancel_ = cancel;
    // Passes on the cause, so the other engine reports why the run ended, for example "generation
    // cancelled". The callback owns copies of `cancel` and `run` and does not touch this object.
    registration_ = support::AfterFunc(run, [cancel, run] { cancel(run.Cause()); });
  }
  // Drops the callback on `run` first, then cancels the child to release it. Whatever still uses
  // `ctx()` at this point sees it end.
  ~LinkedContext() {
    registration_.Stop();
    cancel_();
  }
  // A copy's destructor would cancel the context that the original still hands out.
  LinkedContext(const LinkedContext&) = delete;
  LinkedContext& operator=(const LinkedContext&) = delete;
  const support::Context& ctx() const { return ctx_; }

 private:
  support::Context ctx_;
  support::CancelFunc cancel_;
  support::Registration registration_;
};

// The AST argument, or a type-mismatch error.
support::Result<HostValue> ASTArg(std::string_view function, const HostValue& v) {
  // Null and plain script objects fail here too: `{}` is reported as "got map[string]interface
  // {}".
  if (script_host::As<ast::AST>(v) == nullptr) {
    return std::unexpected(support::Errorf("%s: ast must be an AST, got %s", function, HostTypeName(v)));
  }
  return v;
}

// An argument for the other engine: script functions of this engine cannot run while it waits,
// so each becomes a function that fails with ErrDeadlock.
HostValue ForOtherEngine(const HostValue& v, const std::string& where, int depth = 0) {
  using K = HostValue::Kind;
  // Bounds the recursion: a value nested more than 200 levels deep is replaced by a default value.
  if (depth > 200) return HostValue();
  switch (v.kind()) {
    case K::Function:
      // The function is replaced, not refused, so a call that passes a callback still works as
      // long as the other target does not call it. `where` is captured by value because the
      // function is used outside this scope.
      return HostValue(js::HostFunction([where](js::CallContext&) -> support::Result<HostValue> {
        return std::unexpected(support::Errorf("%s: a function of the calling target was called while it waits: %w",
                                               where, js::ErrDeadlock));
      }));
    case K::List: {
      js::List out;
      // Builds a new list, so the caller's own value keeps its real functions.
      for (const HostValue& item : *v.AsList()) out.push_back(ForOtherEngine(item, where, depth + 1));
      return HostValue(std::move(out));
    }
    case K::Map: {
      js::Map out;
      for (const auto& [key, item] : *v.AsMap()) out.emplace_back(key, ForOtherEngine(item, where, depth + 1));
      return HostValue(std::move(out));
    }
    default: return v;
  }
}

// A function handle of the other engine cannot be used here.
support::Error CheckResult(const HostValue& v, std::string_view where, int depth = 0) {
  using K = HostValue::Kind;
  if (depth > 200) return {};
  switch (v.kind()) {
    // Looks inside lists and maps as well: `{f: () => 1}` is refused because of `f`. The first
    // function found ends the search.
    case K::Function: return support::Errorf("%s returned a function, which belongs to the other target's engine", where);
    case K::List:
      for (const HostValue& item : *v.AsList())
        if (support::Error err = CheckResult(item, where, depth + 1)) return err;
      return {};
    case K::Map:
      for (const auto& [key, item] : *v.AsMap())
        if (support::Error err = CheckResult(item, where, depth + 1)) return err;
      return {};
    default: return {};
  }
}

support::Error Missing(std::string_view function, std::string_view what) {
  return support::Errorf("%s: no %s in this run", function, what);
}

}  // namespace script_funcs_interop_detail

void AddInteropScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                           const Config& cfg, const types::Target& /*target*/) {
  using namespace script_funcs_interop_detail;
  // The lambdas outlive this call, so they share one copy of the configuration. `Targeter` and
  // `Interopter` in it are still plain pointers and must outlive the engine.
  auto conf = std::make_shared<const Config>(cfg);

  // Calls a function of another target's standalone script.
  auto call = [conf, ctx](templating::CallContext& c, std::string_view function, const HostValue& astArg,
                          const std::string& targetName, const support::Context& targetCtx, std::string name,
                          std::vector<HostValue> args) -> Result {
    // Checked first, so a wrong `ast` is what gets reported even in a run without a targeter.
    auto tree = ASTArg(function, astArg);
    if (!tree) return std::unexpected(tree.error());
    if (conf->Targeter == nullptr) return std::unexpected(Missing(function, "targeter"));
    if (conf->Interopter == nullptr) return std::unexpected(Missing(function, "interopter"));
    auto other = conf->Targeter->GetTarget(targetCtx, targetName, conf->OutDir);
    if (!other) return std::unexpected(other.error());
    // Must be built before `name` is moved into the request. It gives error texts their prefix,
    // such as "interoptCallMethod go.giveFunction".
    const std::string where = std::string(function) + " " + targetName + "." + name;
    for (HostValue& a : args) a = ForOtherEngine(a, where);
    LinkedContext linked(ctx, c.Call().context());
    // Holds a pointer to the caller's call context, so the request is valid only while this call
    // is in progress.
    InterTemplateCall request{.Call = &c, .AST = *tree, .FunctionName = std::move(name), .Args = std::move(args)};
    auto result = conf->Interopter->ExecuteInterTemplateFunction(linked.ctx(), *other, request);
    if (!result) return std::unexpected(result.error());
    if (support::Error err = CheckResult(*result, where)) return std::unexpected(err);
    return result;
  };

  funcs["interoptCallMethod"] = [call](templating::CallContext& c) -> Result {
    const std::size_t n = c.Call().NumArguments();
    // Keeps a missing function name from being read as a value: `interoptCallMethod(ast, 'go')`
    // fails with "got 2".
    if (n < 3) {
      return std::unexpected(support::Errorf("interoptCallMethod: expected at least 3 arguments (ast, target, function), got %d",
                                             static_cast<long long>(n)));
    }
    std::vector<HostValue> args;
    // Everything after the function name is passed on in order: with `(ast, 'go', 'describe',
    // 'pets', 2)`, n is 5 and the other function gets "pets" and 2.
    for (std::size_t i = 3; i < n; ++i) args.push_back(c.Argument(i));
    // The target is named without the run's context values.
    return call(c, "interoptCallMethod", c.Argument(0), Text(c, 1), support::Background(), Text(c, 2), std::move(args));
  };

  // A call with the fixed function name `templateString` and two arguments. Unlike
  // `interoptCallMethod`, it looks the target up with the creation context, so the targeter sees
  // that context's values.
  funcs["interoptTemplateString"] = [call, ctx](templating::CallContext& c) -> Result {
    return call(c, "interoptTemplateString", c.Argument(0), Text(c, 1), ctx, "templateString",
                {c.Argument(2), c.Argument(3)});
  };

  funcs["interoptTemplateTarget"] = [conf, ctx](templating::CallContext& c) -> Result {
    const std::string targetName = Text(c, 0);
    const std::string subDir = Text(c, 1);
    auto tree = ASTArg("interoptTemplateTarget", c.Argument(2));
    if (!tree) return std::unexpected(tree.error());
    // Kept in a named value so that it outlives the map pointer taken from it.
    const HostValue configArg = c.Argument(3);
    const js::Map* config = configArg.AsMap();
    if (config == nullptr) {
      return std::unexpected(support::Errorf("interoptTemplateTarget: template configuration must be an object, got %s",
                                             HostTypeName(configArg)));
    }
    subsystem::TemplateGlobals globals;
    for (const auto& [key, value] : *config) globals[key] = script_host::ToAny(value);
    std::optional<std::map<std::string, bool>> features;
    // Null or left out leaves `features` unset, which the interopter can tell from `{}`, an empty
    // set of features.
    if (const HostValue featuresArg = c.Argument(4); !featuresArg.IsNullish()) {
      const js::Map* map = featuresArg.AsMap();
      if (map == nullptr) {
        return std::unexpected(support::Errorf("interoptTemplateTarget: enabled features must be an object, got %s",
                                               HostTypeName(featuresArg)));
      }
      features.emplace();
      for (const auto& [key, value] : *map) {
        // No truthiness here: `{tests: 'no'}` would count as true in a script, so it fails instead
        // of switching the feature on.
        if (value.kind() != HostValue::Kind::Bool) {
          return std::unexpected(support::Errorf("interoptTemplateTarget: enabled feature %q must be a boolean, got %s",
                                                 key, HostTypeName(value)));
        }
        (*features)[key] = value.AsBool();
      }
    }
    // Only the interopter is needed, because it receives the target by name; no targeter lookup
    // happens in this function.
    if (conf->Interopter == nullptr) return std::unexpected(Missing("interoptTemplateTarget", "interopter"));
    LinkedContext linked(ctx, c.Call().context());
    if (support::Error err =
            conf->Interopter->ExecuteInterTemplateTarget(linked.ctx(), targetName, subDir, *tree, globals, features)) {
      return std::unexpected(err);
    }
    return HostValue();
  };

  funcs["getTargetDefaultTemplateConfig"] = [conf, ctx](templating::CallContext& c) -> Result {
    const HostValue name = c.Argument(0);
    // No conversion to text: 7 fails with "got int64", and a missing argument with "got <nil>".
    if (!name.IsString()) {
      return std::unexpected(
          support::Errorf("getTargetDefaultTemplateConfig: target must be a string, got %s", HostTypeName(name)));
    }
    if (conf->Targeter == nullptr) return std::unexpected(Missing("getTargetDefaultTemplateConfig", "targeter"));
    if (conf->Interopter == nullptr) return std::unexpected(Missing("getTargetDefaultTemplateConfig", "interopter"));
    // One linked context covers both the lookup and the query for defaults, so cancelling the
    // calling run ends either step.
    LinkedContext linked(ctx, c.Call().context());
    auto other = conf->Targeter->GetTarget(linked.ctx(), name.AsString(), conf->OutDir);
    if (!other) return std::unexpected(other.error());
    auto globals = conf->Interopter->GetTargetDefaultTemplateConfig(linked.ctx(), *other);
    if (!globals) return std::unexpected(globals.error());
    js::Map out;
    for (const auto& [key, value] : *globals) {
      // An empty value becomes an explicit null, so its key still shows up in the script's object.
      out.emplace_back(key, value.Empty() ? HostValue(js::Null{}) : executor::ToHost(value.Ref()));
    }
    return HostValue(std::move(out));
  };
}

}  // namespace generator::jstemplate
