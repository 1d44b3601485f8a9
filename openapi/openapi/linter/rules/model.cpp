#include "openapi/openapi/linter/rules/model.h"

#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "support/format.h"

namespace openapi::openapi::linter::rules {

void ForEachPath(const OpenAPI* doc,
                 const std::function<void(const std::string&, const ReferencedPathItem*, const NodePtr&)>& fn) {
  if (!doc || !doc->Paths || !doc->Paths->Map) return;
  const NodePtr root = doc->Paths->GetRootNode();
  doc->Paths->Map->All()([&](const std::string& key, const std::shared_ptr<ReferencedPathItem>& item) {
    fn(key, item.get(), KeyNodeOrRoot(root, key, root));
    return true;
  });
}

const oas3::Schema* SchemaObject(const WalkSchema* value) {
  if (!value) return nullptr;
  return value->GetSchema().get();
}

NodePtr SchemaNode(const oas3::Schema* s) { return s ? s->GetRootNode() : nullptr; }

const oas3::core::Schema* SchemaCore(const oas3::Schema* s) { return s ? s->GetCore() : nullptr; }

std::vector<std::string> SchemaTypes(const oas3::Schema* s) {
  std::vector<std::string> out;
  if (!s) return out;
  for (const auto& t : s->GetType()) out.push_back(t.str());
  return out;
}

bool HasKeyword(const oas3::Schema* s, std::string_view key) { return HasKey(SchemaNode(s), key); }

NodePtr KeywordNode(const oas3::Schema* s, std::string_view key) { return ValueOf(SchemaNode(s), key); }

std::string Q(std::string_view s) { return support::Quote(s); }

}  // namespace openapi::openapi::linter::rules
