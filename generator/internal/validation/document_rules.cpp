/*
 * Checks that a document has at least one path or webhook, and that the global parameters declared
 * through the extension can become distinct generated fields. The second check runs in stages: it
 * reads the globals, collects the variables of the top-level servers, then takes the parameters in
 * order, resolving the schema, checking its type and comparing the sanitized name with earlier
 * parameters and server variables. Parameters accepted so far are kept as records for the later
 * ones to be compared with. Findings accumulate in one list, but globals that cannot be read end
 * the run with that error alone.
 */
#include "generator/internal/validation/document_rules.h"

#include <map>
#include <string>
#include <utility>

#include "generator/internal/document/document.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/globals.h"
#include "generator/internal/validation/conflicts.h"
#include "generator/internal/validation/sanitization/sanitization.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/server.h"
#include "support/format.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
namespace oas3 = ::openapi::jsonschema::oas3;
namespace ext = ::generator::extensions;

constexpr RuleTexts kValidateDocument{
    .ID = "vantorel-validate-document",
    .Category = "validation",
    .DefaultSeverity = ::openapi::validation::SeverityError,
    .Summary = "Validate a document contains at least one path or webhook.",
    .Description = "Document must have a paths or webhooks object with at least one entry. Empty specs cannot be "
                   "generated into usable SDKs.",
    .HowToFix = "Define at least one path or webhook entry in the document.",
};

// The summary and description name the extension as the extension table spells it.
const std::string& ExtensionsSummary() {
  // Static storage keeps the assembled text alive after the call; the rule texts refer to it and
  // do not own a copy.
  static const std::string s =
      "Validate extension usage for " + std::string(ext::Name(ext::Extension::Globals)) + " parameters.";
  return s;
}
const std::string& ExtensionsDescription() {
  static const std::string s = "Validate " + std::string(ext::Name(ext::Extension::Globals)) +
                               " extension usage by enforcing unique parameter names, avoiding collisions with "
                               "server variables, and only allowing primitive types. This keeps global parameters "
                               "stable and generator-safe.";
  return s;
}

// Built at run time, unlike the constant above, because two of its texts contain a name looked up
// in the extension table.
RuleTexts ValidateExtensionsTexts() {
  return RuleTexts{
      .ID = "generator-validate-extensions",
      .Category = "validation",
      .DefaultSeverity = ::openapi::validation::SeverityError,
      .Summary = ExtensionsSummary(),
      .Description = ExtensionsDescription(),
      .HowToFix = "Define x-vantorel-globals parameters with unique names, valid schemas (primitive types or enums), "
                  "and avoid collisions with server variables.",
  };
}

// The schema's own root node; `fallback` for a boolean schema or none.
NodePtr SchemaNode(const oas3::JSONSchemaRef& s, const NodePtr& fallback) {
  // A boolean schema has no object schema behind it and so no root node to point at, which is why
  // callers pass the parameter's node as the fallback.
  if (s && s->GetSchema()) {
    if (NodePtr n = s->GetSchema()->GetRootNode()) return n;
  }
  return fallback;
}

// A resolved schema against a recorded one: both absent, or structurally equal object schemas.
bool schemasEqual(const oas3::JSONSchema<oas3::Concrete>& a, const std::shared_ptr<oas3::Schema>& b) {
  // A boolean schema never equals a recorded one, not even another boolean: the record holds a
  // null pointer for it, and a present schema does not match an absent one.
  if (!a) return !b;
  if (!b) return false;
  if (a->GetBool() && !a->GetSchema()) return false;
  const std::shared_ptr<oas3::Schema>& as = a->GetSchema();
  if (!as) return false;
  return as->IsEqual(b.get());
}

}  // namespace

ValidateDocument::ValidateDocument() : GenerationRule(kValidateDocument) {}

std::vector<support::Error> ValidateDocument::Run(const support::Context&, const DocumentInfo& info,
                                                  const engine::RuleConfig&) const {
  if (!info.Document) return {};
  const oas::OpenAPI& doc = *info.Document;
  // An empty `paths: {}` counts as no paths, so both the presence and the length are tested.
  const bool hasPaths = doc.Paths && doc.Paths->Map && doc.Paths->Map->Len() > 0;
  const bool hasWebhooks = doc.Webhooks && doc.Webhooks->Len() > 0;
  if (hasPaths || hasWebhooks) return {};
  // Points at the `paths` object when there is one to fill in, otherwise at the root of the
  // document.
  NodePtr node = doc.Paths ? doc.Paths->GetRootNode() : nullptr;
  if (!node) node = doc.GetRootNode();
  return {Finding("document must have a `paths` or `webhooks` object with at least one entry", node)};
}

ValidateExtensions::ValidateExtensions() : GenerationRule(ValidateExtensionsTexts()) {}

std::vector<support::Error> ValidateExtensions::Run(const support::Context& ctx, const DocumentInfo& info,
                                                    const engine::RuleConfig&) const {
  if (!info.Document) return {};
  const oas::OpenAPI& doc = *info.Document;
  std::vector<support::Error> out;

  // Globals are read for the effective target, which supplies a default when no target was set.
  ext::Extensions reader(EffectiveTarget(target_));
  // The reader is handed a map in either case, an empty one if the document has no extensions, and
  // gets it before it is asked for the globals.
  std::shared_ptr<const ext::ExtensionMap> docExt = doc.Extensions;
  if (!docExt) docExt = std::make_shared<ext::ExtensionMap>();
  (void)reader.HandleRewriteExtension({ext::WithDocumentExtensions(docExt)});

  // A read error becomes the only finding, since there are no parameters to check after it. A null
  // or empty result means the document declares no globals.
  auto globals = reader.HandleGlobalsExtension(ctx, &doc);
  if (!globals) return {globals.error()};
  if (!*globals || (*globals)->Parameters.empty()) return {};

  // The variables of the top-level servers, by generated field name; the first one wins.
  std::map<std::string, nameReference, std::less<>> serverVars;
  // The map is sorted by key, so this list keeps the order in which the index gave the variables
  // and thereby the order of the collision findings.
  std::vector<std::string> serverVarOrder;
  if (info.Index) {
    for (const auto* entry : info.Index->ServerVariables) {
      if (!entry || !entry->Node) continue;
      const auto& loc = entry->Location;
      const std::string name = loc.ParentKey();
      if (name.empty()) continue;
      std::string key = sanitization::SanitizeFieldName(name);
      if (serverVars.contains(key)) continue;
      // Only a top-level server's variable has a location of the server's list entry and the
      // variable's key.
      if (loc.size() != 2 || loc[0].ParentField != "servers" || !loc[0].ParentIndex) continue;
      const int i = *loc[0].ParentIndex;
      // The index in the location is checked against the server list before it is used, and a null
      // list entry is skipped.
      if (i < 0 || static_cast<std::size_t>(i) >= doc.Servers.size() || !doc.Servers[i]) continue;
      const oas::Server& server = *doc.Servers[i];
      NodePtr node = entry->Node->GetRootNode();
      // Prefers the key node in the server's variables, so that the reported line is the one where
      // the variable is named; the variable's own node is the fallback.
      if (const auto* core = server.GetCore()) node = core->Variables.GetMapKeyNodeOrRoot(name, node);
      serverVars.emplace(key, nameReference{.Name = name, .Line = LineOf(node),
                                            .Result = sanitization::GetSanitizedFieldNameResult(name)});
      // The key is moved only here, after `emplace` has copied it into the map.
      serverVarOrder.push_back(std::move(key));
    }
  }

  std::vector<nameReference> params;
  for (const auto& entry : (*globals)->Parameters) {
    // Parameters given as references are skipped entirely: they get no schema check and are not
    // recorded for collisions either.
    if (!entry || entry->IsReference()) continue;
    std::shared_ptr<oas::Parameter> param = entry->GetObject();
    if (!param) continue;
    const NodePtr paramNode = entry->GetRootNode() ? entry->GetRootNode() : param->GetRootNode();

    if (!param->Schema) {
      out.push_back(Finding("`x-vantorel-globals` parameter must have `schema`", paramNode));
      continue;
    }
    const NodePtr schemaNode = SchemaNode(param->Schema, paramNode);
    ::openapi::references::ResolveOptions opts;
    // Without document info, references are resolved with this document as both root and target.
    if (docInfo_) {
      opts = docInfo_->GetResolutionOptions(ctx);
    } else {
      opts.RootDocument = support::reflect::AnyValue(info.Document.get());
      opts.TargetDocument = support::reflect::AnyValue(info.Document.get());
      opts.TargetLocation = info.Location;
    }
    // A failed resolution drops the parameter from all later checks, so its name cannot cause a
    // collision. Findings from a successful one are passed on and checking continues.
    auto outcome = param->Schema->Resolve(ctx, opts);
    if (outcome.Err) {
      out.push_back(Finding(support::Sprintf("failed to resolve schema reference: %s", outcome.Err.Message()), schemaNode));
      continue;
    }
    for (auto& f : outcome.Findings) out.push_back(std::move(f));

    auto resolved = param->Schema->GetResolvedSchema();
    if (resolved && !(resolved->GetBool() && !resolved->GetSchema()) && resolved->GetSchema()) {
      const oas3::Schema& s = *resolved->GetSchema();
      const auto types = s.GetType();
      // Only the first listed type decides: `[null, string]` is reported as `null`, and a schema
      // without a type as an empty name. A non-empty enum excuses any type. The finding does not
      // stop the name checks below.
      const std::string first = types.empty() ? std::string() : std::string(types.front().str());
      const bool primitive = first == "string" || first == "number" || first == "integer" || first == "boolean";
      if (!primitive && oas3::GetEnum(&s).empty()) {
        out.push_back(Finding(
            support::Sprintf("only primitive types are allowed in `x-vantorel-globals` parameters: found `%s`", first),
            schemaNode));
      }
    }

    const std::string& name = param->GetName();
    if (name.empty()) {
      out.push_back(Finding("`x-vantorel-globals` parameter must have a `name`", paramNode));
      continue;
    }

    sanitization::Result r = sanitization::GetSanitizedFieldNameResult(name);
    auto clash = findNameConflict(r, params);
    if (clash.Record) {
      // Two parameters may share a field name if their schemas are equal, even when one is a
      // header and the other a query parameter. A clashing parameter is not recorded, so with
      // `customer_id`, `customerId` and `CustomerID` both later ones are reported against the
      // first.
      if (!schemasEqual(resolved, clash.Record->Schema)) {
        out.push_back(Finding(support::Sprintf("`%s` (`%s`) will collide with `%s` (`%s`) [line `%d`], global "
                                               "parameters must be unique",
                                               name, clash.Mine, clash.Record->Name, clash.Theirs, clash.Record->Line),
                              paramNode));
      }
    } else {
      // Stays null for a schema that is boolean or did not resolve to an object; `schemasEqual`
      // relies on this.
      std::shared_ptr<oas3::Schema> schema = resolved && resolved->GetSchema() ? resolved->GetSchema() : nullptr;
      params.push_back(nameReference{.Name = name, .Line = LineOf(paramNode), .Result = r, .In = param->GetIn(),
                                     .Schema = std::move(schema)});
    }

    // Runs whether or not the parameter clashed with another one, and can add a finding for more
    // than one server variable.
    for (const std::string& key : serverVarOrder) {
      const nameReference& v = serverVars.at(key);
      auto [mine, theirs] = r.GetConflicting(v.Result);
      // Empty names mean that the two results have no form in common.
      if (mine.empty() || theirs.empty()) continue;
      out.push_back(Finding(support::Sprintf("global parameter `%s` (`%s`) will collide with server variable `%s` "
                                             "(`%s`) [line `%d`], global parameters must be unique",
                                             name, mine, v.Name, theirs, v.Line),
                            paramNode));
    }
  }
  return out;
}

}  // namespace generator::validation
