/*
 * Reports names that would become the same in generated code, error schemas that are repeated, and
 * path templates that use a parameter twice. The tag and property rules share one method: turn a
 * name into its sanitized forms, compare them with the names kept so far, then either report a
 * clash or keep the name. The error rule groups schemas by status code and content hash, and the
 * path rule scans the template text. Results depend on document order, because the name met first
 * is kept and the later one is reported.
 */
#include "generator/internal/validation/name_collision_rules.h"

#include <re2/re2.h>

#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/sanitization/sanitization.h"
#include "generator/internal/validation/conflicts.h"
#include "generator/internal/validation/sanitization/sanitization.h"
#include "openapi/hashing/hashing.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/tag.h"
#include "support/format.h"
#include "support/text/strings.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
namespace oas3 = ::openapi::jsonschema::oas3;
namespace rules = ::openapi::openapi::linter::rules;
namespace ext = ::generator::extensions;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityHint;
using ::openapi::validation::SeverityWarning;

constexpr RuleTexts kTagTexts{
    .ID = "generator-duplicate-tag",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Ensure no duplicated tags found.",
    .Description = "Tag names must be unique when converted to class, field, or file names. Collisions can merge "
                   "unrelated operations into the same SDK group.",
    .HowToFix = "Rename tags so their sanitized names are unique and remove duplicate tags within operations.",
};
constexpr RuleTexts kErrorsTexts{
    .ID = "generator-duplicate-errors",
    .Category = "validation",
    .DefaultSeverity = SeverityHint,
    .Summary = "Ensure no duplicated error schemas found.",
    .Description = "Detect duplicate error schemas that would produce multiple SDK error types. When their generated "
                   "names collide, error handling becomes ambiguous.",
    .HowToFix = "Consolidate identical error schemas for the same status code or change the schema so duplicate error "
                "types are not generated.",
};
constexpr RuleTexts kPathParamsTexts{
    .ID = "generator-duplicate-path-params",
    .Category = "validation",
    .DefaultSeverity = SeverityWarning,
    .Summary = "Ensure no duplicated path parameters found.",
    .Description = "Check for duplicate path parameters in URI templates. Path parameters must be unique within the "
                   "path template (e.g., /users/{id}/{id} is invalid).",
    .HowToFix = "Remove repeated path parameters or rename them so each URI template parameter appears only once.",
};
constexpr RuleTexts kPropertiesTexts{
    .ID = "generator-duplicate-properties",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Ensure no duplicate property names collide after naming rules.",
    .Description = "Property names must be unique and not empty within a schema when converted to field names. This "
                   "accounts for language-specific sanitization rules (e.g., camelCase in TypeScript, snake_case in "
                   "Python) to avoid field collisions.",
    .HowToFix = "Rename properties or apply name overrides so sanitized field names are unique, and remove empty "
                "property names.",
};

// Matches the schema of a 4xx or 5xx response and captures the status code. A JSON pointer writes
// `/` inside a key as `~1`, so `[^/]+` covers a whole path or media type:
// `/paths/~1users/get/responses/404/content/application~1json/schema` yields `404`. `default` and
// success codes don't match. The expression is compiled once, on first use.
const re2::RE2& ErrorSchemaPointer() {
  static const re2::RE2 re(
      R"(^/paths/[^/]+/(?:get|put|post|delete|patch|trace|head|options)/responses/([45](?:\d\d|XX))/content/[^/]+/schema$)");
  return re;
}
// Matches a template parameter with its braces and optional operators, such as `{id}`, `{;id}`,
// `{?id}` or `{id*}`. The outer group is needed because RE2 hands back what a group captured.
const re2::RE2& TemplatePattern() {
  static const re2::RE2 re(R"((\{;?\??[\.a-zA-Z0-9_-]+\*?\}))");
  return re;
}
// Removes braces and operators from a match, so `{id}`, `{;id*}` and `{.id}` all compare as `id`.
const re2::RE2& StripPattern() {
  static const re2::RE2 re(R"([{}?*;.])");
  return re;
}

}  // namespace

DuplicateTag::DuplicateTag() : GenerationRule(kTagTexts) {}

std::vector<support::Error> DuplicateTag::Run(const support::Context&, const DocumentInfo& info,
                                              const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  // Shared by both loops below. Declared tags go in first, so a clash between a declared tag and
  // one used on an operation is reported at the operation.
  std::vector<nameReference> seen;
  auto collide = [](const std::string& name, const Conflict<nameReference>& c) {
    return support::Sprintf("`%s` (`%s`) will collide with `%s` (`%s`) [line `%d`] when converted to class/field name",
                            name, c.Mine, c.Record->Name, c.Theirs, c.Record->Line);
  };
  for (const auto* e : info.Index->Tags) {
    if (!e || !e->Node || e->Node->Name.empty()) continue;
    const std::string& name = e->Node->Name;
    const NodePtr node = e->Node->GetRootNode();
    sanitization::Result r = sanitization::GetSanitizedClassNameResult(name);
    auto clash = findNameConflict(r, seen);
    if (clash.Record) {
      // Reported even when both names are equal, unlike for operation tags, where repeating a
      // declared name is normal use. The clashing tag is not kept, so later tags are compared with
      // the first holder of the name.
      out.push_back(Finding(SeverityError, collide(name, clash), node));
      continue;
    }
    seen.push_back({.Name = name, .Line = LineOf(node), .Result = std::move(r)});
  }
  for (const auto* e : info.Index->Operations) {
    if (!e || !e->Node || e->Node->GetTags().empty()) continue;
    const oas::Operation& op = *e->Node;
    const auto* core = op.GetCore();
    // Holds the exact texts of one operation's tags and starts empty for each operation, since the
    // same tag on two operations is no duplicate.
    std::set<std::string, std::less<>> onOperation;
    const auto& tags = op.GetTags();
    for (std::size_t i = 0; i < tags.size(); ++i) {
      const std::string& tag = tags[i];
      // Points at the single tag in the list where possible, and at the operation when there is no
      // core model.
      const NodePtr node = core ? core->Tags.GetSliceValueNodeOrRoot(static_cast<std::int64_t>(i), op.GetRootNode())
                                : op.GetRootNode();
      // No `continue` here: the tag still goes through the clash check. For `[pets, pets]` with
      // `pets` already kept, the second entry gets this warning and no error, because the kept
      // name equals the tag.
      if (!onOperation.insert(tag).second) {
        out.push_back(Finding(SeverityWarning, support::Sprintf("duplicate tag `%s` in operation", tag), node));
      }
      sanitization::Result r = sanitization::GetSanitizedClassNameResult(tag);
      auto clash = findNameConflict(r, seen);
      if (clash.Record) {
        // The same text is just another use of a known tag. An error is due when a different
        // spelling leads to the same generated name.
        if (clash.Record->Name != tag) out.push_back(Finding(SeverityError, collide(tag, clash), node));
        continue;
      }
      seen.push_back({.Name = tag, .Line = LineOf(node), .Result = std::move(r)});
    }
  }
  return out;
}

DuplicateErrors::DuplicateErrors() : GenerationRule(kErrorsTexts) {}

std::vector<support::Error> DuplicateErrors::Run(const support::Context&, const DocumentInfo& info,
                                                 const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  // `schema` points into the index and is used within this call; it does not own the schema.
  struct Member {
    const oas3::Schema* schema;
    std::string code;
  };
  std::unordered_map<std::string, std::vector<Member>> groups;
  // Keys in the order they were first seen. Iterating the unordered map directly would give
  // findings in no fixed order.
  std::vector<std::string> order;
  for (const auto* e : info.Index->InlineSchemas) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool()) continue;
    // Only a media type's schema under a response of an operation under `paths` can match:
    // a few steps, the first under `paths`, the last `schema`. Making the pointer of every
    // other inline schema would cost more than the rest of the rule.
    const auto& loc = e->Location;
    // A matching pointer has eight parts: `paths`, path, method, `responses`, code, `content`,
    // media type and `schema`; hence the limit of 8. The empty test must come first, as `back()`
    // and `[0]` need an element.
    if (loc.empty() || loc.size() > 8 || loc.back().ParentField != "schema" || loc[0].ParentField != "paths") continue;
    std::string code;
    if (!re2::RE2::FullMatch(loc.ToJSONPointer(), ErrorSchemaPointer(), &code) || code.empty()) continue;
    // Keeps objects, enums and schemas composed with `allOf`, `oneOf` or `anyOf`. A plain `type:
    // string` error body is skipped, however often it is repeated.
    const auto types = rules::SchemaTypes(s);
    const bool object = std::find(types.begin(), types.end(), "object") != types.end();
    if (!object && oas3::GetEnum(s).empty() && oas3::GetAllOf(s).empty() && oas3::GetOneOf(s).empty() &&
        oas3::GetAnyOf(s).empty())
      continue;
    // The code is part of the key, so equal schemas under `404` and `4XX` land in different groups
    // and are not reported together.
    std::string key = "status: " + code + ::openapi::hashing::Hash(s->GetRootNode());
    auto [it, fresh] = groups.try_emplace(key);
    if (fresh) order.push_back(key);
    it->second.push_back({s, code});
  }
  for (const std::string& key : order) {
    const auto& g = groups[key];
    if (g.size() < 2) continue;
    // All members of a group have the same code, so the first one can name it. The suffix is added
    // when missing: `NotFound` would become `NotFoundError`.
    std::string name = ::generator::sanitization::HumanizeStatusCode(g.front().code);
    if (name.find("Error") == std::string::npos) name += "Error";
    // Members without a known line are left out of this list but still counted, so the number in
    // the message can be larger than the number of lines shown.
    std::vector<std::string> lines;
    for (const Member& m : g) {
      const NodePtr n = m.schema->GetRootNode();
      if (n && n->Line > 0) lines.push_back(std::to_string(n->Line));
    }
    out.push_back(Finding(SeverityHint,
                          support::Sprintf("`%s` duplicated `%d` times at lines[%s]", name, static_cast<int>(g.size()),
                                           support::text::Join(lines, ",")),
                          g.front().schema->GetRootNode()));
  }
  return out;
}

DuplicatePathParams::DuplicatePathParams() : GenerationRule(kPathParamsTexts) {}

// Compares parameter names within one path template; different paths don't affect each other.
std::vector<support::Error> DuplicatePathParams::Run(const support::Context&, const DocumentInfo& info,
                                                     const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  for (const auto* e : info.Index->InlinePathItems) {
    if (!e) continue;
    const std::string key = e->Location.ParentKey();
    if (key.empty()) continue;
    std::set<std::string, std::less<>> names;
    // A view into `key` that moves forward with each match, so `key` must outlive the loop and
    // stay unchanged.
    re2::StringPiece rest(key);
    std::string match;
    // For `/users/{id}/{id}` the first round inserts `id`, the second fails to insert it and
    // reports the path.
    while (re2::RE2::FindAndConsume(&rest, TemplatePattern(), &match)) {
      std::string name = match;
      re2::RE2::GlobalReplace(&name, StripPattern(), "");
      if (!names.insert(name).second) {
        // Stays null when the path item has no object; the finding is made all the same.
        NodePtr node;
        if (e->Node) {
          if (auto item = e->Node->GetObject()) node = item->GetRootNode();
        }
        out.push_back(Finding(SeverityWarning,
                              support::Sprintf("path `%s` must not use the parameter `%s` multiple times", key, name), node));
        // One warning per path is enough, even if the parameter appears three times or another one
        // is repeated too.
        break;
      }
    }
  }
  return out;
}

DuplicateProperties::DuplicateProperties() : GenerationRule(kPropertiesTexts) {}

std::vector<support::Error> DuplicateProperties::Run(const support::Context&, const DocumentInfo& info,
                                                     const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  const oas::OpenAPI& doc = *info.Document;
  // The reader is set up once for the chosen target and used for all schemas. Document extensions
  // are handed to it before the first property is read.
  ext::Extensions reader(EffectiveTarget(target_));
  std::shared_ptr<const ext::ExtensionMap> docExt = doc.Extensions;
  // Gives the call below a map to work with when the document has no extensions.
  if (!docExt) docExt = std::make_shared<ext::ExtensionMap>();
  (void)reader.HandleRewriteExtension({ext::WithDocumentExtensions(docExt)});
  // False unless a configuration with a `Fixes` section turns it on. It affects both how override
  // names are read and how severe a clash is.
  const bool overrideFix = sdkConfig_ && sdkConfig_->Generation.Fixes && sdkConfig_->Generation.Fixes->NameOverrideFeb2026;

  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool()) continue;
    const auto& props = oas3::GetProperties(s);
    if (!props || props->Len() == 0) continue;
    const auto* core = s->GetCore();
    const NodePtr root = s->GetRootNode();
    // New for each schema, because field names need to be unique within one schema, not across the
    // document.
    NameConflicts seen;
    // The callback returns true on all its paths, which serves as `continue`: one bad property
    // doesn't hide problems in the following ones.
    props->All()([&](const std::string& name, const oas3::JSONSchemaRef& prop) {
      if (!prop || (prop->GetBool() && !prop->GetSchema())) return true;
      const oas3::Schema* ps = prop->GetSchema().get();
      // The ignore extension is read from the property's own schema, not from the resolved one.
      // Leaving here means an ignored property neither clashes nor takes a name.
      if (ps) {
        auto ext = ps->GetExtensions();
        if (auto ignored = reader.HandleIgnoreExtension(ext.get()); ignored && ignored->value_or(false)) return true;
      }
      const NodePtr node = core ? core->Properties.GetMapKeyNodeOrRoot(name, root) : root;
      // Reported and left out of the comparison, so two empty names don't also count as a clash.
      if (name.empty()) {
        out.push_back(Finding(SeverityError, "empty property name", node));
        return true;
      }
      auto resolved = prop->GetResolvedSchema();
      // The compared name is built in steps: the property key, then an override from the
      // extensions, then a namespace in front. Key `id` with override `userId` and namespace
      // `models` becomes `models.userId`.
      std::string field = name;
      if (auto n = reader.GetPropertyName(prop.get(), resolved.Get(), name, overrideFix)) field = *n;
      // Has to be taken before the namespace is added, or a namespace alone would look like an
      // override and could weaken an error to a warning.
      const bool overridden = field != name;
      if (resolved && resolved->GetSchema()) {
        auto rext = resolved->GetSchema()->GetExtensions();
        if (auto ns = reader.GetModelNamespace(rext.get()); ns && !ns->empty()) field = *ns + "." + field;
      }
      sanitization::Result r = sanitization::GetSanitizedFieldNameResult(field);
      auto clash = seen.Find(r);
      if (clash.Record) {
        // Looks at the later property alone: its clash is a warning with advice when its name came
        // from an override and the fix is off. If it kept its own key, the clash is an error even
        // when the earlier name was overridden.
        const bool soft = !overrideFix && overridden;
        out.push_back(Finding(soft ? SeverityWarning : SeverityError,
                              support::Sprintf("`%s` (`%s`) will collide with `%s` (`%s`) [line `%d`] when converted to "
                                               "field name.%s",
                                               field, clash.Mine, clash.Record->Name, clash.Theirs, clash.Record->Line,
                                               soft ? " Consider enabling fixes.nameOverrideFeb2026 to prevent name "
                                                      "overrides from propagating through $ref or allOf composition."
                                                    : ""),
                              node));
        return true;
      }
      // Stores the built name rather than the property key, so a later message shows the name that
      // clashed, with the line of the key it came from.
      seen.Add({.Name = field, .Line = LineOf(node), .Result = std::move(r)});
      return true;
    });
  }
  return out;
}

}  // namespace generator::validation
