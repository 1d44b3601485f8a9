/*
 * Finds `oneOf` and `anyOf` unions without a discriminator whose members could be told apart by a
 * constant property, and suggests declaring it. The run builds a resolver over the document's
 * component schemas, then passes each union's members through it to collect constants and required
 * names. A property is suggested only if every member fixes it to a different value.
 */
#include "generator/internal/validation/discriminator_rule.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/openapi.h"
#include "support/format.h"

namespace generator::validation {

namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace rules = ::openapi::openapi::linter::rules;
using ::openapi::validation::SeverityHint;

constexpr RuleTexts kDiscriminatorTexts{
    .ID = "generator-suggest-discriminator",
    .Category = "validation",
    .DefaultSeverity = SeverityHint,
    .Summary = "Suggest a discriminator for object unions distinguished by a constant property.",
    .Description = "A oneOf/anyOf union whose object members are distinguished by a shared property with distinct "
                   "constant values can declare a discriminator. Without one, SDKs fall back to attempting "
                   "deserialization against each member in turn, which is slower and more error prone.",
    .HowToFix = "Add `discriminator: { propertyName: <property> }` to the union so the SDK can select the matching "
                "variant directly.",
};

constexpr std::string_view kComponentPrefix = "#/components/schemas/";

std::string localComponentName(std::string_view ref) {
  // The size test refuses a bare prefix: `#/components/schemas/Pet` gives `Pet`, while the prefix
  // alone or any other reference gives an empty name, which the resolver treats as unresolvable.
  if (ref.size() > kComponentPrefix.size() && ref.starts_with(kComponentPrefix))
    return std::string(ref.substr(kComponentPrefix.size()));
  return {};
}

using Resolver = std::function<const oas3::Schema*(const oas3::JSONSchemaRef&)>;

Resolver componentSchemaResolver(std::shared_ptr<const oas3::JSONSchemaMap> components) {
  // The function calls itself through a weak pointer, since a shared one stored in its own closure
  // would keep it alive forever. The lambda returned below holds the owning pointer, so the lock
  // succeeds as long as the resolver exists.
  auto resolve = std::make_shared<std::function<const oas3::Schema*(const oas3::JSONSchemaRef&, int)>>();
  *resolve = [components, weak = std::weak_ptr(resolve)](const oas3::JSONSchemaRef& s, int depth) -> const oas3::Schema* {
    // The depth limit ends circular references such as A to B to A. At most ten references are
    // followed before the result is null.
    if (!s || depth > 10) return nullptr;
    // The pointer does not own the schema, so the document must outlive its use.
    if (!s->IsReference()) return s->GetSchema().get();
    const std::string name = localComponentName(s->GetRef());
    if (name.empty() || !components) return nullptr;
    auto [target, ok] = components->Get(name);
    if (!ok || !target || target == s) return nullptr;
    auto self = weak.lock();
    return self ? (*self)(target, depth + 1) : nullptr;
  };
  return [resolve](const oas3::JSONSchemaRef& s) { return (*resolve)(s, 0); };
}

bool IsScalar(const NodePtr& n) { return n && n->Kind == support::yaml::Kind::Scalar; }

// Returns the property that tells the members apart and whether all of them require it, or an
// empty name if there is none.
std::pair<std::string, bool> discriminatingProperty(const oas3::JSONSchemaList& members, const Resolver& resolve) {
  std::vector<std::map<std::string, std::string, std::less<>>> constants;
  std::vector<std::set<std::string, std::less<>>> required;
  std::vector<std::string> firstOrder;
  for (const auto& m : members) {
    const oas3::Schema* s = resolve(m);
    const auto& props = s ? oas3::GetProperties(s) : nullptr;
    // One member that does not resolve or has no properties rules out the whole union, since no
    // property could then be shared by all.
    if (!s || !props || props->Len() == 0) return {};
    auto& cmap = constants.emplace_back();
    const bool first = constants.size() == 1;
    props->All()([&](const std::string& name, const oas3::JSONSchemaRef& p) {
      const oas3::Schema* ps = resolve(p);
      if (!ps) return true;
      std::optional<std::string> value;
      // `const` is preferred, and an `enum` with a single scalar value counts as a constant too.
      // Values are kept and compared as text.
      if (IsScalar(oas3::GetConst(ps))) value = oas3::GetConst(ps)->Value;
      else if (const auto& e = oas3::GetEnum(ps); e.size() == 1 && IsScalar(e.front())) value = e.front()->Value;
      // Names from the first member are enough as candidates, because a property that qualifies
      // must occur in every member.
      if (value && cmap.emplace(name, *value).second && first) firstOrder.push_back(name);
      return true;
    });
    const auto& req = oas3::GetRequired(s);
    required.emplace_back(req.begin(), req.end());
  }
  auto qualifies = [&](const std::string& name) {
    std::set<std::string, std::less<>> values;
    for (const auto& c : constants) {
      auto it = c.find(name);
      // A failed insert means that two members share a value. For `kind`, `cat` and `dog` qualify,
      // but `cat` and `cat` do not.
      if (it == c.end() || !values.insert(it->second).second) return false;
    }
    return true;
  };
  std::string answer;
  // `type` wins whenever it qualifies. Otherwise the alphabetically first name is taken, so with
  // `kind` and `category` the answer is `category`, whatever order the properties are written in.
  if (qualifies("type")) {
    answer = "type";
  } else {
    std::vector<std::string> names;
    for (const std::string& n : firstOrder)
      if (n != "type" && qualifies(n)) names.push_back(n);
    std::sort(names.begin(), names.end());
    if (names.empty()) return {};
    answer = names.front();
  }
  bool all = true;
  for (const auto& r : required) all = all && r.contains(answer);
  return {answer, all};
}

}  // namespace

SuggestDiscriminator::SuggestDiscriminator() : GenerationRule(kDiscriminatorTexts) {}

std::vector<support::Error> SuggestDiscriminator::Run(const support::Context&, const DocumentInfo& info,
                                                      const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  std::shared_ptr<const oas3::JSONSchemaMap> components;
  if (info.Document && info.Document->Components) components = info.Document->Components->Schemas;
  const Resolver resolve = componentSchemaResolver(components);
  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool() || oas3::GetDiscriminator(s)) continue;
    const oas3::JSONSchemaList* members = &oas3::GetOneOf(s);
    std::string keyword = "oneOf";
    // `anyOf` is consulted only when `oneOf` is empty, so a schema with both is judged by its
    // `oneOf` alone.
    if (members->empty()) {
      members = &oas3::GetAnyOf(s);
      keyword = "anyOf";
    }
    // A single member would make every constant qualify, though there is nothing to choose
    // between.
    if (members->size() < 2) continue;
    auto [name, allRequired] = discriminatingProperty(*members, resolve);
    if (name.empty()) continue;
    std::string msg = support::Sprintf(
        "`%s` members are distinguished by distinct `%s` values; add `discriminator: { propertyName: %s }` so the SDK "
        "can select the variant directly",
        keyword, name, name);
    if (!allRequired)
      msg += support::Sprintf(" and mark `%s` as required on each member so it is always present to discriminate on", name);
    const NodePtr root = s->GetRootNode();
    NodePtr node = rules::ValueOf(root, keyword);
    // The hint points at the list under the union keyword, or at the schema itself if that node is
    // not found.
    out.push_back(Finding(SeverityHint, std::move(msg), node ? node : root));
  }
  return out;
}

}  // namespace generator::validation
