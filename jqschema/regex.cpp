// The regular-expression builtins: test, sub, gsub, _match and _capture (builtins.h). Patterns
// come from documents, so each is compiled by RE2 within a memory budget, on every call.
#include <re2/re2.h>

#include <unordered_set>

#include "jqschema/builtin_support.h"
#include "jqschema/builtins.h"

namespace jqschema {

// RE2 objects cannot be copied, so this holder is built in place by compileRegexpWithFlags and
// handed out behind a shared pointer to const. RE2's constructor does not throw on a bad pattern,
// so re.ok() has to be asked before the first match.
class CompiledRegexp {
 public:
  CompiledRegexp(const std::string& pattern, const RE2::Options& o) : re(pattern, o) {}
  RE2 re;
};

using namespace bsupport;  // NOLINT: the shared helpers of the builtins

namespace {

// Flags of a call: absent or null gives none; a constant string gives its text; anything else
// is unknown (nullopt).
std::optional<std::string> flagsOf(const std::vector<SchemaPtr>& args, std::size_t i) {
  const auto& f = arg(args, i);
  // The empty string and nullopt lead to different answers in the callers: the empty one folds
  // like a call without flags, while nullopt makes them fall back to the bare result type.
  if (!f || (isNullSchema(f.get()) && !f->Nullable.value_or(false))) return std::string();
  return extractConstString(f);
}

// Folding follows jq only for the flags RE2 models the same way: global and case-insensitive.
bool foldableFlags(const std::string& flags) { return flags.find_first_not_of("gi") == std::string::npos; }

// RE2 rewrites read "\1" as a group; jq inserts the replacement text as written.
std::string literalRewrite(const std::string& r) {
  std::string out;
  for (char c : r) {
    // Doubling is RE2's own escape for a literal backslash: the replacement a\1 becomes a\\1,
    // which inserts a\1 and not the text of group 1.
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Flags become inline options in front of the pattern: a.b with flags "im" compiles as
// (?s)(?i)a.b. Other letters, g included, change nothing here, so the builtins below check
// foldableFlags first and pass g on to regexpReplace themselves.
support::Result<std::shared_ptr<const CompiledRegexp>> compileRegexpWithFlags(const std::string& pattern,
                                                                             const std::string& flags) {
  std::string p = pattern;
  if (flags.find('i') != std::string::npos) p = "(?i)" + p;
  if (flags.find('m') != std::string::npos) p = "(?s)" + p;
  RE2::Options o;
  // RE2 logs patterns it cannot parse by default; here the error goes back in the Result instead,
  // quoting the pattern without the added options.
  o.set_log_errors(false);
  o.set_max_mem(kRegexpMemoryBudget);
  auto re = std::make_shared<CompiledRegexp>(p, o);
  if (!re->re.ok())
    return std::unexpected(support::Errorf("invalid regular expression %q: %s", pattern, re->re.error()));
  return std::shared_ptr<const CompiledRegexp>(std::move(re));
}

// PartialMatch is unanchored, so b matches abc, as test in jq does.
bool regexpMatches(const CompiledRegexp& re, const std::string& text) { return RE2::PartialMatch(text, re.re); }

std::string regexpReplace(const CompiledRegexp& re, const std::string& text, const std::string& replacement,
                          bool global) {
  // RE2 edits its argument in place, hence the copy; without a match the text comes back
  // unchanged. For text aaa, pattern a and replacement b, the global form gives bbb and the other
  // baa.
  std::string out = text;
  if (global) {
    RE2::GlobalReplace(&out, re.re, literalRewrite(replacement));
  } else {
    RE2::Replace(&out, re.re, literalRewrite(replacement));
  }
  return out;
}

BuiltinResults builtinTest(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv&) {
  if (!MightBeString(in.get())) return notApplicable();
  auto s = extractConstString(in);
  auto p = extractConstString(arg(args, 0));
  auto flags = flagsOf(args, 1);
  // Folding to a constant needs text, pattern and flags all known. Otherwise, and when the pattern
  // does not compile, the answer is a plain boolean.
  if (s && p && flags && foldableFlags(*flags)) {
    auto re = compileRegexpWithFlags(*p, *flags);
    if (!re) return one(BoolType());
    return one(ConstBool(regexpMatches(**re, *s)));
  }
  return one(BoolType());
}

BuiltinResults builtinSub(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv&) {
  if (!MightBeString(in.get())) return notApplicable();
  if (args.size() < 2) return one(StringType());
  auto s = extractConstString(in);
  auto p = extractConstString(args[0]);
  auto r = extractConstString(args[1]);
  auto flags = flagsOf(args, 2);
  if (s && p && r && flags && foldableFlags(*flags)) {
    auto re = compileRegexpWithFlags(*p, *flags);
    if (!re) return one(StringType());
    return one(ConstString(regexpReplace(**re, *s, *r, flags->find('g') != std::string::npos)));
  }
  return one(StringType());
}

BuiltinResults builtinGsub(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (!MightBeString(in.get())) return notApplicable();
  if (args.size() < 2) return one(StringType());
  auto p = extractConstString(args[0]);
  auto r = extractConstString(args[1]);
  auto flags = flagsOf(args, 2);
  if (!flags || !foldableFlags(*flags)) return one(StringType());
  if (!p || !r) return one(StringType());
  if (auto s = extractConstString(in)) {
    auto re = compileRegexpWithFlags(*p, *flags);
    // A failing pattern gives no result here, whereas builtinTest and builtinSub answer with their
    // result type.
    if (!re) return notApplicable();
    return one(ConstString(regexpReplace(**re, *s, *r, true)));
  }
  const auto& e = in && in->Enum ? *in->Enum : std::vector<NodePtr>{};
  const auto limit = env.opts.EnumLimit;
  bool stringEnum = getType(in) == "string" && !in->Nullable.value_or(false) && !e.empty();
  // A limit of 0 means no limit. Nullable enums are left out, since their null is not among the
  // entries and must not be lost in the mapped enum.
  if (stringEnum && (limit == 0 || static_cast<std::int64_t>(e.size()) <= limit)) {
    auto re = compileRegexpWithFlags(*p, *flags);
    if (!re) return notApplicable();
    std::vector<NodePtr> out;
    std::unordered_set<std::string> seen;
    for (auto& n : e) {
      if (!n || n->Kind != support::yaml::Kind::Scalar) return one(StringType());
      auto t = regexpReplace(**re, n->Value, *r, true);
      // Different entries can become equal: a1 and a2 with pattern [0-9] and an empty replacement
      // both give a, which is listed once.
      if (!seen.insert(t).second) continue;
      auto node = std::make_shared<support::yaml::Node>();
      node->Kind = support::yaml::Kind::Scalar;
      node->Tag = "!!str";
      node->Value = std::move(t);
      out.push_back(std::move(node));
    }
    auto result = StringType();
    result->Enum = std::move(out);
    return one(result);
  }
  return one(StringType());
}

BuiltinResults builtinMatchArray(const SchemaPtr&, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  auto o = pickOpts(&env);
  auto capture = BuildObject({{"offset", Union({IntegerType(), ConstNull()}, o)},
                              {"length", Union({IntegerType(), ConstNull()}, o)},
                              {"string", Union({StringType(), ConstNull()}, o)},
                              {"name", Union({StringType(), ConstNull()}, o)}},
                             {});
  // BuildObject stores an empty required list; clearing it leaves the keyword absent altogether.
  capture->Required = std::nullopt;
  auto match = BuildObject({{"offset", IntegerType()},
                            {"length", IntegerType()},
                            {"string", StringType()},
                            {"captures", ArrayType(capture)}},
                           {"offset", "length", "string", "captures"});
  auto result = ArrayType(match);
  // In test mode (the third jq argument true) jq answers whether there was a match.
  if (args.size() >= 3) {
    auto t = extractConstValue(args[2]);
    // Only a constant false rules test mode out. With true, or a value not known here, the result
    // may be the array or a boolean.
    if (!(t && t->kind == ConstValue::Bool && !t->b)) return one(Union({result, BoolType()}, o));
  }
  return one(result);
}

BuiltinResults builtinCapture(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeObject(in.get())) return notApplicable();
  auto out = ObjectType();
  // The group names are not looked at, so any property may occur, each a string or null.
  out->AdditionalProperties = Wrap(Union({StringType(), ConstNull()}, pickOpts(&env)));
  return one(out);
}

}  // namespace jqschema
