// Operation-id and parameter uniqueness over the document walk.
#include "openapi/openapi/uniqueness.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/walk.h"
#include "openapi/openapi/walk_internal.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi::detail {

namespace v = validation;

namespace {

// Walks the document with `m`, its schemas left out (they hold no operation, path item or
// parameter list); an error of a match step is kept as a finding.
void WalkCollecting(const support::Context& ctx, OpenAPI& doc, const Matcher& m, const WalkItem*& current,
                    std::vector<support::Error>& out) {
  // The matcher's callbacks receive just the matched object, so `current` hands them the walk
  // item, and with it the location, while its match runs. It is a reference to the caller's
  // pointer, the same one the callbacks capture.
  walkimpl::WalkWithoutSchemas(ctx, &doc, [&](const WalkItem& item) {
    current = &item;
    if (support::Error err = item.Match(m)) out.push_back(std::move(err));
    current = nullptr;
    // True keeps the walk going, so one failing match step does not hide later findings.
    return true;
  });
}

// Changes ASCII letters alone, whatever the locale: `Query` becomes `QUERY`, and other bytes pass
// through.
std::string Upper(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

// One list: a later parameter with the name and location of an earlier one is a finding.
void CheckList(const std::vector<std::shared_ptr<ReferencedParameter>>& params, const std::string& label,
               const std::string& path, const support::yaml::NodePtr& fallback, std::vector<support::Error>& out) {
  if (params.empty()) return;
  std::unordered_set<std::string> seen;
  for (const auto& ref : params) {
    const std::shared_ptr<Parameter> param = ref ? ref->GetObject() : nullptr;
    if (!param) continue;
    const std::string name = param->GetName();
    const std::string in(param->GetIn().str());
    // A parameter lacking a name or a location has no identity to compare, so two incomplete ones
    // are not reported as duplicates.
    if (name.empty() || in.empty()) continue;
    // The key joins both parts: `limit::query` and `limit::header` differ, while a second
    // `limit::query` fails to insert. Three equal entries therefore give two findings.
    if (!seen.insert(name + "::" + in).second) {
      support::yaml::NodePtr node = param->GetRootNode();
      // The finding needs a node for its position; the owner of the list stands in when the
      // parameter has none.
      if (!node) node = fallback;
      support::Error cause = label == "TOP"
                                 ? support::Errorf("parameter %q is duplicated in path %q", name, path)
                                 : support::Errorf("parameter %q is duplicated in %s operation at path %q", name, label, path);
      out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationOperationParameters, std::move(cause), node));
    }
  }
}

}  // namespace

std::vector<support::Error> CheckOperationIDsUnique(const support::Context& ctx, OpenAPI& doc) {
  std::vector<support::Error> out;
  std::unordered_set<std::string> seen;
  const WalkItem* current = nullptr;
  Matcher m;
  m.Operation = [&](Operation* op) -> support::Error {
    if (!op || !current) return {};
    const auto [method, path] = ExtractMethodAndPath(current->Location);
    // An operation whose location yields no method and path is left out before its id is recorded,
    // so it neither gets a finding nor makes a later operation look like a duplicate.
    if (method.empty() || path.empty()) return {};
    const std::string id = op->GetOperationID();
    // The insert doubles as the test: the first holder of an id in walk order passes, and each
    // later one falls through to a finding. Empty ids are not recorded.
    if (id.empty() || seen.insert(id).second) return {};
    support::Error cause = support::Errorf("the `%s` operation at path `%s` contains a duplicate operationId `%s`",
                                           method, path, id);
    // The cast makes the call go through a const pointer, so a const `GetCore` is chosen. With a
    // core, the finding can point at the `operationId` value itself; otherwise it is made without
    // a node.
    if (const auto* c = static_cast<const Operation*>(op)->GetCore())
      out.push_back(v::NewValueError(v::SeverityError, v::RuleValidationOperationIdUnique, std::move(cause), *c,
                                     c->OperationID));
    else
      out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationOperationIdUnique, std::move(cause), nullptr));
    return {};
  };
  WalkCollecting(ctx, doc, m, current, out);
  return out;
}

std::vector<support::Error> CheckParametersUnique(const support::Context& ctx, OpenAPI& doc) {
  std::vector<support::Error> out;
  const WalkItem* current = nullptr;
  Matcher m;
  m.ReferencedPathItem = [&](ReferencedPathItem* ref) -> support::Error {
    if (!ref || !current) return {};
    const std::shared_ptr<PathItem> item = ref->GetObject();
    if (!item) return {};
    const std::string key = current->Location.ParentKey();
    if (key.empty()) return {};
    // The path item's list and each operation's list go through separate `CheckList` calls, each
    // with a fresh set, so an operation may repeat a parameter of its path item without a finding.
    // The `TOP` label selects the message that has no method in it.
    CheckList(item->GetParameters(), "TOP", key, item->GetRootNode(), out);
    return {};
  };
  m.Operation = [&](Operation* op) -> support::Error {
    if (!op || !current) return {};
    const auto [method, path] = ExtractMethodAndPath(current->Location);
    if (method.empty() || path.empty()) return {};
    // The method is upper-cased for the message here, whereas the operation-id message prints it
    // as the location gives it.
    CheckList(op->GetParameters(), Upper(method), path, op->GetRootNode(), out);
    return {};
  };
  WalkCollecting(ctx, doc, m, current, out);
  return out;
}

}  // namespace openapi::openapi::detail
