// The jq schema executor: what JSON Schema describes every value a jq program can output when
// its input conforms to a given schema, computed without any input data.
//
// The program is compiled (support/jq) and its instructions run over schemas instead of values:
// every abstract value on the stack is a schema; where a real run would take one branch, the
// machine takes every branch the schemas leave open, so a run is a set of states explored from a
// worklist. States that run past the last instruction contribute their top value; the outputs
// are joined with `Union` (schema.h).
//
//   auto q = support::jq::Parse(".items[] | {id, name}");
//   auto r = jqschema::RunSchema(support::Background(), *q, input);
//   if (r) use(r->Schema);            // absent when no path produces an output
//
// What cannot be modelled precisely widens to `Top` with a warning; `StrictMode` turns those
// widenings into failures whose texts begin "strict mode: ".
//
// Departures from the plain reading of the machine's rules, each for soundness (no value the
// program can output may be missing from the result):
//   - native calls hand their builtin the jq input and arguments by meaning (`nativeLayout`),
//     not in the compiled stack order;
//   - the closure registry belongs to the run, not to the process;
//   - states in a path expression are never joined with states outside one or with a
//     different recorded path;
//   - an infinite or out-of-range float constant is `NumberType`, never an integer constant;
//   - the elements of a literal array are the union of its elements (and its length is
//     recorded), not the first element;
//   - reading a property that is not required may give null, and a key the object does not
//     describe gives what its additional properties allow (anything when they are open);
//   - indexing an array may give null where the index can lie outside it;
//   - iterating a value of several possible types yields the elements of its array and object
//     members, and a tuple's positional elements count among an array's elements;
//   - `additionalProperties: false` adds no value to the values an object may hold;
//   - a run that reaches the iteration cap (`MaxDepth` × 1000) widens its result to `Top` with
//     the warning "exceeded maximum iterations (%d) - possible infinite loop; widening to Top";
//     in strict mode it fails with "exceeded maximum iterations (%d) - possible infinite loop".
//
// The builtins that native calls reach are in builtins.h, the run's logger in log.h, and the
// transform of whole documents in playground/playground.h.
//
// Thread-safety: a run owns its environment; runs may execute on several threads at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "jqschema/schema.h"
#include "support/context.h"
#include "support/jq/jq.h"

namespace jqschema {

struct SchemaExecResult {
  SchemaPtr Schema;                   // absent when no path produced an output
  std::vector<std::string> Warnings;  // in the order raised; empty when EnableWarnings is false
};

support::Result<SchemaExecResult> RunSchema(const support::Context& ctx, const support::jq::Query& query,
                                            const SchemaPtr& input, std::span<const SchemaExecOptions> options = {});
support::Result<SchemaExecResult> ExecSchema(const support::Context& ctx, const support::jq::Code& code,
                                             const SchemaPtr& input, const SchemaExecOptions& options);
support::Error validateSchema(const SchemaPtr& input);

// ---- the machine (exposed for the handlers' and the tests' use)

struct PathWildcard {
  friend bool operator==(const PathWildcard&, const PathWildcard&) = default;
};
struct PathSegment {
  std::variant<std::monostate, std::string, std::int64_t, PathWildcard> Key;
  bool IsSymbolic = false;
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

struct CodeOp {
  int op = -1;
  support::jq::Operand value;
  std::string opName = "unknown";
  std::string varKey;  // the default text of a variable operand
};

// Schemas keyed by identity keep the schema alive beside the entry, so an address is never reused.
template <class V>
using IdentityMap = std::unordered_map<const Schema*, std::pair<SchemaPtr, V>>;

struct Allocations {
  std::map<std::string, SchemaPtr> accum;
  IdentityMap<std::string> schemaToAlloc;
  std::int64_t allocCounter = 0;
};

using Frame = std::vector<std::pair<std::string, SchemaPtr>>;

struct ExecState {
  std::int64_t pc = 0;
  std::vector<SchemaPtr> stack;
  std::vector<Frame> scopes;
  std::int64_t depth = 0;
  std::shared_ptr<Allocations> alloc;
  std::vector<std::int64_t> callstack;
  bool pathMode = false;
  std::optional<std::vector<PathSegment>> currentPath;
  std::int64_t id = 0;
  std::int64_t parentID = 0;
  std::string lineage = "0";

  void push(SchemaPtr s) { stack.push_back(std::move(s)); }
  SchemaPtr pop();
  SchemaPtr top() const { return stack.empty() ? nullptr : stack.back(); }
  void pushFrame() { scopes.emplace_back(); }
  void popFrame() {
    if (!scopes.empty()) scopes.pop_back();
  }
  std::pair<SchemaPtr, bool> loadVar(const std::string& key) const;
  void storeVar(const std::string& key, SchemaPtr s);
};
ExecState newExecState(SchemaPtr input);

class Logger;

struct SchemaEnv;
using BuiltinFunc =
    std::function<support::Result<std::vector<SchemaPtr>>(const SchemaPtr& input, const std::vector<SchemaPtr>& args,
                                                          SchemaEnv& env)>;
// The builtin registry: filled at start-up, read-only afterwards.
const std::unordered_map<std::string, BuiltinFunc>& builtinRegistry();

struct SchemaEnv {
  support::Context ctx;
  SchemaExecOptions opts;
  std::vector<CodeOp> codes;
  std::vector<std::string> warnings;
  std::shared_ptr<Logger> logger;
  std::string execID;
  bool strict = false;
  IdentityMap<std::string> topCauses;
  IdentityMap<std::int64_t> closurePCs;

  SchemaPtr NewTopWithCause(std::string cause);
  SchemaPtr newClosureSchema(std::int64_t pc);
  std::optional<std::int64_t> getClosurePC(const SchemaPtr& s) const;
  void addWarning(const std::string& text);
  support::Result<std::vector<SchemaPtr>> callBuiltin(const std::string& name, const SchemaPtr& input,
                                                      const std::vector<SchemaPtr>& args);
};
SchemaEnv newSchemaEnv(const support::Context& ctx, const SchemaExecOptions& opts);

support::Result<SchemaExecResult> execute(SchemaEnv& env, const support::jq::Code& code, const SchemaPtr& input);
support::Result<std::vector<ExecState>> executeOpMultiState(SchemaEnv& env, const ExecState& state, const CodeOp& op);

// A native call's jq input and arguments (in program order) → the builtin's input and arguments.
struct NativeArgs {
  SchemaPtr input;
  std::vector<SchemaPtr> args;
};
NativeArgs nativeLayout(const std::string& name, SchemaPtr jqInput, std::vector<SchemaPtr> jqArgs);

SchemaPtr getArrayElement(const SchemaPtr& array, const std::optional<std::int64_t>& index,
                          const SchemaExecOptions& opts);
SchemaPtr unionAllObjectValues(const SchemaPtr& object, const SchemaExecOptions& opts);
SchemaPtr valueToSchema(const support::jq::Value& v);
SchemaPtr buildPathSchemaFromSegments(const std::vector<PathSegment>& segments);
support::Error validateStrictResultPath(const SchemaEnv& env, const SchemaPtr& s, const std::string& location);

std::vector<ExecState> mergeFrontierByPC(const SchemaEnv& env, std::vector<ExecState> frontier);
std::string shapeKey(const ExecState& s, bool coarse);
bool subsumesState(const ExecState& a, const ExecState& b);
bool schemaSubsumes(const SchemaPtr& x, const SchemaPtr& y);
ExecState joinState(const ExecState& a, const ExecState& b);
SchemaPtr joinTwoSchemas(const SchemaPtr& x, const SchemaPtr& y);
SchemaPtr materializeArrays(SchemaEnv& env, const SchemaPtr& s, const Allocations& alloc);

}  // namespace jqschema
