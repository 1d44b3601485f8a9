// The builtins of the jq schema executor: the schema-level models of the functions jq
// implements natively, and the path operations on schemas they stand on.
//
// A builtin takes the schema of the value the function is applied to (`input`), the schemas of
// its arguments and the run's environment, and answers the schemas of the values the function
// can produce: one entry per output kind (several entries fork the state, none ends it), or one
// absent entry when the function does not apply to the input ("not applicable": the call handler
// widens it to `Top` with a warning, or fails in strict mode).
//
// Operands arrive by meaning (`nativeLayout`, jqschema.h): `input` is the value the jq function
// is applied to, or for an operator its left operand; `args` are the jq arguments in program
// order, or for an operator its right operand. So `_index` gets the indexed value and the key,
// `_slice` the value, the start and the end, `pow` the base and the exponent, `sub` the subject
// and then the pattern, the replacement and the flags, `setpath` the document, the path list and
// the value.
//
// Constant folding: where every operand a builtin needs is a constant (an `Enum` of exactly one
// scalar), the builtin computes jq's result; otherwise it answers the type-level result. Results
// that would enumerate more than `EnumLimit` strings fall back to their type-level form.
//
// Soundness. Every answer admits every value jq 1.6 and 1.7 produce for the operands' values
// (an input on which jq fails contributes nothing). Where the plain reading of the rules would
// miss values, the builtin answers wider:
//   - null is a constant kind of its own, ordered before booleans, as in jq (it is not the text
//     "null"); a nullable schema is never a constant;
//   - `type` answers "number" for integer schemas and adds "null" for nullable ones;
//   - `values` is jq's `select(. != null)`: its input;
//   - `keys` enumerates names and `has` answers false for an unlisted key only when the object
//     admits no further property (`additionalProperties: false`, no `patternProperties`);
//   - `add`, `min` and `max` may give null (an empty array); `add` of arrays concatenates their
//     elements; an array of unknown elements adds to anything;
//   - `sort`, `unique`, `reverse` and the `_…_by` family keep positional (tuple) schemas and
//     length bounds only where the reordering cannot break them;
//   - arithmetic on operands that may be strings, arrays or objects includes jq's results for
//     those (string repetition and splitting, array difference, object merge); `+` with an
//     operand that may be null includes the other operand;
//   - the infinite results of `pow` and `exp` and out-of-range floors are numbers, not null or
//     integers; `_modulo` by a divisor that truncates to 0 is a number with a warning;
//   - `ascii_downcase`/`ascii_upcase` map ASCII letters only; `split` of the empty text gives
//     no parts; `join` folds only arrays whose length is fixed;
//   - reading at an index or path step that may lie outside the array may give null; `setpath`
//     and `delpaths` answer the exact schema only where every step is followed, else `Top`;
//   - `test`, `sub` and `gsub` honour the flags "g" and "i" and do not fold under flags RE2
//     cannot model; a replacement text is inserted as written ("$1" stays "$1", as in jq);
//   - slice bounds that are not constants are open only when they are null.
// Regular expressions use RE2 syntax with a memory budget per pattern; a pattern RE2 refuses
// (back-references, look-around) is not folded. RE2's classes are ASCII (`\d`, `\w`), so a
// folded match over non-ASCII text may differ from jq's; such texts are rare in schemas.
//
// Thread-safety: the registry is built once, on first use, and read-only afterwards; builtins
// keep no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jqschema/jqschema.h"

namespace jqschema {

// ---- constants

struct ConstValue {
  enum Kind { Null, Bool, Number, String } kind = Null;
  bool b = false;
  double n = 0;
  std::string s;
};
std::optional<ConstValue> extractConstValue(const SchemaPtr& s);
std::optional<std::string> extractConstString(const SchemaPtr& s);
int compareValues(const ConstValue& a, const ConstValue& b);
SchemaPtr buildArrayOfConstStrings(const std::vector<std::string>& texts);
std::optional<std::vector<std::string>> extractConstStringsFromTuple(const SchemaPtr& s);
std::pair<SchemaPtr, SchemaPtr> pickBinaryOperands(const SchemaPtr& input, const SchemaPtr& first,
                                                   const SchemaPtr& second);

// ---- path operations on schemas

using SchemaPath = std::vector<PathSegment>;
std::vector<SchemaPath> extractPathsFromSchema(const SchemaPtr& s);
std::optional<SchemaPath> extractSinglePath(const SchemaPtr& tuple);
PathSegment extractSegmentFromSchema(const SchemaPtr& s);
SchemaPtr navigatePathInSchema(const SchemaPtr& s, const SchemaPath& path, const SchemaExecOptions& opts);
SchemaPtr setPathInSchema(const SchemaPtr& s, const SchemaPath& path, const SchemaPtr& value,
                          const SchemaExecOptions& opts);
SchemaPtr deletePathFromSchema(const SchemaPtr& s, const SchemaPath& path, const SchemaExecOptions& opts);

// ---- regular expressions

// The memory RE2 may use for one compiled pattern.
inline constexpr std::int64_t kRegexpMemoryBudget = 8 << 20;
class CompiledRegexp;
support::Result<std::shared_ptr<const CompiledRegexp>> compileRegexpWithFlags(const std::string& pattern,
                                                                             const std::string& flags);
bool regexpMatches(const CompiledRegexp& re, const std::string& text);
// Replaces the first (or every) match by `replacement`, inserted as written.
std::string regexpReplace(const CompiledRegexp& re, const std::string& text, const std::string& replacement,
                          bool global);
SchemaExecOptions pickOpts(const SchemaEnv* env);

// The regular-expression builtins (regex.cpp), entered in the registry by builtins.cpp.
using BuiltinResults = support::Result<std::vector<SchemaPtr>>;
BuiltinResults builtinTest(const SchemaPtr& input, const std::vector<SchemaPtr>& args, SchemaEnv& env);
BuiltinResults builtinSub(const SchemaPtr& input, const std::vector<SchemaPtr>& args, SchemaEnv& env);
BuiltinResults builtinGsub(const SchemaPtr& input, const std::vector<SchemaPtr>& args, SchemaEnv& env);
BuiltinResults builtinMatchArray(const SchemaPtr& input, const std::vector<SchemaPtr>& args, SchemaEnv& env);
BuiltinResults builtinCapture(const SchemaPtr& input, const std::vector<SchemaPtr>& args, SchemaEnv& env);

}  // namespace jqschema
