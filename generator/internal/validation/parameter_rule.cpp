/*
 * Checks the parameters of each indexed operation: location, reserved header names, missing names,
 * clashes of predicted field names, the number of content types and the use of the
 * allow-empty-value extension. Run applies these checks to one parameter after another, and one
 * problem does not stop the later checks, so a parameter can give several findings. Names are
 * compared only within one operation and one location, through a table that lives for a single
 * Run.
 */
#include "generator/internal/validation/parameter_rule.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/naming.h"
#include "generator/internal/validation/conflicts.h"
#include "generator/internal/validation/sanitization/sanitization.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/walk.h"
#include "support/format.h"
#include "support/text/strings.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
namespace ext = ::generator::extensions;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityWarning;

constexpr RuleTexts kParameterTexts{
    .ID = "generator-validate-parameters",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate parameters use unique names after naming rules and valid serialization.",
    .Description = "Validate parameters are unique once converted to field names and have a non-empty name. Also "
                   "enforce correct `style` values for their location and serialization.",
    .HowToFix = "Ensure parameters have unique names after naming rules, include required 'name' and 'in' fields, and "
                "use valid style/serialization for their location.",
};

// Counts as ignored only if the extension was read and is true; a failed read or an absent value
// leaves the element in the checks.
bool Ignored(const ext::Extensions& reader, const ext::ExtensionMap* e) {
  auto v = reader.HandleIgnoreExtension(e);
  return v && v->value_or(false);
}

}  // namespace

ValidateParameters::ValidateParameters() : GenerationRule(kParameterTexts) {}

// Findings come out in index order, then in the order of the parameters, then in the order of the
// checks below.
std::vector<support::Error> ValidateParameters::Run(const support::Context&, const DocumentInfo& info,
                                                    const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  const oas::OpenAPI& doc = *info.Document;
  ext::Extensions reader(EffectiveTarget(target_));
  std::shared_ptr<const ext::ExtensionMap> docExt = doc.Extensions;
  if (!docExt) docExt = std::make_shared<ext::ExtensionMap>();
  (void)reader.HandleRewriteExtension({ext::WithDocumentExtensions(docExt)});
  // Resolved after the rewrite step above, so that a document which renames the extension is
  // searched under its own key.
  const std::string allowEmptyKey(reader.GetResolvedName(ext::Extension::AllowEmptyValue));

  // Names by operation and location. Operations outside `paths` (webhooks, callbacks) have no
  // path and method; they are told apart by their location instead.
  std::map<std::string, std::map<std::string, std::vector<nameReference>>> table;

  for (const auto* e : info.Index->Operations) {
    if (!e || !e->Node) continue;
    const oas::Operation& op = *e->Node;
    if (Ignored(reader, op.Extensions.get())) continue;
    auto [method, path] = oas::ExtractMethodAndPath(e->Location);
    // `get` on `/pets` gives `/pets:get`. Without a path the pointer is used; otherwise all such
    // operations would share one key and their parameters would be compared with each other.
    const std::string key = path.empty() ? e->Location.ToJSONPointer() : path + ":" + method;
    auto& byIn = table[key];
    for (const auto& ref : op.GetParameters()) {
      auto p = ref ? ref->GetObject() : nullptr;
      // A reference that yields no object is passed over here, as there is nothing to examine and
      // no node to report at.
      if (!p || !p->GetRootNode() || Ignored(reader, p->Extensions.get())) continue;
      const NodePtr root = p->GetRootNode();
      const auto* core = p->GetCore();
      const std::string in = p->GetIn().str();
      // Prefers the `name` key as the position and falls back to the whole parameter when that key
      // is not there.
      const NodePtr nameNode = core && core->Name.Present && core->Name.KeyNode ? core->Name.KeyNode.shared() : root;

      // Location and reserved headers.
      if (in.empty()) out.push_back(Finding(SeverityError, "parameter must have an `in` property", root));
      // Header names are case-insensitive in HTTP, so `Content-Type` and `content-type` are both
      // caught. The comparison uses a lowered copy and the message keeps the spelling of the
      // document.
      if (in == "header") {
        std::string lower = p->GetName();
        // The cast to unsigned char is needed because `tolower` is undefined for negative values,
        // which a plain char can hold for non-ASCII bytes.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "accept" || lower == "content-type" || lower == "authorization")
          out.push_back(Finding(SeverityWarning, support::Sprintf("header name `%s` is reserved and will be ignored", p->GetName()),
                                nameNode));
      }

      // Names.
      if (p->GetName().empty()) {
        // A parameter without a name is not recorded, so two of them do not also count as a clash
        // with each other.
        out.push_back(Finding(SeverityError, "parameter must have a non-empty `name` property", root));
      } else {
        // Lists are kept per location, so `id` in the path and `id` in the query never meet.
        auto& list = byIn[in];
        std::optional<std::string> override;
        // Takes the override only when the read succeeded, the flag is set and a value is there;
        // in all other cases the parameter's own name is used.
        if (auto o = reader.HandleOperationParameterNameExtension(p.get()); o && o->second && o->first) override = o->first->Name;
        const std::string name = override ? *override : p->GetName();
        sanitization::Result r = sanitization::GetSanitizedFieldNameResult(name);
        auto clash = findNameConflict(r, list);
        if (clash.Record) {
          if (override)
            out.push_back(Finding(SeverityError,
                                  support::Sprintf("`%s` (`%s`) will collide with `%s` (`%s`) [line `%d`] when converted to field name",
                                                   name, clash.Mine, clash.Record->Name, clash.Mine, clash.Record->Line),
                                  nameNode));
        } else {
          // Stores the name after any override, with its line, for the parameters that follow. The
          // result is moved, so it must not be used after this point.
          list.push_back({.Name = name, .Line = LineOf(nameNode), .Result = std::move(r)});
        }
      }

      // Content.
      if (p->Content && p->Content->Len() >= 2) {
        const NodePtr node = ::openapi::openapi::linter::rules::KeyNodeOrRoot(root, "content", root);
        out.push_back(Finding(SeverityError, "parameters with multiple content types are not valid", node));
      }

      // The allow-empty-value extension.
      if (p->Extensions && p->Extensions->Len() > 0) {
        auto [node, found] = p->Extensions->Get(allowEmptyKey);
        // The presence of the key is enough and its value is not looked at, so `false` on a header
        // parameter is reported too. A parameter with an empty `in` also ends up here, in addition
        // to the finding about its location.
        if (found && node && in != "query")
          out.push_back(Finding(SeverityError,
                                support::Sprintf("parameter with `in` == `%s` cannot use `%s` extension, only query "
                                                 "parameters are supported",
                                                 in, "x-vantorel-allow-empty-value"),
                                root));
      }
    }
  }
  return out;
}

}  // namespace generator::validation
