// Applying compiled schemas to instances.
//
// Validation runs first without collecting anything, stopping at the first failure; only an
// instance that fails is validated again to build the error tree. Annotations for
// unevaluatedItems/unevaluatedProperties are kept only below schemas that use them, as one
// flag per array item or object member, so the bookkeeping is linear in the instance.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/jsonschema/jsonschema.h"
#include "support/jsonschema/program.h"

namespace support::jsonschema {
namespace {

using Node = Schema::Node;
using Errors = std::vector<ValidationError>;

// Walks a compiled schema graph and a JSON value together and answers yes or no, or builds a tree
// of errors. Validate first asks IsValid, and only after a failure starts a second Evaluator with
// an error list; a null list is what makes the methods stop early. Eval hands a node to Keywords,
// which calls the method for each keyword group, and these recurse through Apply for the same
// value or Descend for a child. The path, scope and reference stacks are shared by all of them, so
// each push needs its pop. ParseJSON, at the end, limits nesting before it builds a value.
std::string Quoted(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += "'" + n + "'";
  }
  return out;
}

// For messages only. Invalid UTF-8 is replaced, since the default handler of dump would throw
// while an error is being reported. Longer text is cut to 77 bytes plus three dots, 80 in all.
std::string Short(const json& v) {
  std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
  if (s.size() > 80) s = s.substr(0, 77) + "...";
  return s;
}

bool IsIntegral(const json& v, Draft draft) {
  if (v.is_number_integer()) return true;  // includes unsigned
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  // Infinity and NaN are ruled out first, since infinity equals its own floor and would pass for a
  // whole number.
  if (!std::isfinite(d) || std::floor(d) != d) return false;
  // Draft 4 counts 1.0 as a number only; a float too large for any integer type can only be
  // an integer written with many digits.
  return draft != Draft::Draft4 || std::fabs(d) >= 9.2233720368547758e18;
}

// An integer carries two bits, so it satisfies a schema that asks for either "number" or
// "integer". Kinds that JSON text cannot hold give 0 and match no type.
std::uint8_t TypeBits(const json& v, Draft draft) {
  switch (v.type()) {
    case json::value_t::null: return kNull;
    case json::value_t::boolean: return kBoolean;
    case json::value_t::object: return kObject;
    case json::value_t::array: return kArray;
    case json::value_t::string: return kString;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return kNumber | kInteger;
    case json::value_t::number_float: return kNumber | (IsIntegral(v, draft) ? kInteger : 0);
    default: return 0;
  }
}

// The library's own type name is "number" for integers too, so the two are told apart here, by the
// same draft rule as in TypeBits.
std::string TypeName(const json& v, Draft draft) {
  if (v.is_number()) return IsIntegral(v, draft) ? "integer" : "number";
  return v.type_name();
}

// -1, 0 or 1 as a is below, equal to or above b; exact between integers of both signs.
int Compare(const json& a, const json& b) {
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  // Integers are stored signed or unsigned, and comparing the two directly would wrap a negative
  // value to a huge one. A negative signed side is therefore decided by its sign alone: -1 against
  // 18446744073709551615 gives -1 at once. Otherwise both sides fit the unsigned type.
  if (a.is_number_integer() && b.is_number_integer()) {
    const bool au = a.is_number_unsigned(), bu = b.is_number_unsigned();
    if (au && bu) return sign(a.get<std::uint64_t>(), b.get<std::uint64_t>());
    if (!au && !bu) return sign(a.get<std::int64_t>(), b.get<std::int64_t>());
    if (au) return b.get<std::int64_t>() < 0 ? 1 : sign(a.get<std::uint64_t>(), b.get<std::uint64_t>());
    return a.get<std::int64_t>() < 0 ? -1 : sign(a.get<std::uint64_t>(), b.get<std::uint64_t>());
  }
  // Reached when at least one side is a float.
  return sign(a.get<long double>(), b.get<long double>());
}

bool MultipleOf(const json& v, const Node& s) {
  const json& m = *s.multiple_of_json;
  if (v.is_number_integer() && m.is_number_integer()) {
    if (m.is_number_unsigned() && v.is_number_unsigned()) return v.get<std::uint64_t>() % m.get<std::uint64_t>() == 0;
    // Zero marks a divisor held as unsigned, which sends a signed value on to the floating-point
    // path. For example -4 with divisor 2 gives the quotient -2, a whole number, so it passes.
    const std::int64_t d = m.is_number_unsigned() ? 0 : m.get<std::int64_t>();
    if (d > 0 && !v.is_number_unsigned()) return v.get<std::int64_t>() % d == 0;
  }
  const double x = v.get<double>(), d = *s.multiple_of;
  const double q = x / d;
  // The quotient can overflow although both numbers are finite: 1e308 / 0.5 is infinite, while
  // fmod still gives the remainder 0.
  if (!std::isfinite(q)) return std::fmod(x, d) == 0;
  return std::floor(q) == q;
}

// Counts the bytes that do not continue a UTF-8 sequence, as length limits are in characters: "é"
// is two bytes, the second of the form 10xxxxxx, and counts as 1.
std::size_t CodePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Compares by JSON equality, under which 1 and 1.0 are the same, so [1, 1.0] is not unique. Arrays
// of no or one item pass without a comparison.
bool Unique(const json& a) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = i + 1; j < a.size(); ++j) {
      if (a[i] == a[j]) return false;
    }
  }
  return true;
}

// What the in-place subschemas of an instance evaluated, for unevaluated*.
struct Evaluated {
  // One flag per array item, or per object member in iteration order; nonzero means evaluated.
  std::vector<char> items, props;
  // Must run before flags are set or merged. Values that are neither array nor object leave both
  // lists empty.
  void Fit(const json& v) {
    if (v.is_array()) items.resize(v.size());
    if (v.is_object()) props.resize(v.size());
  }
  // Flags are only ever added, never cleared, so the order in which subschemas are merged does not
  // matter.
  void Merge(const Evaluated& o) {
    for (std::size_t i = 0; i < o.items.size() && i < items.size(); ++i) items[i] |= o.items[i];
    for (std::size_t i = 0; i < o.props.size() && i < props.size(); ++i) props[i] |= o.props[i];
  }
};

// A step from a value to its child: a member when `key` is set, else the array item at `index`.
// The key is borrowed from the instance, so it must outlive the step.
struct PathPart {
  const std::string* key = nullptr;
  std::size_t index = 0;
};

// The stacks of an evaluation, kept per thread between evaluations so that validating many
// small instances does not allocate them anew each time. An evaluation started while another
// runs on the same thread finds them taken and starts with empty ones.
struct Stacks {
  // The steps from the root value to the current one; its size is the instance depth.
  std::vector<PathPart> path;
  // The schema resources entered so far, outermost first, which $dynamicRef searches.
  std::vector<const Resource*> scope;
  // The references being followed, each with the address of the value it is applied to.
  std::vector<std::pair<const Node*, const json*>> refs;

  void Swap(Stacks& other) noexcept {
    path.swap(other.path);
    scope.swap(other.scope);
    refs.swap(other.refs);
  }
};

thread_local Stacks spare_stacks;

class Evaluator {
 public:
  explicit Evaluator(const Schema::Program& prog) : max_instance_depth_(prog.options.MaxInstanceDepth) {
    stacks_.Swap(spare_stacks);
  }
  // Clearing drops the entries but keeps the capacity, which the swap then hands to the next
  // evaluation on this thread.
  ~Evaluator() {
    stacks_.path.clear();
    stacks_.scope.clear();
    stacks_.refs.clear();
    stacks_.Swap(spare_stacks);
  }
  // A copy would have its reference members bound to the stacks of the original.
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  bool Eval(const Node& s, const json& inst, Evaluated* ev, Errors* errs) {
    // Boolean schemas are settled before any stack is touched, as they have nothing to descend
    // into.
    if (s.is_bool) {
      if (!s.bool_value && errs) Leaf(errs, s, Kind::FalseSchema, "", "false schema does not allow any value");
      return s.bool_value;
    }
    // Schemas can nest without a step into the instance, as with allOf inside allOf, and the depth
    // limit in Descend does not count those levels.
    if (stack_.Exhausted()) {
      if (errs) Leaf(errs, s, Kind::TooDeep, "", "the instance and its schemas nest too deeply to validate");
      return false;
    }
    // Neighbouring subschemas of one resource share a single entry. The pop below must test the
    // same flag, or it would remove an entry that a caller pushed.
    const bool pushed = scope_.empty() || scope_.back() != s.resource;
    if (pushed) scope_.push_back(s.resource);
    bool ok;
    // Only taken when neither flags nor errors are wanted.
    if (s.only_ref && !ev && !errs) {
      // Most subschemas of meta-schemas only point elsewhere: straight to the target.
      ok = s.ref ? Ref(s, *s.ref, inst, nullptr, nullptr, "$ref") : DynamicRef(s, inst, nullptr, nullptr);
    } else {
      Evaluated local;
      Evaluated* track = ev;
      // Starts keeping flags at the outermost schema that needs them; if the caller already
      // tracks, its flags are used. The local ones end with this call.
      if (s.tracks_unevaluated && !track) {
        local.Fit(inst);
        track = &local;
      }
      ok = Keywords(s, inst, track, errs);
    }
    if (pushed) scope_.pop_back();
    return ok;
  }

 private:
  // A keyword that failed: `return false` when nothing is collected, else carry on with the
  // other keywords so that every failure is reported.
#define VANTOREL_FAIL()     \
  do {                      \
    ok = false;             \
    if (!errs) return false; \
  } while (0)

  // The recursive steps are kept out of line, each with its own frame, so that the frames
  // on the stack while descending into an instance stay small.
  bool Keywords(const Node& s, const json& inst, Evaluated* track, Errors* errs) {
    // Stays false after the first failure while the remaining keywords still run, provided errors
    // are being collected.
    bool ok = true;
    // A type that matches needs no call; a mismatch, const and enum go through `Values`.
    const bool type_fails = s.types && !(s.types & TypeBits(inst, s.draft));
    if ((type_fails || s.const_value || s.enum_values) && !Values(s, inst, errs)) VANTOREL_FAIL();
    // The bits say which keyword groups the schema has, so that the calls for absent groups are
    // skipped. Keywords for another kind of value are ignored: maxLength does not fail a number.
    const std::uint8_t groups = s.groups;
    if (inst.is_number()) {
      if ((groups & kNumberKeywords) && !Numbers(s, inst, errs)) VANTOREL_FAIL();
    } else if (inst.is_string()) {
      if ((groups & kStringKeywords) && !Strings(s, inst, errs)) VANTOREL_FAIL();
    }

    // References and in-place subschemas must come before Arrays and Objects, whose unevaluated
    // keywords read the flags set here.
    if (s.ref && !Ref(s, *s.ref, inst, track, errs, "$ref")) VANTOREL_FAIL();
    if (s.dynamic_ref && !DynamicRef(s, inst, track, errs)) VANTOREL_FAIL();
    if ((groups & kInPlaceKeywords) && !InPlace(s, inst, track, errs)) VANTOREL_FAIL();
    if (inst.is_array()) {
      if ((groups & kArrayKeywords) && !Arrays(s, inst, track, errs)) VANTOREL_FAIL();
    } else if (inst.is_object()) {
      if ((groups & kObjectKeywords) && !Objects(s, inst, track, errs)) VANTOREL_FAIL();
    }
    return ok;
  }

  // type, const and enum.
  [[gnu::noinline]] bool Values(const Node& s, const json& inst, Errors* errs) {
    bool ok = true;
    const Draft draft = s.draft;
    // No type bits at all means the schema has no type keyword.
    if (s.types && !(s.types & TypeBits(inst, draft))) {
      if (!errs) return false;
      ok = false;
      ValidationError& e = Leaf(errs, s, Kind::Type, "type", "");
      e.ErrorKind.Got = TypeName(inst, draft);
      e.ErrorKind.Want = s.type_names;
      e.ErrorKind.Message = (s.type_names.size() == 1 ? "expected " + s.type_names[0] : "expected one of [" + Join(s.type_names) + "]") +
                            ", but got " + e.ErrorKind.Got;
    }
    if (s.const_value && !(inst == *s.const_value)) {
      // The macro returns when there is no error list, so it has to precede Leaf, which uses the
      // list without a check.
      VANTOREL_FAIL();
      Leaf(errs, s, Kind::Const, "const", "value must be " + Short(*s.const_value));
    }
    if (s.enum_values) {
      bool found = false;
      for (const auto& v : *s.enum_values) {
        if (inst == v) {
          found = true;
          break;
        }
      }
      if (!found) {
        VANTOREL_FAIL();
        Leaf(errs, s, Kind::Enum, "enum", "value must be one of " + Short(*s.enum_values));
      }
    }
    return ok;
  }

  // Unlike Quoted it adds no quotes, for type names: "string, null".
  static std::string Join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
  }

  [[gnu::noinline]] bool Numbers(const Node& s, const json& inst, Errors* errs) {
    bool ok = true;
    // The result says whether to go on, not whether the bound held: a broken bound still gives
    // true while errors are collected. A null bound means the keyword is absent.
    auto check = [&](const json* bound, bool exclusive, bool below, Kind kind, const char* keyword) {
      if (!bound) return true;
      const int c = Compare(inst, *bound);
      const bool good = below ? (exclusive ? c < 0 : c <= 0) : (exclusive ? c > 0 : c >= 0);
      if (good) return true;
      ok = false;
      if (errs) {
        Leaf(errs, s, kind, keyword,
             std::string("value must be ") + (below ? "<" : ">") + (exclusive ? "" : "=") + " " + Short(*bound) +
                 ", but got " + Short(inst));
      }
      return errs != nullptr;
    };
    // In draft 4 exclusiveness is a flag on maximum and minimum, later a bound of its own. With
    // draft 4 maximum 5 made exclusive, the value 5 compares as 0, fails c < 0 and reads "value
    // must be < 5, but got 5" under "maximum".
    if (s.draft == Draft::Draft4) {
      if (!check(s.maximum, s.draft4_exclusive_max, true, s.draft4_exclusive_max ? Kind::ExclusiveMaximum : Kind::Maximum, "maximum")) return false;
      if (!check(s.minimum, s.draft4_exclusive_min, false, s.draft4_exclusive_min ? Kind::ExclusiveMinimum : Kind::Minimum, "minimum")) return false;
    } else {
      if (!check(s.maximum, false, true, Kind::Maximum, "maximum")) return false;
      if (!check(s.minimum, false, false, Kind::Minimum, "minimum")) return false;
      if (!check(s.exclusive_maximum, true, true, Kind::ExclusiveMaximum, "exclusiveMaximum")) return false;
      if (!check(s.exclusive_minimum, true, false, Kind::ExclusiveMinimum, "exclusiveMinimum")) return false;
    }
    if (s.multiple_of_json && !MultipleOf(inst, s)) {
      if (!errs) return false;
      ok = false;
      Leaf(errs, s, Kind::MultipleOf, "multipleOf", Short(inst) + " is not a multiple of " + Short(*s.multiple_of_json));
    }
    return ok;
  }

  [[gnu::noinline]] bool Strings(const Node& s, const json& inst, Errors* errs) {
    bool ok = true;
    const auto& text = inst.get_ref<const std::string&>();
    // Counting characters walks the whole text, so it is done only if there is a length bound.
    if ((s.max_length || s.min_length) && !Count(s, CodePoints(text), s.max_length, s.min_length, "characters", errs)) {
      VANTOREL_FAIL();
    }
    // The match is unanchored: the pattern "b" accepts "abc".
    if (s.pattern && !RE2::PartialMatch(text, *s.pattern->re)) {
      VANTOREL_FAIL();
      Leaf(errs, s, Kind::Pattern, "pattern", "'" + text + "' does not match pattern '" + s.pattern->source + "'");
    }
    return ok;
  }

  // maxItems/minItems, maxProperties/minProperties and maxLength/minLength: `n` of `what`
  // against the bounds. Kept out of line so that the recursive frames stay small.
  [[gnu::noinline]] bool Count(const Node& s, std::size_t n, std::optional<std::uint64_t> max, std::optional<std::uint64_t> min,
                               std::string_view what, Errors* errs) {
    struct Names {
      Kind max_kind, min_kind;
      const char *max, *min;
    };
    // `what` picks both the error kinds and the keyword names; anything other than the two words
    // tested is treated as a string length.
    const Names names = what == "items"        ? Names{Kind::MaxItems, Kind::MinItems, "maxItems", "minItems"}
                        : what == "properties" ? Names{Kind::MaxProperties, Kind::MinProperties, "maxProperties", "minProperties"}
                                               : Names{Kind::MaxLength, Kind::MinLength, "maxLength", "minLength"};
    bool ok = true;
    for (const bool upper : {true, false}) {
      const auto& bound = upper ? max : min;
      // Both bounds are inclusive: with a maximum of 3, a count of 3 passes and 4 fails.
      if (!bound || (upper ? n <= *bound : n >= *bound)) continue;
      if (!errs) return false;
      ok = false;
      Leaf(errs, s, upper ? names.max_kind : names.min_kind, upper ? names.max : names.min,
           std::string("must have at ") + (upper ? "most " : "least ") + std::to_string(*bound) + " " + std::string(what) +
               ", but has " + std::to_string(n));
    }
    return ok;
  }

  // A subschema applied to the same instance; its annotations join `track` when it passes.
  bool Apply(const Node& sub, const json& inst, Evaluated* track, Errors* errs) {
    if (!track) return Eval(sub, inst, nullptr, errs);
    // Separate flags are needed because a subschema that fails must contribute nothing, though it
    // may have set some flags before failing.
    Evaluated mine;
    mine.Fit(inst);
    const bool ok = Eval(sub, inst, &mine, errs);
    if (ok) track->Merge(mine);
    return ok;
  }

  const Node* DynamicTarget(const std::string& name, const Node* fallback) const {
    // The walk starts at the outermost resource and the first hit wins, so an enclosing schema can
    // override an anchor defined further in.
    for (const Resource* r : scope_) {
      for (const auto& [n, node] : r->dynamic_nodes) {
        if (n == name) return node;
      }
    }
    return fallback;
  }

  // `$dynamicRef`: the outermost schema of the dynamic scope with the anchor it names, else its
  // static target.
  bool DynamicRef(const Node& s, const json& inst, Evaluated* track, Errors* errs) {
    const Node* target = s.dynamic_ref;
    // Without an anchor name this behaves like a plain reference to the static target.
    if (!s.dynamic_anchor_name.empty()) target = DynamicTarget(s.dynamic_anchor_name, target);
    return Ref(s, *target, inst, track, errs, "$dynamicRef");
  }

  bool Ref(const Node& s, const Node& target, const json& inst, Evaluated* track, Errors* errs, const char* keyword) {
    // Entries for the current value lie together on top of the stack, so the search can stop at
    // the first one for another value. Meeting the same target again for a child is ordinary
    // recursion, as in a tree schema; meeting it for the same value would never end.
    for (auto it = refs_.rbegin(); it != refs_.rend() && it->second == &inst; ++it) {
      if (it->first == &target) {
        if (errs) Leaf(errs, s, Kind::ReferenceLoop, keyword, "reference loop: " + target.location + " applies to itself without moving into the instance");
        return false;
      }
    }
    // Pushed before the target runs, so that a loop through several references is found when it
    // comes back here.
    refs_.emplace_back(&target, &inst);
    Errors sub;
    const bool ok = Apply(target, inst, track, errs ? &sub : nullptr);
    refs_.pop_back();
    if (!ok && errs) Group(errs, s, Kind::Group, keyword, "does not validate with " + target.location, std::move(sub));
    return ok;
  }

  [[gnu::noinline]] bool InPlace(const Node& s, const json& inst, Evaluated* track, Errors* errs) {
    bool ok = true;
    if (!s.all_of.empty()) {
      Errors sub;
      bool all = true;
      for (const Node* n : s.all_of) {
        // Without an error list the first failing subschema settles it; with one, the rest run too
        // and add their errors to the same group.
        if (!Apply(*n, inst, track, errs ? &sub : nullptr)) {
          all = false;
          if (!errs) return false;
        }
      }
      if (!all) {
        ok = false;
        Group(errs, s, Kind::Group, "allOf", "does not validate with all of the subschemas", std::move(sub));
      }
    }
    if (!s.any_of.empty()) {
      // Every branch runs when annotations are kept, since each passing one contributes.
      bool any = false;
      for (const Node* n : s.any_of) {
        // Branches are tried without collecting errors, because one branch failing is no failure
        // of anyOf.
        if (Apply(*n, inst, track, nullptr)) {
          any = true;
          if (!track) break;
        }
      }
      if (!any) {
        VANTOREL_FAIL();
        Errors sub;
        // The branches run again, this time for their errors, which are needed only now that none
        // has passed.
        for (const Node* n : s.any_of) Eval(*n, inst, nullptr, &sub);
        Group(errs, s, Kind::AnyOf, "anyOf", "does not validate with any of the subschemas", std::move(sub));
      }
    }
    if (!s.one_of.empty()) {
      std::vector<std::size_t> passed;
      Evaluated chosen;
      // Two passing branches already break oneOf, so the search ends there. If branches 0 and 2
      // pass, the message names 0 and 2, counted from zero.
      for (std::size_t i = 0; i < s.one_of.size() && passed.size() < 2; ++i) {
        Evaluated mine;
        if (track) mine.Fit(inst);
        if (Eval(*s.one_of[i], inst, track ? &mine : nullptr, nullptr)) {
          passed.push_back(i);
          chosen = std::move(mine);
        }
      }
      if (passed.size() == 1) {
        // The flags are held back until it is certain that exactly one branch passed.
        if (track) track->Merge(chosen);
      } else {
        VANTOREL_FAIL();
        if (passed.empty()) {
          Errors sub;
          for (const Node* n : s.one_of) Eval(*n, inst, nullptr, &sub);
          Group(errs, s, Kind::OneOf, "oneOf", "does not validate with any of the subschemas", std::move(sub));
        } else {
          Leaf(errs, s, Kind::OneOf, "oneOf",
               "validates with subschemas " + std::to_string(passed[0]) + " and " + std::to_string(passed[1]) + ", but only one is allowed");
        }
      }
    }
    // No flags are passed on: what a negated subschema evaluated does not count for the
    // unevaluated keywords.
    if (s.not_ && Eval(*s.not_, inst, nullptr, nullptr)) {
      VANTOREL_FAIL();
      Leaf(errs, s, Kind::Not, "not", "must not validate with the subschema");
    }
    if (s.if_) {
      // A failing condition only selects the branch and is not an error. A passing one also
      // contributes its flags. If the chosen branch is absent, nothing more is required.
      const bool cond = Apply(*s.if_, inst, track, nullptr);
      const Node* branch = cond ? s.then_ : s.else_;
      if (branch) {
        Errors sub;
        if (!Apply(*branch, inst, track, errs ? &sub : nullptr)) {
          VANTOREL_FAIL();
          Group(errs, s, Kind::Group, cond ? "then" : "else", std::string("does not validate with the \"") + (cond ? "then" : "else") + "\" subschema", std::move(sub));
        }
      }
    }
    if (inst.is_object()) {
      for (const auto& [name, n] : s.dependent_schemas) {
        // A dependent schema applies to the whole object, not to the named member, and only if
        // that member is present.
        if (!inst.contains(name)) continue;
        Errors sub;
        if (!Apply(*n, inst, track, errs ? &sub : nullptr)) {
          VANTOREL_FAIL();
          Group(errs, s, Kind::Group, "dependentSchemas", "property '" + name + "' is present, so the dependent subschema applies", std::move(sub));
        }
      }
    }
    return ok;
  }

  // A subschema applied to a member or item; its errors join the parent's list.
  bool Descend(const Node& sub, const json& child, PathPart part, Errors* errs) {
    // Tested before the step is added: with a limit of 3, values three steps below the root are
    // still checked and a fourth step fails.
    if (static_cast<int>(path_.size()) >= max_instance_depth_) {
      if (errs) Leaf(errs, sub, Kind::TooDeep, "", "the instance nests deeper than " + std::to_string(max_instance_depth_) + " levels");
      return false;
    }
    path_.push_back(part);
    // The child gets no flags from here, since those of the parent describe the parent's own items
    // or members.
    const bool ok = Eval(sub, child, nullptr, errs);
    path_.pop_back();
    return ok;
  }

  [[gnu::noinline]] bool Arrays(const Node& s, const json& inst, Evaluated* track, Errors* errs) {
    bool ok = true;
    const std::size_t n = inst.size();
    if ((s.max_items || s.min_items) && !Count(s, n, s.max_items, s.min_items, "items", errs)) VANTOREL_FAIL();
    if (s.unique_items && !Unique(inst)) {
      VANTOREL_FAIL();
      Leaf(errs, s, Kind::UniqueItems, "uniqueItems", "items must be unique");
    }
    // An array shorter than the list of prefix schemas is fine; the surplus schemas go unused.
    // With 2 prefix schemas and 5 items, `items` applies from index 2 on.
    const std::size_t prefix = std::min(n, s.prefix_items.size());
    for (std::size_t i = 0; i < prefix; ++i) {
      if (!Descend(*s.prefix_items[i], inst[i], {nullptr, i}, errs)) VANTOREL_FAIL();
    }
    if (track) std::fill(track->items.begin(), track->items.begin() + static_cast<std::ptrdiff_t>(prefix), 1);
    if (s.items && n > prefix) {
      // Gives a single error for all surplus items, such as "only 2 items are allowed, but there
      // are 5", instead of one for each.
      if (s.items->is_bool && !s.items->bool_value && s.items_is_additional) {
        VANTOREL_FAIL();
        Leaf(errs, s, Kind::AdditionalItems, "additionalItems", "only " + std::to_string(prefix) + " items are allowed, but there are " + std::to_string(n));
      } else {
        for (std::size_t i = prefix; i < n; ++i) {
          if (!Descend(*s.items, inst[i], {nullptr, i}, errs)) VANTOREL_FAIL();
        }
      }
      // Prefix and rest together cover the array, so every item counts as evaluated.
      if (track) std::fill(track->items.begin(), track->items.end(), 1);
    }
    if (s.contains) {
      std::uint64_t matches = 0;
      // Goes through all items even after enough have matched, since maxContains, the messages and
      // the flags need the full count.
      for (std::size_t i = 0; i < n; ++i) {
        path_.push_back({nullptr, i});
        const bool m = Eval(*s.contains, inst[i], nullptr, nullptr);
        path_.pop_back();
        if (m) {
          ++matches;
          if (track) track->items[i] = 1;
        }
      }
      // Without minContains one match is required; with minContains 0 an array without a match
      // passes.
      const std::uint64_t min = s.min_contains.value_or(1);
      if (matches < min) {
        VANTOREL_FAIL();
        Leaf(errs, s, s.min_contains ? Kind::MinContains : Kind::Contains, s.min_contains ? "minContains" : "contains",
             "must contain at least " + std::to_string(min) + " matching items, but contains " + std::to_string(matches));
      }
      if (s.max_contains && matches > *s.max_contains) {
        VANTOREL_FAIL();
        Leaf(errs, s, Kind::MaxContains, "maxContains",
             "must contain at most " + std::to_string(*s.max_contains) + " matching items, but contains " + std::to_string(matches));
      }
    }
    // Has to come after the other array keywords, as it applies to whatever they left unflagged.
    if (s.unevaluated_items && track) {
      for (std::size_t i = 0; i < n; ++i) {
        if (track->items[i]) continue;
        if (s.unevaluated_items->is_bool && !s.unevaluated_items->bool_value) {
          VANTOREL_FAIL();
          Leaf(errs, s, Kind::UnevaluatedItems, "unevaluatedItems", "item " + std::to_string(i) + " is not allowed: no subschema evaluated it");
        } else if (!Descend(*s.unevaluated_items, inst[i], {nullptr, i}, errs)) {
          VANTOREL_FAIL();
        }
      }
      // Tells an enclosing schema that nothing is left over, once Apply merges these flags.
      std::fill(track->items.begin(), track->items.end(), 1);
    }
    return ok;
  }

  [[gnu::noinline]] bool Objects(const Node& s, const json& inst, Evaluated* track, Errors* errs) {
    bool ok = true;
    const std::size_t n = inst.size();
    if ((s.max_properties || s.min_properties) && !Count(s, n, s.max_properties, s.min_properties, "properties", errs)) {
      VANTOREL_FAIL();
    }
    if (!s.required.empty()) {
      // All the missing names go into one error; without an error list the first missing one ends
      // the check.
      std::vector<std::string> missing;
      for (const auto& name : s.required) {
        if (!inst.contains(name)) {
          if (!errs) return false;
          missing.push_back(name);
        }
      }
      if (!missing.empty()) {
        ok = false;
        Names(errs, s, Kind::Required, "required", "missing ", "", std::move(missing));
      }
    }
    for (const auto& [name, needed] : s.dependent_required) {
      // The requirement depends on the trigger being present; an object without it passes.
      if (!inst.contains(name)) continue;
      std::vector<std::string> missing;
      for (const auto& d : needed) {
        if (!inst.contains(d)) missing.push_back(d);
      }
      if (!missing.empty()) {
        VANTOREL_FAIL();
        ValidationError& e = Leaf(errs, s, Kind::DependentRequired, s.draft == Draft::Draft4 ? "dependencies" : "dependentRequired",
                                  "missing " + Quoted(missing) + ", which property '" + name + "' requires");
        e.ErrorKind.Missing = std::move(missing);
      }
    }
    // Walking the members is skipped unless one of these keywords needs it.
    const bool members = !s.properties.empty() || !s.pattern_properties.empty() || s.additional_properties || s.property_names;
    if (members) {
      std::vector<std::string> extra;
      // `pos` is the member's place in iteration order and its index in the flags, so it must
      // advance for every member, including in the later loop over unevaluated ones.
      std::size_t pos = 0;
      for (auto it = inst.begin(); it != inst.end(); ++it, ++pos) {
        const std::string& key = it.key();
        bool matched = false;
        if (!s.properties.empty()) {
          if (const Node* p = s.properties.Find(key)) {
            matched = true;
            if (!Descend(*p, *it, {&key, 0}, errs)) VANTOREL_FAIL();
          }
        }
        // A member can match a property and several patterns at once, and each of their schemas
        // must accept it.
        for (const auto& [re, sub] : s.pattern_properties) {
          if (!RE2::PartialMatch(key, *re->re)) continue;
          matched = true;
          if (!Descend(*sub, *it, {&key, 0}, errs)) VANTOREL_FAIL();
        }
        // Applies only to a member that neither a property nor a pattern matched.
        if (!matched && s.additional_properties) {
          matched = true;
          if (s.additional_properties->is_bool && !s.additional_properties->bool_value) {
            VANTOREL_FAIL();
            extra.push_back(key);
          } else if (!Descend(*s.additional_properties, *it, {&key, 0}, errs)) {
            VANTOREL_FAIL();
          }
        }
        if (matched && track) track->props[pos] = 1;
        if (s.property_names) {
          // The name itself becomes a string value to validate, so keywords like pattern and
          // maxLength work on it. The member's key is put on the path so that errors point to that
          // member.
          const json name(key);
          Errors sub;
          path_.push_back({&key, 0});
          const bool good = Eval(*s.property_names, name, nullptr, errs ? &sub : nullptr);
          path_.pop_back();
          if (!good) {
            VANTOREL_FAIL();
            Group(errs, s, Kind::PropertyNames, "propertyNames", "property name '" + key + "' is not valid", std::move(sub));
          }
        }
      }
      // Can be non-empty only while errors are collected, since the macro has returned otherwise.
      if (!extra.empty()) Names(errs, s, Kind::AdditionalProperties, "additionalProperties", "additional ", " not allowed", std::move(extra));
    }
    if (s.unevaluated_properties && track) {
      std::vector<std::string> extra;
      std::size_t pos = 0;
      for (auto it = inst.begin(); it != inst.end(); ++it, ++pos) {
        // Skips members that properties, patterns, additionalProperties or a passing in-place
        // subschema have already flagged.
        if (track->props[pos]) continue;
        const std::string& key = it.key();
        if (s.unevaluated_properties->is_bool && !s.unevaluated_properties->bool_value) {
          VANTOREL_FAIL();
          extra.push_back(key);
        } else if (!Descend(*s.unevaluated_properties, *it, {&key, 0}, errs)) {
          VANTOREL_FAIL();
        }
      }
      std::fill(track->props.begin(), track->props.end(), 1);
      if (!extra.empty()) Names(errs, s, Kind::UnevaluatedProperties, "unevaluatedProperties", "unevaluated ", " not allowed", std::move(extra));
    }
    return ok;
  }
#undef VANTOREL_FAIL

  // Copies the borrowed path into strings of its own, so that an error can outlive the evaluation
  // and the instance. It is built when an error is recorded, not at each step.
  std::vector<std::string> Location() const {
    std::vector<std::string> out;
    out.reserve(path_.size());
    for (const auto& p : path_) out.push_back(p.key ? *p.key : std::to_string(p.index));
    return out;
  }

  // A failure about property names: "<before>property 'a'<after>" or "<before>properties 'a', 'b'<after>".
  [[gnu::noinline]] void Names(Errors* errs, const Node& s, Kind kind, const char* keyword, const char* before, const char* after,
                               std::vector<std::string> names) {
    std::string message = std::string(before) + (names.size() == 1 ? "property " : "properties ") + Quoted(names) + after;
    // The names are moved only after the message has been put together from them.
    Leaf(errs, s, kind, keyword, std::move(message)).ErrorKind.Missing = std::move(names);
  }

  // Needs a non-null list. The reference returned is good only until the next error is added,
  // which may move the elements, so callers finish with it at once. An empty keyword means that
  // the schema as a whole failed, and the location is then left without a suffix.
  ValidationError& Leaf(Errors* errs, const Node& s, Kind kind, std::string_view keyword, std::string message) {
    ValidationError& e = errs->emplace_back();
    e.InstanceLocation = Location();
    e.ErrorKind.Kind = kind;
    if (!keyword.empty()) e.ErrorKind.KeywordPath.emplace_back(keyword);
    e.ErrorKind.AbsoluteKeywordLocation = keyword.empty() ? s.location : s.location + "/" + std::string(keyword);
    e.ErrorKind.Message = std::move(message);
    return e;
  }

  // Wraps the errors of subschemas as causes of one error for the keyword, which gives the tree
  // its levels.
  void Group(Errors* errs, const Node& s, Kind kind, std::string_view keyword, std::string message, Errors causes) {
    if (!errs) return;
    Leaf(errs, s, kind, keyword, std::move(message)).Causes = std::move(causes);
  }

  int max_instance_depth_;
  StackGuard stack_;
  Stacks stacks_;
  // These refer to the members of `stacks_`, which must therefore be declared first. Swapping
  // exchanges the contents, not the vectors themselves, so the references stay valid.
  std::vector<PathPart>& path_ = stacks_.path;
  std::vector<const Resource*>& scope_ = stacks_.scope;
  std::vector<std::pair<const Node*, const json*>>& refs_ = stacks_.refs;
};

// Prints the ends of the tree only, where the concrete reasons are; the groups between are passed
// over. A failing type below a $ref below allOf gives one line, for the type.
void Leaves(const ValidationError& e, std::string& out) {
  if (e.Causes.empty()) {
    out += "\n- at '" + e.InstancePointer() + "': " + e.ErrorKind.Message;
    return;
  }
  for (const auto& c : e.Causes) Leaves(c, out);
}

}  // namespace

// Writes a JSON Pointer, in which "~" and "/" inside a name must be escaped: member "a/b", then
// item 0, gives "/a~1b/0". The root value gives an empty string.
std::string ValidationError::InstancePointer() const {
  std::string out;
  for (const auto& part : InstanceLocation) {
    out += '/';
    for (char c : part) {
      if (c == '~') out += "~0";
      else if (c == '/') out += "~1";
      else out += c;
    }
  }
  return out;
}

std::string ValidationError::Message() const {
  std::string out = "'" + InstancePointer() + "' " + ErrorKind.Message;
  if (Causes.empty()) return out;
  out += ":";
  for (const auto& c : Causes) Leaves(c, out);
  return out;
}

// The root node is a plain pointer that the schema does not own, and the shared program is kept
// beside it.
Schema::Schema(std::shared_ptr<const Program> program, const Node* root) : program_(std::move(program)), root_(root) {}

const std::string& Schema::Location() const { return root_->location; }

// Makes an evaluator per call, so that calls on different threads share no stacks.
bool Schema::IsValid(const nlohmann::json& instance) const {
  Evaluator e(*program_);
  return e.Eval(*root_, instance, nullptr, nullptr);
}

Error Schema::Validate(const nlohmann::json& instance) const {
  // A valid instance costs one pass and builds no error.
  if (IsValid(instance)) return {};
  Evaluator e(*program_);
  ValidationError root;
  root.ErrorKind.Kind = Kind::Schema;
  root.ErrorKind.AbsoluteKeywordLocation = root_->location;
  root.ErrorKind.Message = "does not validate with " + root_->location;
  // The result can be ignored, because the first pass has already shown that the instance fails;
  // this run is for the causes.
  e.Eval(*root_, instance, nullptr, &root.Causes);
  return Typed(std::move(root));
}

Error Schema::Validate(const Value& instance) const { return Validate(instance.Json()); }

// The default holds JSON null, not a null pointer.
Value::Value() : json_(std::make_shared<const json>()) {}
Value::Value(nlohmann::json value) : json_(std::make_shared<const json>(std::move(value))) {}

namespace {

// The deepest nesting the reader accepts: comparing, copying and writing values recurse.
constexpr int kMaxReaderDepth = 1000;

// The deepest nesting of brackets outside strings, counted up to just past `limit`.
int Nesting(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the character after a backslash, so that an escaped quote does not end the string
      // and brackets after it are not counted.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Stops as soon as the limit is passed, so the result is at most limit + 1. For "[[1],{}]"
      // the depth rises to 2 twice and the result is 2.
      if (++depth > deepest && (deepest = depth) > limit) break;
    } else if (c == ']' || c == '}') {
      // May go below zero on stray closing brackets; such text is left for the parser to refuse.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<Value> ParseJSON(std::string_view text) {
  // Runs on the raw text, before any value is built.
  if (Nesting(text, kMaxReaderDepth) > kMaxReaderDepth) {
    return std::unexpected(Errorf("invalid JSON: arrays and objects nest deeper than %d levels", kMaxReaderDepth));
  }
  // The last argument turns exceptions off, so bad text gives a discarded value instead.
  json v = json::parse(text.begin(), text.end(), nullptr, false);
  if (!v.is_discarded()) return Value(std::move(v));
  // A second, throwing parse only to learn where and why the text is not JSON.
  try {
    v = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    return std::unexpected(Errorf("invalid JSON: %s", e.what()));
  }
  // Needed so that every path returns a result, should the second parse not throw.
  return std::unexpected(New("invalid JSON"));
}

}  // namespace support::jsonschema
