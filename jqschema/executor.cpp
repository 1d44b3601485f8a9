// The abstract machine: environment, states, the main loop, the instruction dispatch and the
// handlers of the schema-dependent instructions.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "jqschema/jqschema.h"
#include "jqschema/log.h"

namespace jqschema {

namespace jq = support::jq;

namespace {

// Absent lists read as one shared empty list, so callers can loop or take size() without a null
// test. The static object outlives every call, which keeps the returned reference valid.
const oas3::JSONSchemaList& membersOf(const openapi::values::Box<oas3::JSONSchemaList>& b) {
  static const oas3::JSONSchemaList kNone;
  return b ? *b : kNone;
}

// The name of an operand's kind, for "%T".
std::string operandKind(const jq::Operand& v) {
  // The numbers follow the order of the alternatives in jq::Operand, so reordering that variant
  // means changing these cases too. Everything past index 3 is reported as a native call.
  switch (v.index()) {
    case 0: return "<nil>";
    case 1: return "jq.Value";
    case 2: return "int";
    case 3: return "jq.VariableRef";
    default: return "jq.NativeCall";
  }
}

}  // namespace

// ---- states

SchemaPtr ExecState::pop() {
  // An empty stack and a stored null schema both give nullptr. Handlers that must tell the two
  // apart test stack.empty() before they pop.
  if (stack.empty()) return nullptr;
  auto s = std::move(stack.back());
  stack.pop_back();
  return s;
}

// The search runs from the innermost frame outwards, so an inner variable hides an outer one with
// the same key. The flag separates a variable that holds a null schema from one that was never
// stored.
std::pair<SchemaPtr, bool> ExecState::loadVar(const std::string& key) const {
  for (auto f = scopes.rbegin(); f != scopes.rend(); ++f)
    for (auto& [k, v] : *f)
      if (k == key) return {v, true};
  return {nullptr, false};
}

// Writes go to the innermost frame only. If just an outer frame has the key, a new entry is added
// here and hides the outer one, which keeps its value. With no frame at all the value is dropped.
void ExecState::storeVar(const std::string& key, SchemaPtr s) {
  if (scopes.empty()) return;
  for (auto& [k, v] : scopes.back()) {
    if (k == key) {
      v = std::move(s);
      return;
    }
  }
  scopes.back().emplace_back(key, std::move(s));
}

// The first state has the input on its stack and one open frame, because storeVar does nothing
// without a frame. The allocation table is held by shared pointer, so states copied from this one
// at forks all see the same array accumulators.
ExecState newExecState(SchemaPtr input) {
  ExecState s;
  s.stack.reserve(16);
  s.stack.push_back(std::move(input));
  s.scopes.emplace_back();
  s.alloc = std::make_shared<Allocations>();
  s.callstack.reserve(8);
  return s;
}

// ---- environment

SchemaEnv newSchemaEnv(const support::Context& ctx, const SchemaExecOptions& opts) {
  SchemaEnv env;
  env.ctx = ctx;
  env.opts = opts;
  env.logger = opts.LogLevel.empty() ? newNoopLogger() : NewLogger(std::cerr, ParseLogLevel(opts.LogLevel));
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  // The tag is the last six digits of the nanosecond clock without leading zeros: a count ending
  // in 1234567 gives e234567. It only links the log records of a run and may repeat, so it must
  // not serve as a unique key.
  env.execID = "e" + std::to_string(ns.count() % 1000000);
  env.strict = opts.StrictMode;
  return env;
}

// The cause is filed under the address of the schema. The entry also holds the schema itself, so
// that address cannot be reused by another one while the entry exists. A Top rebuilt elsewhere is
// a different object and has no cause.
SchemaPtr SchemaEnv::NewTopWithCause(std::string cause) {
  auto t = Top();
  topCauses[t.get()] = {t, std::move(cause)};
  return t;
}

// A closure travels on the stack as an ordinary Top schema, with its entry point kept in a side
// table. PushPC creates it and CallPC gets the address back through getClosurePC, so the same
// object must survive in between. A union that builds a new schema loses the link.
SchemaPtr SchemaEnv::newClosureSchema(std::int64_t pc) {
  auto t = Top();
  closurePCs[t.get()] = {t, pc};
  return t;
}

std::optional<std::int64_t> SchemaEnv::getClosurePC(const SchemaPtr& s) const {
  if (!s) return std::nullopt;
  auto it = closurePCs.find(s.get());
  if (it == closurePCs.end()) return std::nullopt;
  return it->second.second;
}

// The two sinks are independent: the logger follows its own level, while the list returned to the
// caller is filled only with EnableWarnings. The list keeps the raw text, line breaks included.
void SchemaEnv::addWarning(const std::string& text) {
  if (logger->IsEnabled(LogLevelWarn)) {
    // One record is one line: line breaks that texts from the program bring are escaped.
    std::string line;
    for (char c : text) {
      if (c == '\n') line += "\\n";
      else if (c == '\r') line += "\\r";
      else line += c;
    }
    logger->Warnf("%s", line);
  }
  if (opts.EnableWarnings) warnings.push_back(text);
}

support::Result<std::vector<SchemaPtr>> SchemaEnv::callBuiltin(const std::string& name, const SchemaPtr& input,
                                                               const std::vector<SchemaPtr>& args) {
  const auto& reg = builtinRegistry();
  auto it = reg.find(name);
  // An entry with an empty function counts as missing, since calling it would throw. The error is
  // not final: execCallMulti turns it into Top, or into a failure in strict mode.
  if (it == reg.end() || !it->second) return std::unexpected(support::Errorf("builtin %s not implemented", name));
  return it->second(input, args, *this);
}

// ---- constants and paths

SchemaPtr valueToSchema(const jq::Value& v) {
  // Turns a constant of the program into the narrowest schema built here. Integers are tested
  // before floats, so a value held as an integer never takes the detour through double and keeps
  // all its digits.
  if (v.IsNull()) return ConstNull();
  if (auto b = v.Bool()) return ConstBool(*b);
  if (auto i = v.Int()) return ConstInteger(*i);
  if (auto d = v.Float()) {
    // Infinity and NaN have no JSON literal, so they widen to the plain number type. The test also
    // has to precede trunc, because an infinity equals its own truncation and would pass for a
    // whole number.
    if (!std::isfinite(*d)) return NumberType();
    if (*d == std::trunc(*d)) {
      // The bounds are -2^63, included, and 2^63, excluded, because converting a double outside
      // them to int64 is undefined. So 3.0 becomes the integer constant 3, 1e19 becomes a plain
      // number, and 3.5 goes on to ConstNumber.
      if (*d >= -9.2233720368547758e18 && *d < 9.2233720368547758e18) return ConstInteger(static_cast<std::int64_t>(*d));
      return NumberType();
    }
    return ConstNumber(*d);
  }
  if (auto s = v.Text()) return ConstString(*s);
  if (auto a = v.List()) {
    if (a->empty()) {
      auto s = ArrayType(nullptr);
      s->Items = nullptr;
      // A maximum of zero is what marks the array as empty: elementsOf reads it as "yields
      // nothing", and execAppendMulti has to lift it when the first value is added.
      s->MaxItems = std::int64_t{0};
      return s;
    }
    std::vector<SchemaPtr> elems;
    for (auto& e : *a) elems.push_back(valueToSchema(e));
    // Reading elems[0] is fine because the empty array has already returned. Elements of one type
    // share a single items schema, as in [1,2]; mixed ones such as [1,"a"] are passed to
    // BuildArray one by one, so each position keeps its own schema.
    std::string t0 = getType(elems[0]);
    bool same = true;
    for (auto& e : elems) same = same && getType(e) == t0;
    SchemaPtr s;
    if (same) {
      s = ArrayType(Union(elems, DefaultOptions()));
    } else {
      s = BuildArray(Top(), elems);
    }
    // The length of a constant is known exactly, so both limits get the same number. The lower one
    // lets execIndexMulti leave null out of the result for an index below it.
    s->MinItems = static_cast<std::int64_t>(a->size());
    s->MaxItems = static_cast<std::int64_t>(a->size());
    return s;
  }
  if (auto o = v.Map()) {
    std::vector<std::pair<std::string, SchemaPtr>> props;
    std::vector<std::string> keys;
    for (auto& [k, val] : *o) {
      props.emplace_back(k, valueToSchema(val));
      keys.push_back(k);
    }
    return BuildObject(props, keys);
  }
  return Top();
}

// Called at PathEnd to describe the recorded path as an array with one member per segment. The
// path .a[0][] gives the constant "a", the constant 0 and an integer-or-string member, with both
// length limits at 3. An empty path gets no limits.
SchemaPtr buildPathSchemaFromSegments(const std::vector<PathSegment>& segments) {
  if (segments.empty()) return ArrayType(nullptr);
  std::vector<SchemaPtr> mapped;
  for (auto& s : segments) {
    if (s.IsSymbolic) {
      // An iteration step is an index or a key: the iterated value may have been an object.
      mapped.push_back(Union({IntegerType(), StringType()}, DefaultOptions()));
    } else if (auto t = std::get_if<std::string>(&s.Key)) {
      mapped.push_back(ConstString(*t));
    } else if (auto i = std::get_if<std::int64_t>(&s.Key)) {
      mapped.push_back(ConstInteger(*i));
    } else {
      mapped.push_back(Top());
    }
  }
  auto out = BuildArray(Top(), mapped);
  // The length is exact even with symbolic segments, since an iteration step still adds exactly
  // one key or index to a path.
  out->MinItems = static_cast<std::int64_t>(segments.size());
  out->MaxItems = static_cast<std::int64_t>(segments.size());
  return out;
}

// A known index of zero or more reads a single position; a missing or negative one gives the union
// of all positions. The array must not be null, as it is dereferenced at once.
SchemaPtr getArrayElement(const SchemaPtr& array, const std::optional<std::int64_t>& index,
                          const SchemaExecOptions& opts) {
  const auto& prefix = membersOf(array->PrefixItems);
  if (index && *index >= 0) {
    auto i = static_cast<std::size_t>(*index);
    // With two prefix members, index 1 reads the second of them and index 5 goes on to items. A
    // prefix member that cannot be resolved falls through to items too, and if that gives nothing
    // the answer is Top.
    if (i < prefix.size()) {
      auto d = derefJSONSchema(prefix[i]);
      if (d.schema) return d.schema;
    }
    if (i >= prefix.size() || !prefix.empty()) {
      auto d = derefJSONSchema(array->Items);
      if (d.schema) return d.schema;
    }
    return Top();
  }
  // Here the position is unknown, so every prefix member and the items schema may be the one read.
  // Members that cannot be resolved count as Top instead of being left out, which would make the
  // result too narrow.
  std::vector<SchemaPtr> all;
  for (auto& p : prefix) {
    auto d = derefJSONSchema(p);
    all.push_back(d.schema ? d.schema : Top());
  }
  if (array->Items) {
    auto d = derefJSONSchema(array->Items);
    all.push_back(d.schema ? d.schema : Top());
  }
  // An array that says nothing about its members may hold anything, so the answer is Top and not
  // null, which elementsOf would pass on as "no output".
  if (all.empty()) return Top();
  auto u = Union(all, opts);
  return u ? u : Top();
}

SchemaPtr unionAllObjectValues(const SchemaPtr& object, const SchemaExecOptions& opts) {
  std::vector<SchemaPtr> all;
  if (object->Properties)
    object->Properties->All()([&](const std::string&, const JSONSchemaRef& w) {
      auto d = derefJSONSchema(w);
      all.push_back(d.schema ? d.schema : Top());
      return true;
    });
  if (object->AdditionalProperties) {
    // additionalProperties: false admits no further value.
    const auto& ap = object->AdditionalProperties;
    // The box holds either a schema on the left or a boolean on the right, and only an explicit
    // false closes the object. With a single integer property, false leaves just integer, while a
    // missing additionalProperties adds Top to the union.
    bool closed = !ap->Left && ap->Right && !*ap->Right;
    auto d = derefJSONSchema(ap);
    if (!closed) all.push_back(d.schema ? d.schema : Top());
  } else {
    all.push_back(Top());  // an open object may hold any further value
  }
  auto u = Union(all, opts);
  return u ? u : Top();
}

// ---- strict validation

support::Error validateStrictResultPath(const SchemaEnv& env, const SchemaPtr& s, const std::string& location) {
  // Null stands for Bottom. A run that produced no output leaves its result null, so in strict
  // mode it fails here with the location "$".
  if (!s) return support::Errorf("strict mode: result contains Bottom at %s", location);
  // The search is depth first and stops at the first Top or Bottom, so the reported location is
  // one example and not the full list. A cause is added only if this very object came from
  // NewTopWithCause.
  if (isTopSchema(s.get())) {
    auto it = env.topCauses.find(s.get());
    if (it != env.topCauses.end())
      return support::Errorf("strict mode: result contains Top at %s; cause: %s", location, it->second.second);
    return support::Errorf("strict mode: result contains Top at %s", location);
  }
  auto visit = [&](const JSONSchemaRef& w, const std::string& at) -> support::Error {
    // References for which objectForm gives nothing are passed over, so a missing keyword is no
    // error. The location grows with each step down, for example "$.properties.user.items".
    if (auto f = objectForm(w)) return validateStrictResultPath(env, f, at);
    return {};
  };
  if (auto e = visit(s->Items, location + ".items")) return e;
  const auto& prefix = membersOf(s->PrefixItems);
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (auto e = visit(prefix[i], location + ".prefixItems[" + std::to_string(i) + "]")) return e;
  support::Error failed;
  if (s->Properties)
    s->Properties->All()([&](const std::string& k, const JSONSchemaRef& w) {
      // The callback can only say whether to continue, so the error is kept in the outer variable.
      // Returning false on failure stops the walk before a later property overwrites it.
      failed = visit(w, location + ".properties." + k);
      return !failed;
    });
  if (failed) return failed;
  if (auto e = visit(s->AdditionalProperties, location + ".additionalProperties")) return e;
  const std::pair<const char*, const openapi::values::Box<oas3::JSONSchemaList>*> lists[] = {
      {"anyOf", &s->AnyOf}, {"allOf", &s->AllOf}, {"oneOf", &s->OneOf}};
  for (auto& [name, l] : lists) {
    const auto& members = membersOf(*l);
    for (std::size_t i = 0; i < members.size(); ++i)
      if (auto e = visit(members[i], location + "." + name + "[" + std::to_string(i) + "]")) return e;
  }
  if (auto e = visit(s->Not, location + ".not")) return e;
  if (auto e = visit(s->Contains, location + ".contains")) return e;
  if (auto e = visit(s->UnevaluatedProperties, location + ".unevaluatedProperties")) return e;
  return {};
}

// ---- native calls by meaning

NativeArgs nativeLayout(const std::string& name, SchemaPtr jqInput, std::vector<SchemaPtr> jqArgs) {
  // Functions that compute from their arguments alone. For .a + 1 the machine supplies the current
  // input plus the arguments .a and 1; after the shift the builtin gets .a as input and 1 as its
  // only argument. A builtin's implementation has to match its place in or out of this list.
  static const std::set<std::string> kOperandFirst = {
      "_plus",  "_minus",   "_multiply", "_divide", "_modulo", "_equal", "_notequal", "_less", "_lesseq",
      "_greater", "_greatereq", "_add",  "_subtract", "_index", "_slice", "pow",    "atan2",     "fmin",  "fmax",
      "fmod",   "ldexp",    "scalb",     "scalbln", "drem",    "copysign", "fma",  "range"};
  // A listed function without arguments keeps the normal layout, since there is no first operand
  // to move up.
  if (kOperandFirst.count(name) && !jqArgs.empty()) {
    // The operator's (or function's) own input plays no part: the first operand takes its place.
    NativeArgs out;
    out.input = jqArgs[0];
    out.args.assign(jqArgs.begin() + 1, jqArgs.end());
    return out;
  }
  return NativeArgs{std::move(jqInput), std::move(jqArgs)};
}

// ---- handlers

namespace {

using States = std::vector<ExecState>;
using StepResult = support::Result<States>;

std::string typeNameOf(const SchemaPtr& s) { return getType(s); }

// Works in two modes. Inside a path expression it only records a segment and leaves the stack
// alone; otherwise it replaces the value on top by the schema of the indexed part.
StepResult execIndexMulti(SchemaEnv& env, ExecState st, const CodeOp& op) {
  const auto* key = std::get_if<jq::Value>(&op.value);
  const jq::Object* slice = key ? key->Map() : nullptr;
  // A slice arrives as an object key with start, end or step, unlike a property name or an index.
  // One of the three is enough, as either end of a slice can be left out.
  bool isSlice = slice && (slice->count("start") || slice->count("end") || slice->count("step"));
  if (st.pathMode) {
    if (!st.currentPath) st.currentPath.emplace();
    PathSegment seg;
    if (isSlice || !key) {
      seg.Key = PathWildcard{};
      seg.IsSymbolic = true;
    } else if (auto t = key->Text()) {
      seg.Key = *t;
    } else if (auto i = key->Int()) {
      seg.Key = *i;
    } else if (auto d = key->Float()) {
      // Fractional indexes are rounded down, not towards zero: 1.7 becomes 1 and -0.5 becomes -1.
      // The value mode below rounds the same way, so paths and values agree.
      seg.Key = static_cast<std::int64_t>(std::floor(*d));
    }
    st.currentPath->push_back(std::move(seg));
    return States{std::move(st)};
  }
  if (st.stack.empty()) return States{std::move(st)};
  SchemaPtr v = st.pop();
  if (!v) return States{std::move(st)};
  std::string t = typeNameOf(v);
  const std::string* text = key ? key->Text() : nullptr;
  if (t == "array") {
    if (isSlice) {
      // The schema may be shared with other states, so the slice is made on a copy. Limits and
      // prefix positions no longer hold after slicing: the tuple [string, integer] cut from 1
      // starts with the integer. All member schemas are therefore joined into items.
      auto copy = cloneSchema(v);
      copy->Enum = std::nullopt;  // a slice is not one of the listed arrays
      copy->Const = nullptr;
      copy->MinItems = std::nullopt;
      copy->MaxItems = std::nullopt;
      copy->PrefixItems = std::nullopt;
      copy->Items = Wrap(getArrayElement(v, std::nullopt, env.opts));
      st.push(copy);
    } else if (key && (key->Int() || key->Float())) {
      std::int64_t i = key->Int() ? *key->Int() : static_cast<std::int64_t>(std::floor(*key->Float()));
      // The element surely exists only if the minimum length exceeds the index. With MinItems 2,
      // index 1 is certain, while index 2 may read past the end and gets null added. Negative
      // indexes are never treated as certain.
      bool inRange = i >= 0 && v->MinItems && *v->MinItems > i;
      auto elem = getArrayElement(v, i >= 0 ? std::optional<std::int64_t>(i) : std::nullopt, env.opts);
      // A nullable array adds null even for an index in range, because indexing null gives null in
      // jq.
      st.push(inRange && !v->Nullable.value_or(false) ? elem : Union({elem, ConstNull()}, env.opts));
    } else {
      st.push(Top());
    }
  } else if (t == "object") {
    auto r = text ? GetProperty(v, *text, env.opts) : Top();
    // A nullable object may be null, whose every property reads as null.
    st.push(v->Nullable.value_or(false) ? Union({r, ConstNull()}, env.opts) : r);
  } else {
    // The cause comes up again in the strict mode error if this Top reaches the result, for
    // example "property access on non-object type (got string)". When several types are possible,
    // getType gives an empty name and the suffix is left out.
    std::string cause = "property access on non-object type";
    if (!t.empty()) cause += " (got " + t + ")";
    st.push(text ? env.NewTopWithCause(cause) : Top());
  }
  return States{std::move(st)};
}

// The element schema of iterating v; nullptr when v yields nothing.
SchemaPtr elementsOf(SchemaEnv& env, const SchemaPtr& v) {
  std::string t = typeNameOf(v);
  if (t == "array") {
    if (v->MaxItems && *v->MaxItems == 0) return nullptr;
    // Tuples go through getArrayElement so that prefix members and items both count. Reading items
    // alone would lose the prefix types.
    if (!membersOf(v->PrefixItems).empty()) return getArrayElement(v, std::nullopt, env.opts);
    if (!v->Items) return Top();
    auto d = derefJSONSchema(v->Items);
    if (d.schema) return d.schema;
    if (env.opts.EnableWarnings) env.addWarning("iter: failed to resolve array.items schema; widening to Top");
    return env.NewTopWithCause("iter: failed to resolve array.items (GetResolvedSchema().Left==nil)");
  }
  if (t == "object") return unionAllObjectValues(v, env.opts);
  if (!t.empty()) return nullptr;  // a scalar: jq fails, no output
  // Several possible types: the elements of the members that can be iterated.
  if (!membersOf(v->AnyOf).empty()) {
    // Members that yield nothing are left out: iterating anyOf of an integer array and a string
    // gives just integer, because the string branch fails in jq and produces no value.
    std::vector<SchemaPtr> parts;
    for (auto& m : *v->AnyOf)
      if (auto f = objectForm(m))
        if (auto e = elementsOf(env, f)) parts.push_back(e);
    return Union(parts, env.opts);
  }
  // The type is open and there is no anyOf to look into. If an array or object is still possible
  // the elements may be anything; otherwise iteration cannot succeed and the path ends.
  if (MightBeArray(v.get()) || MightBeObject(v.get())) return Top();
  return nullptr;
}

// One successor stands for all elements at once, so the number of states does not grow with the
// length of the array. When nothing can be iterated, the empty state list ends this path, just as
// Backtrack does.
StepResult execIterMulti(SchemaEnv& env, ExecState st, const CodeOp&) {
  if (st.pathMode) {
    if (!st.currentPath) st.currentPath.emplace();
    st.currentPath->push_back(PathSegment{PathWildcard{}, true});
    return States{std::move(st)};
  }
  if (st.stack.empty()) return States{std::move(st)};
  SchemaPtr v = st.pop();
  if (!v) return States{std::move(st)};
  SchemaPtr e = elementsOf(env, v);
  if (!e) return States{};
  st.push(e);
  return States{std::move(st)};
}

// Succeeds only for a string schema whose enum has exactly one scalar, and writes the output only
// in that case. With two listed values the property name would be a guess.
bool constString(const SchemaPtr& s, std::string& out) {
  if (!s || getType(s) != "string" || !s->Enum || s->Enum->empty()) return false;
  const auto& n = (*s->Enum)[0];
  if (!n || n->Kind != support::yaml::Kind::Scalar) return false;
  if (s->Enum->size() != 1) return false;  // several possible keys: not one constant
  out = n->Value;
  return true;
}

StepResult execObjectMulti(SchemaEnv& env, ExecState st, const CodeOp& op) {
  const auto* n = std::get_if<std::int64_t>(&op.value);
  if (!n) return std::unexpected(support::Errorf("malformed object instruction"));
  std::vector<std::pair<std::string, SchemaPtr>> props;
  std::vector<std::string> keys;
  if (env.opts.EnableWarnings)
    env.addWarning(support::Sprintf("opObject: constructing with %d pairs, stack size=%d", *n,
                                   static_cast<std::int64_t>(st.stack.size())));
  bool unknownKey = false;
  for (std::int64_t i = 0; i < *n; ++i) {
    // Checked before each pair because pop() answers an empty stack with null instead of failing,
    // and a missing value would then be widened to Top unnoticed.
    if (st.stack.size() < 2)
      return std::unexpected(support::Errorf("stack underflow on object construction (pair %d, need 2, have %d)", i,
                                             static_cast<std::int64_t>(st.stack.size())));
    // The value lies above its key, so the order of these two pops matters.
    SchemaPtr v = st.pop();
    SchemaPtr k = st.pop();
    std::string key;
    bool isConst = constString(k, key);
    if (env.opts.EnableWarnings)
      env.addWarning(support::Sprintf("opObject: pair %d: key=%s, valType=%s", i, isConst ? key : std::string("<?>"),
                                     typeNameOf(v)));
    if (!isConst) {
      // The key is computed: the object holds some further property of unknown name.
      unknownKey = true;
      continue;
    }
    if (!v) {
      env.addWarning(support::Sprintf("opObject: nil value for key %q; widening to Top", key));
      v = Top();
    }
    // Pairs come last first; in jq the pair written last wins, so an earlier one is ignored.
    auto it = std::find_if(props.begin(), props.end(), [&](auto& p) { return p.first == key; });
    if (it == props.end()) {
      props.emplace_back(key, v);
      keys.push_back(key);
    }
  }
  if (env.opts.EnableWarnings)
    env.addWarning(
        support::Sprintf("opObject: built object with %d properties", static_cast<std::int64_t>(keys.size())));
  auto obj = BuildObject(props, keys);
  (void)unknownKey;  // an open object (no additionalProperties) already admits further keys
  st.push(obj);
  return States{std::move(st)};
}

// Gives an array a stable id by its address, and makes it its own accumulator when first seen.
// Asking again for the same array returns the same id. The stored pointer keeps the array alive,
// so the address stays unique within the table.
std::string allocFor(ExecState& st, const SchemaPtr& a) {
  auto& al = *st.alloc;
  auto it = al.schemaToAlloc.find(a.get());
  if (it != al.schemaToAlloc.end()) return it->second.second;
  std::string id = "alloc" + std::to_string(++al.allocCounter);
  al.accum.emplace(id, a);
  al.schemaToAlloc[a.get()] = {a, id};
  return id;
}

bool isTuple(const SchemaPtr& s) { return getType(s) == "array" && !membersOf(s->PrefixItems).empty(); }

// Looks for the target array in the named variable first, then on top of the stack, and otherwise
// starts a new one. Appends then widen the shared accumulator in place, which is how values added
// on different forks meet in one items schema.
StepResult execAppendMulti(SchemaEnv& env, ExecState st, const CodeOp& op) {
  if (st.stack.empty()) return std::unexpected(support::Errorf("stack underflow on append (need at least value)"));
  SchemaPtr v = st.pop();
  SchemaPtr a;
  bool fromVar = false;
  if (!op.varKey.empty()) {
    auto [val, found] = st.loadVar(op.varKey);
    if (found) {
      a = val;
      fromVar = true;
    }
  }
  if (!a && !st.stack.empty()) {
    SchemaPtr w = st.pop();
    if (getType(w) == "array") {
      a = w;
      fromVar = false;
    } else {
      // The value taken to look for an array belongs to someone else, so it goes back and the
      // stack stays as it was.
      st.push(w);
    }
  }
  SchemaPtr c;
  if (a) {
    std::string id = allocFor(st, a);
    auto& slot = st.alloc->accum[id];
    if (!slot) slot = ArrayType(nullptr);
    c = slot;
  } else {
    c = ArrayType(nullptr);
  }
  SchemaPtr current;
  if (getType(c) == "array") current = objectForm(c->Items);
  SchemaPtr next;
  // A tuple added to an array with no items yet is taken over as it is, so its member positions
  // are kept without passing through Union.
  if (isTuple(v) && (!current || getType(current).empty())) {
    next = current ? Union({current, v}, env.opts) : v;
  } else {
    next = Union({current, v}, env.opts);
  }
  if (getType(c) == "array") {
    // An accumulator that began as [] has a maximum of zero. It must be lifted with the first
    // value, or elementsOf would go on treating the array as empty and end the path.
    if (c->MaxItems && *c->MaxItems == 0) c->MaxItems = std::nullopt;
    c->Items = Wrap(next);
  }
  // An array from a variable was changed in place, so the next load sees the new items and nothing
  // is pushed. An array from the stack was popped and has to be put back.
  if (!fromVar) st.push(c);
  return States{std::move(st)};
}

// Takes the state before its pc is advanced and sets both successors itself. The fall-through
// state comes last because execute takes from the end of the list, so it runs first. Only the
// branch target counts one level deeper.
StepResult execFork(SchemaEnv&, const ExecState& st, const CodeOp& op) {
  const auto* target = std::get_if<std::int64_t>(&op.value);
  if (!target) return std::unexpected(support::Errorf("malformed fork instruction"));
  ExecState a = st;
  a.pc = st.pc + 1;
  a.lineage += ".C";
  ExecState b = st;
  b.pc = *target;
  b.depth += 1;
  b.lineage += ".F";
  return States{std::move(b), std::move(a)};
}

// The pc already points past this instruction, so the fall-through state needs no change. Only a
// sure false or null follows the jump alone; any other condition, a constant true included, keeps
// both ways open.
StepResult execJumpIfNot(SchemaEnv&, ExecState st, const CodeOp& op) {
  const auto* target = std::get_if<std::int64_t>(&op.value);
  if (!target) return std::unexpected(support::Errorf("malformed jumpifnot instruction"));
  SchemaPtr v = st.pop();
  std::string t = getType(v);
  // The enum must hold exactly the one value false: a boolean listing both true and false can take
  // either way and has to split.
  bool surelyFalse = t == "boolean" && v->Enum && v->Enum->size() == 1 && (*v->Enum)[0] &&
                     (*v->Enum)[0]->Value == "false" && !v->Nullable.value_or(false);
  bool surelyNull = t == "null" && !v->Enum;
  if (surelyFalse || surelyNull) {
    st.pc = *target;
    return States{std::move(st)};
  }
  ExecState j = st;
  j.pc = *target;
  j.lineage += ".F";
  ExecState tt = std::move(st);
  tt.lineage += ".T";
  return States{std::move(tt), std::move(j)};
}

StepResult execCallMulti(SchemaEnv& env, ExecState st, const CodeOp& op) {
  if (const auto* fn = std::get_if<std::int64_t>(&op.value)) {
    // The saved pc is already that of the next instruction, so Ret can jump to it unchanged. The
    // raised depth makes recursion run into MaxDepth in execute.
    st.callstack.push_back(st.pc);
    st.pc = *fn;
    st.depth += 1;
    return States{std::move(st)};
  }
  const auto* native = std::get_if<jq::NativeCall>(&op.value);
  if (!native) {
    if (env.strict)
      return std::unexpected(support::Errorf("strict mode: unknown function call format: %s", operandKind(op.value)));
    env.addWarning("unknown function call format: " + operandKind(op.value));
    st.push(Top());
    return States{std::move(st)};
  }
  const std::string& name = native->name;
  std::int64_t n = native->argc;
  if (st.stack.empty()) return std::unexpected(support::Errorf("stack underflow on call input"));
  // The input lies on top and the arguments below it, the first one nearest. Popping in this order
  // fills jqArgs in argument order, which nativeLayout relies on.
  SchemaPtr jqInput = st.pop();
  std::vector<SchemaPtr> jqArgs;
  for (std::int64_t i = 0; i < n; ++i) {
    if (st.stack.empty()) return std::unexpected(support::Errorf("stack underflow on call args"));
    jqArgs.push_back(st.pop());
  }
  NativeArgs call = nativeLayout(name, jqInput, std::move(jqArgs));
  if (env.opts.EnableWarnings && name == "delpaths") {
    env.addWarning(support::Sprintf("execCallMulti: calling %s with input type=%s, %d args", name,
                                   typeNameOf(call.input), n));
    for (std::size_t j = 0; j < call.args.size(); ++j)
      env.addWarning(support::Sprintf("execCallMulti: arg[%d] type=%s", static_cast<std::int64_t>(j),
                                     typeNameOf(call.args[j])));
  }
  // A failing builtin does not end the run outside strict mode. Its input and arguments are
  // already popped, so pushing a single Top leaves the stack at the height a normal result would.
  auto results = env.callBuiltin(name, call.input, call.args);
  if (!results) {
    if (env.strict)
      return std::unexpected(support::Errorf("strict mode: builtin %s failed: %v", name, results.error().Message()));
    env.addWarning(support::Sprintf("builtin %s: %v", name, results.error().Message()));
    st.push(Top());
    return States{std::move(st)};
  }
  if (results->size() == 1) {
    SchemaPtr r = (*results)[0];
    if (!r) {
      if (env.strict) return std::unexpected(support::Errorf("strict mode: builtin %s produced nil result", name));
      env.addWarning(support::Sprintf("builtin %s returned nil; widening to Top", name));
      r = Top();
    }
    st.push(r);
    return States{std::move(st)};
  }
  // Each result gets its own copy of the state and becomes a separate path. A builtin with no
  // results leaves the list empty, which ends the path.
  States out;
  for (auto& r : *results) {
    ExecState c = st;
    SchemaPtr v = r;
    if (!v) {
      if (env.strict) return std::unexpected(support::Errorf("strict mode: builtin %s produced nil result", name));
      env.addWarning(support::Sprintf("builtin %s produced nil result; widening to Top", name));
      v = Top();
    }
    c.push(v);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// Runs one instruction and returns the states that follow it; an empty list means the path ends,
// an error ends the whole run. The working copy already has its pc on the next instruction, so
// only jumps, calls and returns set it. Forks start from the untouched state instead.
StepResult executeOpMultiState(SchemaEnv& env, const ExecState& popped, const CodeOp& op) {
  using jq::Op;
  ExecState st = popped;
  st.pc = popped.pc + 1;
  auto target = [&]() -> std::optional<std::int64_t> {
    if (auto t = std::get_if<std::int64_t>(&op.value)) return *t;
    return std::nullopt;
  };
  switch (static_cast<Op>(op.op)) {
    case Op::Nop:
    case Op::ForkTryEnd:
    case Op::ForkLabel:
    case Op::ExpBegin:
    case Op::ExpEnd: return States{std::move(st)};
    case Op::Push:
    case Op::Const: {
      // Const replaces the value on top while Push adds one, and this pop is the only difference.
      // Dropping it would leave a surplus value on the stack after each constant.
      if (static_cast<Op>(op.op) == Op::Const && !st.stack.empty()) st.pop();
      const auto* v = std::get_if<jq::Value>(&op.value);
      st.push(v ? valueToSchema(*v) : ConstNull());
      return States{std::move(st)};
    }
    case Op::Pop:
      st.pop();
      return States{std::move(st)};
    case Op::Dup:
      if (auto t = st.top()) st.push(t);
      return States{std::move(st)};
    case Op::Load: {
      auto [v, found] = st.loadVar(op.varKey);
      if (found) {
        st.push(v);
      } else {
        if (env.strict)
          return std::unexpected(
              support::Errorf("strict mode: variable %s not found at pc=%d (state=%d)", op.varKey, popped.pc, st.id));
        st.push(Top());
        env.addWarning(support::Sprintf("variable %s not found (scopeDepth=%d, state=%d, pc=%d) - pushing Top()",
                                       op.varKey, static_cast<std::int64_t>(st.scopes.size()), st.id, st.pc));
      }
      return States{std::move(st)};
    }
    case Op::Store: {
      if (st.stack.empty()) return States{std::move(st)};
      SchemaPtr v = st.pop();
      // Registering the array as soon as it is stored ties it to an accumulator, so later appends
      // through this variable, on whichever fork, find the same one. The returned id is not needed
      // here.
      if (v && getType(v) == "array") allocFor(st, v);
      st.storeVar(op.varKey, v);
      return States{std::move(st)};
    }
    case Op::Object: return execObjectMulti(env, std::move(st), op);
    case Op::Append: return execAppendMulti(env, std::move(st), op);
    case Op::Fork:
    case Op::ForkAlt: return execFork(env, popped, op);
    // Whether the body fails is not known, so the handler is explored as well, starting from the
    // stack as it was before the try. It stands last in the list and therefore runs first.
    case Op::ForkTryBegin: {
      auto t = target();
      if (!t) return std::unexpected(support::Errorf("malformed forktrybegin instruction"));
      ExecState body = popped;
      body.pc = popped.pc + 1;
      body.lineage += ".S";
      ExecState handler = popped;
      handler.pc = *t;
      handler.lineage += ".E";
      return States{std::move(body), std::move(handler)};
    }
    // No state needs to be restored: the alternatives were put on the worklist when the fork ran,
    // and execute takes them up from there.
    case Op::Backtrack: return States{};
    case Op::Jump: {
      auto t = target();
      if (!t) return std::unexpected(support::Errorf("malformed jump instruction"));
      st.pc = *t;
      return States{std::move(st)};
    }
    case Op::JumpIfNot: return execJumpIfNot(env, std::move(st), op);
    case Op::Index:
    case Op::IndexArray: return execIndexMulti(env, std::move(st), op);
    case Op::Call: return execCallMulti(env, std::move(st), op);
    case Op::CallRec:
      if (env.strict) return std::unexpected(support::Errorf("strict mode: recursive calls (opCallRec) are not supported"));
      // The input is swapped for Top, which keeps the stack height that the following instructions
      // expect. Without following the call, nothing narrower can be said about its result.
      st.pop();
      st.push(Top());
      env.addWarning("opCallRec not fully supported, widening result to Top");
      return States{std::move(st)};
    case Op::PushPC: {
      auto t = target();
      st.push(t ? env.newClosureSchema(*t) : Top());
      return States{std::move(st)};
    }
    case Op::CallPC: {
      SchemaPtr callee = st.pop();
      if (!callee) {
        st.push(Top());
        return States{std::move(st)};
      }
      if (auto pc = env.getClosurePC(callee)) {
        st.callstack.push_back(st.pc);
        st.pushFrame();
        st.pc = *pc;
        return States{std::move(st)};
      }
      if (env.strict)
        return std::unexpected(support::Errorf("strict mode: attempted to call unknown closure at pc=%d", popped.pc));
      st.push(Top());
      return States{std::move(st)};
    }
    case Op::Scope:
      // At the top level the frame from newExecState is used, so a new one is opened only inside a
      // call.
      if (!st.callstack.empty()) st.pushFrame();
      return States{std::move(st)};
    case Op::Ret:
      st.popFrame();
      if (!st.callstack.empty()) {
        st.pc = st.callstack.back();
        st.callstack.pop_back();
      } else {
        // With no caller left, the pc is put just past the last instruction, which execute takes
        // as the end of the path and collects the top of the stack.
        st.pc = static_cast<std::int64_t>(env.codes.size());
      }
      return States{std::move(st)};
    case Op::Iter: return execIterMulti(env, std::move(st), op);
    case Op::PathBegin:
      // From here until PathEnd, Index and Iter record segments instead of working on the stack.
      // The fresh path drops segments left from earlier.
      st.pathMode = true;
      st.currentPath.emplace();
      st.currentPath->reserve(4);
      return States{std::move(st)};
    case Op::PathEnd:
      st.pathMode = false;
      // The path has to be turned into a schema before the reset below clears it.
      st.push(buildPathSchemaFromSegments(st.currentPath ? *st.currentPath : std::vector<PathSegment>{}));
      st.currentPath.reset();
      return States{std::move(st)};
  }
  if (env.strict)
    return std::unexpected(
        support::Errorf("strict mode: unsupported opcode %s (%d) at pc=%d", op.opName, op.op, popped.pc));
  // An opcode without a case is treated as taking one value and giving one unknown value, so the
  // run can go on with a stack of the same height.
  st.pop();
  st.push(Top());
  env.addWarning(support::Sprintf("unsupported opcode %d, widened to Top", op.op));
  return States{std::move(st)};
}

// ---- frontier merging

SchemaPtr joinTwoSchemas(const SchemaPtr& x, const SchemaPtr& y) {
  SchemaExecOptions zero;
  // States are joined with every number at zero and every switch off, not with the options of the
  // run. The values are positional, so a change in the order of the struct's fields has to be
  // repeated here.
  zero = SchemaExecOptions{0, 0, 0, false, false, false, 0, "", 0, 0, 0, false};
  return Union({x, y}, zero);
}

// x covers y if adding y to x changes nothing. The order of arguments matters. The pointer test
// handles the common case of forks that still share a schema without building a union.
bool schemaSubsumes(const SchemaPtr& x, const SchemaPtr& y) {
  if (x == y) return true;
  if (!x || !y) return false;
  auto u = joinTwoSchemas(x, y);
  if (u == x) return true;
  if (!u) return false;
  return schemaEqual(u.get(), x.get());
}

// True if a covers b, so that b can be dropped. Every variable of b must exist in a and be covered
// there, while extra variables in a do no harm. Call stacks and paths are not compared here: the
// caller only passes states with equal shape keys.
bool subsumesState(const ExecState& a, const ExecState& b) {
  if (a.pc != b.pc || a.stack.size() != b.stack.size() || a.scopes.size() != b.scopes.size()) return false;
  for (std::size_t i = 0; i < a.stack.size(); ++i)
    if (!schemaSubsumes(a.stack[i], b.stack[i])) return false;
  for (std::size_t f = 0; f < b.scopes.size(); ++f) {
    for (auto& [k, v] : b.scopes[f]) {
      const SchemaPtr* av = nullptr;
      for (auto& [ak, aval] : a.scopes[f])
        if (ak == k) av = &aval;
      if (!av || !schemaSubsumes(*av, v)) return false;
    }
  }
  return true;
}

namespace {
// Text keys carry their length, so a key that itself contains "/" or looks like an index cannot be
// confused with several segments. The path .a[0] gives ";path:s1:a/i0/". Outside path mode the
// text is empty.
std::string pathText(const ExecState& s) {
  if (!s.pathMode) return "";
  std::string out = ";path:";
  if (s.currentPath)
    for (auto& seg : *s.currentPath) {
      if (seg.IsSymbolic) out += "*";
      else if (auto t = std::get_if<std::string>(&seg.Key)) out += "s" + std::to_string(t->size()) + ":" + *t;
      else if (auto i = std::get_if<std::int64_t>(&seg.Key)) out += "i" + std::to_string(*i);
      out += "/";
    }
  return out;
}
}  // namespace

// States with equal keys can be joined. With two stack values, variables x and y in one scope and
// return address 7, the fine key is "stack:2;scopes:1;scope0:[x,y];callstack:[7]", while the
// coarse one has "scope0:count=2" for the names. Call stacks must match because a joined state can
// return to one place only.
std::string shapeKey(const ExecState& s, bool coarse) {
  std::string k = "stack:" + std::to_string(s.stack.size()) + ";scopes:" + std::to_string(s.scopes.size()) + ";";
  for (std::size_t i = 0; i < s.scopes.size(); ++i) {
    if (coarse) {
      k += "scope" + std::to_string(i) + ":count=" + std::to_string(s.scopes[i].size()) + ";";
    } else {
      std::vector<std::string> names;
      for (auto& [n, v] : s.scopes[i]) names.push_back(n);
      // Frames keep variables in the order they were stored, so without sorting two states with
      // the same names could get different keys.
      std::sort(names.begin(), names.end());
      k += "scope" + std::to_string(i) + ":[";
      for (std::size_t j = 0; j < names.size(); ++j) k += (j ? "," : "") + names[j];
      k += "];";
    }
  }
  k += "callstack:[";
  for (std::size_t i = 0; i < s.callstack.size(); ++i) k += (i ? "," : "") + std::to_string(s.callstack[i]);
  k += "]";
  // States inside a path expression join only with states recording the same path.
  return k + pathText(s);
}

// Both states must have the same pc and shape key: stacks and scopes are joined position by
// position without a size check. A variable known to one side only is kept as it is.
ExecState joinState(const ExecState& a, const ExecState& b) {
  ExecState j;
  j.pc = a.pc;
  for (std::size_t i = 0; i < a.stack.size(); ++i) j.stack.push_back(joinTwoSchemas(a.stack[i], b.stack[i]));
  for (std::size_t f = 0; f < a.scopes.size(); ++f) {
    Frame frame = a.scopes[f];
    for (auto& [k, v] : b.scopes[f]) {
      auto it = std::find_if(frame.begin(), frame.end(), [&](auto& p) { return p.first == k; });
      if (it == frame.end()) {
        frame.emplace_back(k, v);
      } else {
        it->second = joinTwoSchemas(it->second, v);
      }
    }
    j.scopes.push_back(std::move(frame));
  }
  // The larger depth is kept, so that joining cannot set a path back and delay the MaxDepth limit.
  j.depth = std::max(a.depth, b.depth);
  j.callstack = a.callstack;
  j.id = a.id;
  j.parentID = a.parentID;
  j.lineage = a.lineage;
  // Either table would do, since all states of a run share the one made by newExecState.
  j.alloc = a.alloc;
  j.pathMode = a.pathMode;  // equal in both: the shape key separates paths
  j.currentPath = a.currentPath;
  return j;
}

// Reduces the number of open states in three steps: group them by pc, split the groups by shape
// key, then drop covered states and join the rest. The extra order lists keep the sequence of
// first appearance, which the sorted maps would lose.
std::vector<ExecState> mergeFrontierByPC(const SchemaEnv& env, std::vector<ExecState> frontier) {
  if (frontier.size() < 2) return frontier;
  std::vector<std::int64_t> order;
  std::map<std::int64_t, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < frontier.size(); ++i) {
    if (!groups.count(frontier[i].pc)) order.push_back(frontier[i].pc);
    groups[frontier[i].pc].push_back(i);
  }
  const auto n = static_cast<std::int64_t>(env.codes.size());
  std::vector<ExecState> out;
  for (auto pc : order) {
    auto& idx = groups[pc];
    // Finished states have a pc past the end. They are passed on unjoined, and the test must come
    // before the pc is used as an index into the code list.
    bool valid = pc >= 0 && pc < n;
    bool merge = false;
    if (valid) {
      auto op = static_cast<jq::Op>(env.codes[pc].op);
      merge = op == jq::Op::Iter || op == jq::Op::ForkLabel || op == jq::Op::ForkTryEnd || idx.size() >= 2;
    }
    if (!merge) {
      for (auto i : idx) out.push_back(std::move(frontier[i]));
      continue;
    }
    // Iter instructions with fewer than eight waiting states compare variable names; everything
    // else compares only their number. The coarse key joins more states, at the price of mixing
    // frames with different names.
    bool coarse = !(static_cast<jq::Op>(env.codes[pc].op) == jq::Op::Iter && idx.size() < 8);
    std::vector<std::string> keyOrder;
    std::map<std::string, std::vector<std::size_t>> parts;
    for (auto i : idx) {
      auto k = shapeKey(frontier[i], coarse);
      if (!parts.count(k)) keyOrder.push_back(k);
      parts[k].push_back(i);
    }
    for (auto& k : keyOrder) {
      auto& p = parts[k];
      if (p.size() == 1) {
        out.push_back(std::move(frontier[p[0]]));
        continue;
      }
      std::vector<std::size_t> keep;
      // Comparing every pair grows with the square of the group, up to 240 ordered pairs for 16
      // states. Larger groups skip this and are joined directly.
      if (p.size() <= 16) {
        for (std::size_t a = 0; a < p.size(); ++a) {
          bool dropped = false;
          for (std::size_t g = 0; g < p.size() && !dropped; ++g) {
            if (g == a) continue;
            if (subsumesState(frontier[p[g]], frontier[p[a]])) {
              // Two equal states cover each other, and without this test both would go, leaving
              // nothing for keep[0]. The earlier one stays: for states 0 and 1, state 0 is spared
              // because 0 < 1, and state 1 is dropped.
              bool mutual = subsumesState(frontier[p[a]], frontier[p[g]]);
              if (!(mutual && a < g)) dropped = true;
            }
          }
          if (!dropped) keep.push_back(p[a]);
        }
      } else {
        keep = p;
      }
      ExecState acc = frontier[keep[0]];
      for (std::size_t i = 1; i < keep.size(); ++i) acc = joinState(acc, frontier[keep[i]]);
      out.push_back(std::move(acc));
    }
  }
  return out;
}

// Swaps arrays for the accumulators that received their appends, looking through object properties
// at any depth. Arrays that were never registered come back as they are.
SchemaPtr materializeArrays(SchemaEnv& env, const SchemaPtr& s, const Allocations& alloc) {
  if (!s) return nullptr;
  std::string t = getType(s);
  if (t == "array") {
    auto it = alloc.schemaToAlloc.find(s.get());
    if (it != alloc.schemaToAlloc.end()) {
      auto a = alloc.accum.find(it->second.second);
      if (a != alloc.accum.end() && a->second) {
        if (env.opts.EnableWarnings && a->second != s)
          env.addWarning(support::Sprintf("materialize: tagged array → canonical %s (items=%s)", it->second.second,
                                         getType(objectForm(a->second->Items))));
        return a->second;
      }
    }
    return s;
  }
  if (t == "object" && s->Properties) {
    auto map = std::make_shared<oas3::JSONSchemaMap>();
    map->Init();
    bool changed = false;
    s->Properties->All()([&](const std::string& k, const JSONSchemaRef& w) {
      if (auto f = objectForm(w)) {
        auto m = materializeArrays(env, f, alloc);
        // An unchanged part comes back as the same pointer, so comparing addresses shows whether
        // anything below was replaced. If nothing was, the new map is thrown away and the original
        // object returned.
        if (m != f) {
          changed = true;
          map->Set(k, Wrap(m));
          return true;
        }
      }
      map->Set(k, w);
      return true;
    });
    if (!changed) return s;
    if (env.opts.EnableWarnings)
      env.addWarning(support::Sprintf("materialize: reconstructed object with %d properties", s->Properties->Len()));
    // The object may be referenced from elsewhere, so the new properties go into a copy.
    auto copy = cloneSchema(s);
    copy->Properties = std::move(map);
    return copy;
  }
  return s;
}

// ---- the main loop

support::Result<SchemaExecResult> execute(SchemaEnv& env, const jq::Code& code, const SchemaPtr& input) {
  env.codes.clear();
  for (const auto& ins : code.GetCodes()) {
    CodeOp op;
    op.op = ins.GetOp();
    op.value = ins.GetValue();
    op.opName = std::string(ins.OpString());
    // The variable's text form is worked out once while loading and serves as the key for load,
    // store and append.
    if (auto v = std::get_if<jq::VariableRef>(&op.value)) op.varKey = v->String();
    env.codes.push_back(std::move(op));
  }
  std::vector<ExecState> worklist;
  worklist.reserve(32);
  worklist.push_back(newExecState(input));
  std::int64_t nextID = 1;
  env.logger->With({{"exec", env.execID}, {"codes", static_cast<std::int64_t>(env.codes.size())}})
      ->Infof("Starting symbolic execution");
  std::vector<SchemaPtr> outputs;
  // The table of the first finished state is enough, as the states of a run share it.
  std::shared_ptr<Allocations> remembered;
  // Counts states taken, not nesting: a MaxDepth of 100 allows 100000 of them. This bounds loops
  // that never get deeper, which the depth check cannot catch. With a MaxDepth of 0 the first
  // state already exceeds the cap.
  const std::int64_t cap = env.opts.MaxDepth * 1000;
  std::int64_t iterations = 0;
  const auto n = static_cast<std::int64_t>(env.codes.size());
  while (!worklist.empty()) {
    if (++iterations > cap) {
      // The paths still open could output anything: outside strict mode the run widens to Top.
      if (env.strict)
        return std::unexpected(support::Errorf("exceeded maximum iterations (%d) - possible infinite loop", cap));
      env.addWarning(support::Sprintf("exceeded maximum iterations (%d) - possible infinite loop; widening to Top", cap));
      SchemaExecResult widened;
      // Outputs collected so far are dropped, as Top covers them.
      widened.Schema = env.NewTopWithCause("exceeded maximum iterations");
      widened.Warnings = env.warnings;
      env.logger->With({{"exec", env.execID}, {"outputs", static_cast<std::int64_t>(outputs.size())}})
          ->Infof("Execution stopped at the iteration cap");
      return widened;
    }
    // Cancellation is checked once for each state, so a single long instruction is not
    // interrupted.
    if (auto err = env.ctx.Err()) return std::unexpected(err);
    if (worklist.size() >= 8) {
      // The list is read from its end, so the states that would have run next come first in the
      // merge. They are put back in merged order, which leaves the last group at the end to be
      // taken next.
      std::vector<ExecState> frontier(std::make_move_iterator(worklist.rbegin()),
                                      std::make_move_iterator(worklist.rend()));
      worklist.clear();
      auto merged = mergeFrontierByPC(env, std::move(frontier));
      for (auto& s : merged) worklist.push_back(std::move(s));
      if (worklist.empty()) break;
    }
    ExecState st = std::move(worklist.back());
    worklist.pop_back();
    // A state at exactly MaxDepth still runs. Beyond it, this path alone is cut off and
    // contributes Top, while the other open states continue.
    if (st.depth > env.opts.MaxDepth) {
      if (env.strict)
        return std::unexpected(
            support::Errorf("strict mode: exceeded maximum execution depth (MaxDepth=%d)", env.opts.MaxDepth));
      env.addWarning("max depth exceeded, widening to Top");
      outputs.push_back(Top());
      continue;
    }
    if (st.pc >= n || st.pc < 0) {
      // A path that ends with an empty stack or a null value on top adds no output.
      if (auto t = st.top()) {
        outputs.push_back(t);
        if (env.logger->IsEnabled(LogLevelDebug))
          env.logger
              ->With({{"exec", env.execID},
                      {"state", "s" + std::to_string(st.id)},
                      {"lineage", st.lineage},
                      {"result", schemaTypeSummary(t, 1)}})
              ->Debugf("Terminal state reached");
      }
      if (!remembered) remembered = st.alloc;
      continue;
    }
    const CodeOp& op = env.codes[st.pc];
    if (env.logger->IsEnabled(LogLevelDebug)) {
      auto top = st.top();
      env.logger
          ->With({{"exec", env.execID},
                  {"state", "s" + std::to_string(st.id)},
                  {"lineage", st.lineage},
                  {"pc", st.pc},
                  {"op", op.opName},
                  {"depth", st.depth},
                  {"stack", static_cast<std::int64_t>(st.stack.size())},
                  {"top", top ? schemaTypeSummary(top, 1) : std::string("empty")}})
          ->Debugf("Executing %s", op.opName);
    }
    auto next = executeOpMultiState(env, st, op);
    if (!next) return std::unexpected(support::Errorf("error at pc=%d op=%s: %w", st.pc, op.opName, next.error()));
    // Successors that are copies of the taken state get fresh ids; a state carried on keeps its own.
    bool branched = next->size() > 1;
    for (auto& s : *next) {
      if (branched && s.id == st.id) {
        s.parentID = st.id;
        s.id = nextID++;
        if (env.logger->IsEnabled(LogLevelDebug))
          env.logger
              ->With({{"exec", env.execID},
                      {"state", "s" + std::to_string(s.id)},
                      {"parent", "s" + std::to_string(s.parentID)},
                      {"lineage", s.lineage},
                      {"pc", s.pc},
                      {"op", op.opName}})
              ->Debugf("Created successor state");
      }
      worklist.push_back(std::move(s));
    }
  }
  SchemaExecResult result;
  if (outputs.size() == 1) {
    // A single output is passed on untouched, so its address still matches the tables for causes
    // and accumulators. With no outputs at all the schema stays null.
    result.Schema = outputs[0];
  } else if (outputs.size() > 1) {
    if (env.opts.EnableWarnings)
      env.addWarning(support::Sprintf("Merging %d outputs via Union", static_cast<std::int64_t>(outputs.size())));
    result.Schema = Union(outputs, env.opts);
  }
  if (remembered) result.Schema = materializeArrays(env, result.Schema, *remembered);
  env.logger
      ->With({{"exec", env.execID},
              {"outputs", static_cast<std::int64_t>(outputs.size())},
              {"result_type", schemaTypeSummary(result.Schema, 1)},
              {"warnings", static_cast<std::int64_t>(env.warnings.size())}})
      ->Infof("Execution completed");
  // The check follows materializeArrays, so it sees the final items of the accumulated arrays and
  // not an earlier stage.
  if (env.strict)
    if (auto err = validateStrictResultPath(env, result.Schema, "$")) return std::unexpected(err);
  // Copied last, so that warnings from merging and materializing are included.
  result.Warnings = env.warnings;
  return result;
}

// ---- entry points

support::Error validateSchema(const SchemaPtr& input) {
  if (!input) return support::New("input schema cannot be nil");
  return {};
}

support::Result<SchemaExecResult> ExecSchema(const support::Context& ctx, const jq::Code& code, const SchemaPtr& input,
                                             const SchemaExecOptions& options) {
  if (auto err = validateSchema(input)) return std::unexpected(support::Errorf("invalid input schema: %w", err));
  // Each call builds its own environment, so warnings, causes and closure addresses do not carry
  // over from one run to the next.
  SchemaEnv env = newSchemaEnv(ctx, options);
  return execute(env, code, input);
}

support::Result<SchemaExecResult> RunSchema(const support::Context& ctx, const jq::Query& query, const SchemaPtr& input,
                                            std::span<const SchemaExecOptions> options) {
  // Only the first element of the span counts; an empty span means the defaults.
  SchemaExecOptions opts = options.empty() ? DefaultOptions() : options[0];
  auto code = jq::Compile(query, jq::WithSkipLibraryExpansion({"gsub", "sub", "test"}));
  if (!code) return std::unexpected(support::Errorf("failed to compile query: %w", code.error()));
  return ExecSchema(ctx, *code, input, opts);
}

}  // namespace jqschema
