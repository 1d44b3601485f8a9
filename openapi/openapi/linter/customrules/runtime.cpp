/*
 * Runs custom rule scripts in a script engine and turns their results into lint findings.
 * NewRuntime installs the globals that scripts use and keeps three bridge functions, through which
 * C++ reaches registered rules by index. NewCustomRule reads a rule's metadata once at load, and
 * CustomRule::Run later calls its run method on a document and converts the findings it returns.
 * Rules of one file share a Runtime, so both take its mutex, start with a new console budget and
 * work under the configured time limit. Document objects shown to a script last for one run.
 */
#include "openapi/openapi/linter/customrules/runtime.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "openapi/openapi/openapi.h"
#include "openapi/validation/validation.h"
#include "support/context.h"
#include "support/js/sourcemap.h"
#include "support/reflect/reflect.h"
#include "support/text/duration.h"
#include "support/yaml/node.h"

namespace openapi::openapi::linter::customrules {

// A finding made by `createValidationError`, as scripts hold it.
struct ScriptFinding {
  // Already passed through ReadSeverity when the finding was made; ConvertErrors reads the text
  // back into a severity.
  std::string Severity;
  std::string Rule;
  std::string Message;
};
VANTOREL_RECORD(ScriptFinding, "customrules.Finding", VANTOREL_FIELD(Severity, ""), VANTOREL_FIELD(Rule, ""),
                VANTOREL_FIELD(Message, ""));

namespace {
// What a finding's host object owns: the record scripts see and the node they do not.
struct FindingHolder {
  // ConvertErrors compares the address of this member with the record it was given before it uses
  // the node beside it.
  ScriptFinding finding;
  // Shares ownership, so the node stays valid however long the script keeps the finding. Null
  // means a finding without a position.
  support::yaml::NodePtr node;
};
}  // namespace

namespace {

namespace js = support::js;

// Installs the rule globals and returns the private bridge. The bridge's helpers are captured
// before any rule script runs, so a script that replaces standard functions breaks only itself.
constexpr std::string_view kSetup = R"js((function (makeFinding) {
  "use strict";
  const g = globalThis;
  const apply = Reflect.apply;
  const push = Array.prototype.push;
  const toText = String;
  const keys = Object.keys;
  const defineProperty = Reflect.defineProperty;
  const freeze = Object.freeze;
  const startsWith = String.prototype.startsWith;
  const rules = [];
  // docInfo.index: the lists read on first use and kept for the run; the combined lists as
  // methods.
  const lazyIndex = (fns) => {
    if (fns === null || typeof fns !== "object") return null;
    const out = {};
    for (const k of apply(keys, undefined, [fns])) {
      const f = fns[k];
      if (apply(startsWith, k, ["getAll"])) {
        defineProperty(out, k, { value: () => f(), enumerable: false });
        continue;
      }
      let cached;
      defineProperty(out, k, { enumerable: true, get: () => (cached === undefined ? (cached = f()) : cached) });
    }
    return freeze(out);
  };
  delete g.require;
  const define = (name, value) =>
    Reflect.defineProperty(g, name, { value, writable: false, enumerable: false, configurable: false });
  define("registerRule", function registerRule(rule) {
    if (arguments.length === 0) throw new Error("registerRule requires a rule argument");
    apply(push, rules, [rule]);
  });
  define("createValidationError", function createValidationError(severity, ruleId, message, node) {
    if (arguments.length < 4) {
      throw new Error("createValidationError requires 4 arguments: severity, ruleId, message, node");
    }
    return makeFinding(toText(severity), toText(ruleId), toText(message), node);
  });
  const invoke = (rule, name, args) => {
    if (rule === undefined || rule === null) return { status: "nil" };
    const o = Object(rule);
    const m = o[name];
    if (m === undefined) return { status: "missing" };
    if (typeof m !== "function") return { status: "notfn" };
    if (name === "run" && args.length > 1 && args[1] !== null && typeof args[1] === "object") {
      args[1].index = lazyIndex(args[1].index);
    }
    try {
      return { status: "ok", value: apply(m, o, args) };
    } catch (e) {
      let text = "exception";
      try { text = toText(e); } catch (_) {}
      let line, column;
      try {
        if (e !== null && (typeof e === "object" || typeof e === "function") &&
            e.lineNumber !== undefined && e.columnNumber !== undefined) {
          line = Math.trunc(Number(e.lineNumber)) || 0;
          column = Math.trunc(Number(e.columnNumber)) || 0;
        }
      } catch (_) {}
      return { status: "threw", text, line, column };
    }
  };
  return {
    count: () => rules.length,
    clear: () => { rules.length = 0; },
    call: (index, name, args) => invoke(rules[index], name, args),
  };
}))js";

std::vector<std::string> Texts(const std::vector<js::HostValue>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const js::HostValue& v : values) out.push_back(v.ToString());
  return out;
}

std::string DurationText(std::chrono::nanoseconds d) { return support::text::FormatDuration(d); }

}  // namespace

// The comparison is exact: "Warning", an empty text and any unknown word all become errors.
// Callers that want another default for an empty text must test for it first, as NewCustomRule
// does.
validation::Severity ReadSeverity(std::string_view text) {
  if (text == "hint") return validation::SeverityHint;
  if (text == "warning") return validation::SeverityWarning;
  return validation::SeverityError;
}

// Console output of one script entry: bounded, the excess dropped with one note.
struct Runtime::ConsoleBudget {
  // The budget holds its own reference to the logger, so it can write without going back to the
  // Runtime.
  std::shared_ptr<const Logger> logger;
  std::size_t limit = 0;
  // Counts dropped output too and goes back only in ResetConsoleBudget. Once the limit is passed,
  // even a short later line stays dropped.
  std::atomic<std::size_t> used{0};
  std::atomic<bool> noted{false};

  void Write(js::ConsoleLevel level, const std::vector<js::HostValue>& values) {
    std::vector<std::string> texts = Texts(values);
    // Estimates the printed size as one byte for the line plus each text and a separator. The
    // values "ab" and "c" cost 1 + 3 + 2 = 6 bytes.
    std::size_t bytes = 1;
    for (const std::string& t : texts) bytes += t.size() + 1;
    // fetch_add returns the old total, so the sum is the total including this line. With a limit
    // of 10, a first line of 6 bytes is written; a second makes 12 and is dropped. A line that
    // reaches the limit exactly still goes out.
    if (used.fetch_add(bytes) + bytes > limit) {
      // The exchange lets only the first line over the limit write the note.
      if (!noted.exchange(true)) {
        logger->Warn({"console output of this run exceeded", std::to_string(limit), "bytes; further output dropped"});
      }
      return;
    }
    switch (level) {
      case js::ConsoleLevel::Warn:
        logger->Warn(texts);
        break;
      case js::ConsoleLevel::Error:
        logger->Error(texts);
        break;
      default:
        logger->Log(texts);
        break;
    }
  }
};

// Called at the start of each script entry, so the limit applies to one entry and not to the life
// of the runtime. The metadata calls of one rule count as a single entry.
void Runtime::ResetConsoleBudget() {
  console_->used = 0;
  console_->noted = false;
}

// Builds the engine, checks its console, installs the globals and fetches the bridge, in that
// order. A failure at any step returns an error and drops the half-built Runtime, so callers never
// see one without its bridge functions.
support::Result<std::shared_ptr<Runtime>> NewRuntime(std::shared_ptr<const Logger> logger, const Config* config) {
  if (!logger) logger = DefaultLogger();
  std::shared_ptr<Runtime> rt(new Runtime());
  rt->logger_ = logger;
  rt->console_ = std::make_shared<Runtime::ConsoleBudget>();
  rt->console_->logger = logger;
  rt->console_->limit = config ? config->GetMaxConsoleBytes() : kDefaultMaxConsoleBytes;
  js::RuntimeOptions o;
  o.lower_first_names = true;
  // The cap holds for every kind of allocation, not only the engine's own heap.
  o.max_heap_bytes = config ? config->GetMaxHeapBytes() : kDefaultMaxHeapBytes;
  o.max_memory_bytes = o.max_heap_bytes;
  // The engine owns the console callback and the Runtime owns the budget. The weak pointer keeps
  // the callback from extending the budget's life; output that comes after the budget is gone is
  // ignored.
  std::weak_ptr<Runtime::ConsoleBudget> budget = rt->console_;
  o.console = [budget](js::ConsoleLevel level, const std::vector<js::HostValue>& values) {
    if (auto b = budget.lock()) b->Write(level, values);
  };
  rt->vm_ = std::make_unique<js::Runtime>(std::move(o));
  // The engine sets up its console with the global object; a runtime that could not is no use.
  auto probe = rt->vm_->Run(support::Background(), "console-check.js", "typeof console.log");
  if (!probe) return std::unexpected(support::Errorf("setting up console: %w", probe.error()));

  const support::Context ctx = support::Background();
  auto install = rt->vm_->Run(ctx, "customrules-setup.js", kSetup);
  // kSetup is a function expression, so running it yields a function and installs nothing yet. The
  // globals appear when that function is called below with the finding maker as its argument.
  if (!install || !install->AsFunction()) {
    return std::unexpected(
        support::Errorf("setting up globals: %w", install ? support::New("setup gave no function") : install.error()));
  }
  RegisterNodeMethods();
  // A raw pointer on purpose: the callback ends up inside the engine that this Runtime owns, and a
  // shared pointer there would form a cycle that keeps both alive.
  Runtime* self = rt.get();
  // Native half of createValidationError. The script half has checked the argument count and
  // turned the first three arguments into text, so only the node still needs care here.
  js::HostFunction make = [self](js::CallContext& c) -> support::Result<js::HostValue> {
    auto holder = std::make_shared<FindingHolder>();
    ScriptFinding* f = &holder->finding;
    f->Severity = std::string(ReadSeverity(c.Argument(0).AsString()).String());
    f->Rule = c.Argument(1).AsString();
    f->Message = c.Argument(2).AsString();
    js::HostValue node = c.Argument(3);
    // A script may pass null, a plain value or an object kept from an earlier run. These give a
    // finding without a node instead of an error.
    if (const js::HostObject* o = node.AsObject(); o && o->Alive()) {
      if (auto* n = o->ref.As<support::yaml::Node>()) {
        // A node of the run's document: the finding shares the node itself. Else one reached
        // through `getRootNode()` of an object of another tree: it shares that object's node.
        holder->node = self->Nodes().Find(n);
        // Points at n while sharing ownership with the object it was reached through, so the node
        // lives as long as the finding does. Without an owner the node stays null, since nothing
        // would keep it alive.
        if (!holder->node && o->owner) holder->node = support::yaml::NodePtr(o->owner, n);
      }
    }
    // The reference points into the holder, and the holder is passed along as the owner.
    // ConvertErrors relies on this pairing when it casts the owner back to a FindingHolder.
    support::reflect::AnyRef ref = support::reflect::AnyRef::Of(*f);
    return js::HostValue(js::HostObject::Shared(ref, holder));
  };
  std::vector<js::HostValue> args{js::HostValue(std::move(make))};
  auto bridge = rt->vm_->Call(ctx, *install->AsFunction(), args);
  if (!bridge) return std::unexpected(support::Errorf("setting up globals: %w", bridge.error()));
  const js::HostValue* count = bridge->Find("count");
  const js::HostValue* clear = bridge->Find("clear");
  const js::HostValue* call = bridge->Find("call");
  // Checking all three together here lets the other Runtime methods use the stored functions
  // without tests of their own.
  if (!count || !clear || !call || !count->AsFunction() || !clear->AsFunction() || !call->AsFunction()) {
    return std::unexpected(support::Errorf("setting up globals: %w", support::New("incomplete bridge")));
  }
  // The functions are kept on this side and never placed on globalThis, so rule scripts have no
  // name by which to reach the rule list.
  rt->count_ = *count->AsFunction();
  rt->clear_ = *clear->AsFunction();
  rt->call_ = *call->AsFunction();
  return rt;
}

// Neither locks nor clears an interrupt; the caller does both, as LoadRules shows. The code runs
// in non-strict mode, unlike the setup function, which asks for strict mode itself.
support::Result<js::HostValue> Runtime::RunScript(const support::Context& ctx, std::string_view name,
                                                  std::string_view code) {
  ResetConsoleBudget();
  return vm_->Run(ctx, name, code, js::RunOptions{.strict = false});
}

// Runs without a time limit, as the bridge function only reads the length of its private list.
support::Result<std::size_t> Runtime::RegisteredRuleCount() {
  auto n = vm_->Call(support::Background(), count_, {});
  if (!n) return std::unexpected(n.error());
  return static_cast<std::size_t>(n->AsInt());
}

// Empties the list in place. An index held by an existing CustomRule then finds nothing and its
// calls report Nil, until newly registered rules take up the same indexes.
support::Error Runtime::ClearRegisteredRules() {
  auto r = vm_->Call(support::Background(), clear_, {});
  return r ? support::Error() : r.error();
}

// Separates two kinds of failure. An error result means the call itself did not complete, for
// instance because the time limit stopped it; a missing method or an exception thrown by it comes
// back as a MethodResult status. The caller must hold the runtime's mutex and set the limit in
// `ctx`.
support::Result<MethodResult> Runtime::CallRuleMethod(const support::Context& ctx, std::size_t index,
                                                      std::string_view name, std::span<const js::HostValue> args) {
  // The arguments travel as one list because the bridge's `call` takes index, name and an array,
  // which it then applies to the method with the rule as `this`.
  std::vector<js::HostValue> call{js::HostValue(static_cast<long long>(index)), js::HostValue(name),
                                  js::HostValue(js::List(args.begin(), args.end()))};
  auto r = vm_->Call(ctx, call_, call);
  if (!r) return std::unexpected(r.error());
  MethodResult out;
  const js::HostValue* status = r->Find("status");
  const std::string s = status ? status->AsString() : std::string();
  if (s == "nil") {
    out.status = MethodResult::Status::Nil;
  } else if (s == "missing") {
    out.status = MethodResult::Status::Missing;
  } else if (s == "notfn") {
    out.status = MethodResult::Status::NotFunction;
  } else if (s == "threw") {
    out.status = MethodResult::Status::Threw;
    if (const js::HostValue* t = r->Find("text")) out.text = t->AsString();
    const js::HostValue* line = r->Find("line");
    const js::HostValue* column = r->Find("column");
    // The bridge fills in line and column only when the thrown value has both, so they are
    // accepted only as a pair; MapException also needs both.
    if (line && column && line->IsNumber() && column->IsNumber()) {
      out.line = static_cast<int>(line->AsInt());
      out.column = static_cast<int>(column->AsInt());
    }
  } else if (const js::HostValue* v = r->Find("value")) {
    // Reached for "ok", where the status keeps the value that MethodResult starts with.
    out.value = *v;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Source positions.

std::string MappedError::Error() const {
  if (SourceFile.empty()) return Message;
  return SourceFile + ":" + std::to_string(Line) + ":" + std::to_string(Column) + ": " + Message;
}

// Turns the position of a thrown error from the code that ran into one in the rule's source.
// Without a map, or where the map has no entry, the engine's position is kept. The file name is
// always the rule file passed in; the map only changes line and column.
MappedError MapException(const MethodResult& thrown, const support::Error& original, std::string source_file,
                         const js::SourceMap* map) {
  MappedError m;
  m.Original = original;
  m.SourceFile = std::move(source_file);
  m.Message = thrown.text;
  if (thrown.line && thrown.column) {
    m.Line = *thrown.line;
    m.Column = *thrown.column;
    if (map) {
      // Engine and source map have their own position forms, so the position is converted before
      // the lookup and back after it.
      if (auto at = map->OriginalOf(js::ToMap({.line = m.Line, .column = m.Column}))) {
        js::EnginePosition p = js::ToEngine(at->position);
        m.Line = p.line;
        m.Column = p.column;
      }
    }
  }
  return m;
}

support::Error MakeMappedError(MappedError mapped) {
  // Text and cause are taken out first because `mapped` is moved in the last line, and the order
  // in which call arguments are evaluated is not fixed.
  std::string text = mapped.Error();
  support::Error cause = mapped.Original;
  return support::Typed(std::move(mapped), std::move(text), std::move(cause));
}

// ---------------------------------------------------------------------------------------------
// Custom rules.

namespace {

// The text form of a metadata result: empty for undefined and null.
std::string MetaText(const js::HostValue& v) { return v.IsNullish() ? std::string() : v.ToString(); }

// Gives an empty error for Ok, so a caller can test the result directly. Only a thrown exception
// has a position to map; the other states are described by the method name alone.
support::Error MethodError(const MethodResult& r, std::string_view name, const std::string& file,
                           const js::SourceMap* map) {
  switch (r.status) {
    case MethodResult::Status::Nil:
      return support::New("object is nil");
    case MethodResult::Status::Missing:
      return support::Errorf("method %s not found", name);
    case MethodResult::Status::NotFunction:
      return support::Errorf("%s is not a function", name);
    case MethodResult::Status::Threw:
      return MakeMappedError(MapException(r, support::New(r.text), file, map));
    case MethodResult::Status::Ok:
      break;
  }
  return support::Error();
}

}  // namespace

// Calls the seven metadata methods while holding the runtime's mutex, which the caller must not
// hold already. They share one deadline and one console budget, so a slow id() leaves less time
// for versions().
support::Result<std::shared_ptr<CustomRule>> NewCustomRule(std::shared_ptr<Runtime> runtime, std::size_t index,
                                                           std::string source_file,
                                                           std::shared_ptr<const js::SourceMap> source_map,
                                                           std::shared_ptr<const Config> config) {
  std::shared_ptr<CustomRule> rule(new CustomRule());
  rule->runtime_ = std::move(runtime);
  rule->index_ = index;
  rule->sourceFile_ = std::move(source_file);
  rule->sourceMap_ = std::move(source_map);
  rule->config_ = std::move(config);
  Runtime& rt = *rule->runtime_;
  std::lock_guard lock(rt.Mutex());
  // The metadata calls are script entries like any other: bounded by the rule's time limit.
  auto [ctx, cancel] = support::WithTimeout(support::Background(), Config::GetTimeout(rule->config_.get()));
  // The function has many early returns; the destructor ends the timed context on each of them.
  struct Cancel {
    support::CancelFunc f;
    ~Cancel() { f(); }
  } cancel_at_end{cancel};
  rt.ResetConsoleBudget();
  auto call = [&](std::string_view name) -> support::Result<js::HostValue> {
    auto r = rt.CallRuleMethod(ctx, index, name, {});
    if (!r) return std::unexpected(r.error());
    // For required methods every state other than Ok is fatal. A rule that lacks category(), for
    // instance, fails to load with "method category not found".
    if (support::Error e = MethodError(*r, name, rule->sourceFile_, rule->sourceMap_.get())) return std::unexpected(e);
    return r->value;
  };
  // Pairs each required method with the field that receives its text, so one loop can treat them
  // alike.
  struct Required {
    std::string_view name;
    std::string_view what;
    std::string* into;
  };
  const Required required[] = {{"id", "id", &rule->id_},
                               {"category", "category", &rule->category_},
                               {"description", "description", &rule->description_},
                               {"summary", "summary", &rule->summary_}};
  for (const Required& m : required) {
    auto v = call(m.name);
    if (!v) return std::unexpected(support::Errorf("getting rule %s: %w", m.what, v.error()));
    *m.into = MetaText(*v);
    // Only the id must not be empty, as errors name the rule by it. The other three may return an
    // empty text, null or undefined, but they must exist and must not throw.
    if (m.into == &rule->id_ && rule->id_.empty()) return std::unexpected(support::New("rule id() returned empty string"));
  }
  // A budget stop ends the load even in the optional methods: the script did not finish.
  auto optional = [&](std::string_view name) -> support::Result<js::HostValue> {
    auto r = rt.CallRuleMethod(ctx, index, name, {});
    if (!r) return std::unexpected(r.error());
    // A missing, non-callable or throwing optional method counts as undefined, so the default of
    // its field applies.
    if (r->status != MethodResult::Status::Ok) return js::HostValue();
    return r->value;
  };
  auto link = optional("link");
  if (!link) return std::unexpected(link.error());
  rule->link_ = MetaText(*link);
  auto severity = optional("defaultSeverity");
  if (!severity) return std::unexpected(severity.error());
  const std::string sev = MetaText(*severity);
  // Tests for empty text first, because ReadSeverity would make it an error. A rule without
  // defaultSeverity() is thus a warning, while one that returns "info" is an error.
  rule->severity_ = sev.empty() ? validation::SeverityWarning : ReadSeverity(sev);
  auto versions = optional("versions");
  if (!versions) return std::unexpected(versions.error());
  // Anything but a list, such as the null from the base class, leaves versions_ empty.
  if (const js::List* list = versions->AsList()) {
    for (const js::HostValue& v : *list) rule->versions_.push_back(v.ToString());
  }
  rt.ClearInterrupt();
  return rule;
}

namespace {

// What scripts see as the context: whether the lint was cancelled, and its deadline.
js::HostValue BridgeContext(const support::Context& ctx) {
  // Both functions hold a copy of the context. Run passes the caller's context here, not the timed
  // one, so scripts see the lint's own cancellation and deadline without the rule's time limit.
  js::HostFunction cancelled = [ctx](js::CallContext&) -> support::Result<js::HostValue> {
    return js::HostValue(ctx.Done());
  };
  js::HostFunction deadline = [ctx](js::CallContext&) -> support::Result<js::HostValue> {
    auto d = ctx.Deadline();
    // A context without a deadline shows as null, so scripts can tell it from a real time.
    if (!d) return js::HostValue(js::Null{});
    // The context's clock may not be wall time, so the time left is added to the current wall
    // clock. With 2 seconds left at 1000000 ms, scripts get about 1002000 ms; a deadline already
    // passed gives a time in the past.
    auto left = *d - support::Context::Clock::now();
    auto at = std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(left);
    return js::HostValue(static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count()));
  };
  return js::HostValue(js::Map{{"isCancelled", js::HostValue(std::move(cancelled))},
                               {"deadline", js::HostValue(std::move(deadline))}});
}

// What scripts see as the rule configuration.
js::HostValue BridgeConfig(const engine::RuleConfig& config) {
  // A configured severity wins over the argument, which serves as the script's default. That
  // default goes through ReadSeverity, so getSeverity("warning") gives a warning when nothing is
  // configured and an unknown word gives an error.
  js::HostFunction severity = [config](js::CallContext& c) -> support::Result<js::HostValue> {
    if (config.Severity) return js::HostValue(std::string(config.Severity->String()));
    return js::HostValue(std::string(ReadSeverity(c.Argument(0).AsString()).String()));
  };
  js::HostFunction enabled = [config](js::CallContext&) -> support::Result<js::HostValue> {
    // A rule with no explicit setting counts as enabled.
    return js::HostValue(config.Enabled.value_or(true));
  };
  return js::HostValue(js::Map{{"getSeverity", js::HostValue(std::move(severity))},
                               {"enabled", js::HostValue(std::move(enabled))}});
}

// The document of one run, shown live and only for the run (`scope`).
js::HostValue BridgeDocument(const DocumentInfo& doc, const std::shared_ptr<void>& scope) {
  // Scripts see null when there is no document, so the property exists in both cases.
  js::HostValue document = js::HostValue(js::Null{});
  if (doc.Document) document = js::HostObject::Scoped(support::reflect::AnyRef::Of(*doc.Document), scope);
  // The script bridge replaces `index` before the run method is called: plain lists become getters
  // that read once and keep the result, while names starting with getAll become methods that read
  // on each call.
  return js::HostValue(js::Map{{"document", std::move(document)},
                               {"location", js::HostValue(doc.Location)},
                               {"index", BridgeIndex(doc.Index.get(), scope)}});
}

// Accepts only findings made by createValidationError. A result that is not a list gives no
// errors, and other elements in a list are skipped, so a run method that returns nothing counts as
// a pass.
std::vector<support::Error> ConvertErrors(const js::HostValue& value) {
  std::vector<support::Error> out;
  const js::List* list = value.AsList();
  if (!list) return out;
  for (const js::HostValue& v : *list) {
    const js::HostObject* o = v.AsObject();
    if (!o || !o->Alive()) continue;
    const ScriptFinding* f = o->ref.As<ScriptFinding>();
    if (!f) continue;
    // Only `createValidationError` makes these objects, each owned by its holder.
    const auto* holder = static_cast<const FindingHolder*>(o->owner.get());
    // The node is used only if the record is the holder's own finding; otherwise the error carries
    // no node.
    support::yaml::NodePtr node = holder && &holder->finding == f ? holder->node : nullptr;
    out.push_back(validation::NewNodeError(ReadSeverity(f->Severity), f->Rule, support::New(f->Message), node));
  }
  return out;
}

}  // namespace

// Puts the rule id in front and picks the wording by cause. The order matters: an exception thrown
// by the script keeps its mapped position, then the caller's cancellation is passed on as it is,
// and only what remains is examined for a timeout.
support::Error CustomRule::HandleError(const support::Context& parent, const support::Error& err,
                                       const MethodResult* thrown) const {
  if (thrown) {
    return support::Errorf("rule %s: %w", id_,
                           MakeMappedError(MapException(*thrown, support::New(thrown->text), sourceFile_,
                                                        sourceMap_.get())));
  }
  // The caller's own cancellation is not a timeout.
  if (parent.Done()) return support::Errorf("rule %s: %w", id_, err);
  // An interrupt can arrive as the engine's own error or only as words in a message, so both are
  // checked.
  const std::string text = err.Message();
  if (support::Is(err, js::ErrInterrupted) || text.find("timeout") != std::string::npos ||
      text.find("interrupt") != std::string::npos) {
    // Shows the limit in force, with defaults and the upper bound applied, and not the raw
    // configured value.
    return support::Errorf("rule %s: execution timeout exceeded (%v)", id_,
                           DurationText(Config::GetTimeout(config_.get())));
  }
  return support::Errorf("rule %s: %w", id_, err);
}

// Failures of the script come back as entries of the returned list, so one bad rule does not end
// the lint. In that case the list holds a single error in place of findings.
std::vector<support::Error> CustomRule::Run(const support::Context& ctx, const DocumentInfo& doc,
                                            const engine::RuleConfig& config) const {
  Runtime& rt = *runtime_;
  // Rules from one file share this runtime and so run one after another; the time limit below
  // starts only once the lock is held.
  std::lock_guard lock(rt.Mutex());
  auto [run_ctx, cancel] = support::WithTimeout(ctx, Config::GetTimeout(config_.get()));
  // Host objects handed to this run die with `scope`: a script that keeps one gets
  // "host object is no longer available" in a later run.
  auto scope = std::make_shared<int>(0);
  std::vector<support::Error> out;
  rt.ResetConsoleBudget();
  // Lets the finding maker resolve a script's node to the shared node of this document. It must
  // come before the call, because that lookup happens while the script runs.
  rt.Nodes().Reset(doc.Document ? doc.Document->GetRootNode() : nullptr);
  {
    // The arguments and the result live in this inner block, so they are gone before the scope
    // that their host objects depend on is released.
    const js::HostValue args[] = {BridgeContext(ctx), BridgeDocument(doc, scope), BridgeConfig(config)};
    auto r = rt.CallRuleMethod(run_ctx, index_, "run", args);
    if (!r) {
      // Passes the caller's context, not run_ctx. The latter is also done after a timeout, and
      // HandleError would then take the timeout for a cancellation.
      out.push_back(HandleError(ctx, r.error(), nullptr));
    } else if (r->status == MethodResult::Status::Missing || r->status == MethodResult::Status::Nil) {
      out.push_back(support::Errorf("rule %s has no run method", id_));
    } else if (r->status == MethodResult::Status::NotFunction) {
      out.push_back(support::Errorf("rule %s: run is not a function", id_));
    } else if (r->status == MethodResult::Status::Threw) {
      out.push_back(HandleError(ctx, support::New(r->text), &*r));
    } else {
      // Must finish before the clean-up below, while the returned objects and their nodes are
      // still held.
      out = ConvertErrors(r->value);
    }
  }
  // Undoes the setup on every outcome. The timed context ends before ClearInterrupt, so that an
  // expired limit does not stop the next rule that uses this runtime, and the node table lets go
  // of the document.
  cancel();
  scope.reset();
  rt.Nodes().Reset(nullptr);
  rt.ClearInterrupt();
  return out;
}

}  // namespace openapi::openapi::linter::customrules
