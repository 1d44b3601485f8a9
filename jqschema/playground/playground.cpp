// The document transform by symbolic execution (playground.h).
#include "jqschema/playground/playground.h"

#include <sstream>
#include <unordered_set>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/utils.h"
#include "openapi/openapi/walk.h"
#include "openapi/validation/validation.h"
#include "support/jq/jq.h"

namespace jqschema::playground {

namespace {

namespace oa = openapi::openapi;
using Wrapper = oas3::JSONSchema<oas3::Referenceable>;

std::string trimmed(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto a = s.find_first_not_of(ws);
  // Text made only of white space has no first character to cut from, and substr would throw on
  // npos. The empty result is what ParseTransformExtension tests for.
  if (a == std::string::npos) return "";
  auto b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

// The first finding as its message with its position.
std::string findingText(const support::Error& e) {
  if (auto f = support::As<openapi::validation::Error>(e)) return f->Message();
  return e.Message();
}

// A fresh wrapper holding a processed copy of the object form. The result of a run shares
// schemas with the document; copying keeps the rest of the document as it was.
void refresh(JSONSchemaRef& w) {
  if (!w || !w->Left) return;
  auto copy = cloneSchema(w->Left);
  // This call and refresh recurse into each other, so the copy has its own wrappers at every level
  // below before it is wrapped itself.
  ensurePropertiesInitialized(copy);
  w = oas3::NewJSONSchemaFromSchema(std::move(copy));
}

}  // namespace

// Checks the node's shape, then the text, and gives each failure its own message. The node must be
// the mapping itself: a YAML document node around it is rejected. On success Config holds the
// parsed query printed back, which transformSchema parses again.
support::Result<TransformerFunc> ParseTransformExtension(const support::yaml::NodePtr& node) {
  using support::yaml::Kind;
  if (!node || node->Kind != Kind::Mapping)
    return std::unexpected(support::Errorf("x-vantorel-transform-from-api must be an object"));
  const support::yaml::Node* value = nullptr;
  // A mapping stores keys and values alternately, so the loop moves in twos and the bound keeps i
  // + 1 inside the list. The first 'jq' key wins.
  for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
    if (node->Content[i] && node->Content[i]->Value == "jq") {
      value = node->Content[i + 1].get();
      break;
    }
  }
  if (!value) return std::unexpected(support::Errorf("x-vantorel-transform-from-api requires 'jq' key"));
  if (value->Kind != Kind::Scalar)
    return std::unexpected(support::Errorf("x-vantorel-transform-from-api: 'jq' value must be a string"));
  std::string expr = trimmed(value->Value);
  if (expr.empty()) return std::unexpected(support::Errorf("x-vantorel-transform-from-api: 'jq' requires a jq expression"));
  auto q = support::jq::Parse(expr);
  if (!q)
    return std::unexpected(
        support::Errorf("x-vantorel-transform-from-api: '%s' is an invalid jq expression: %w", expr, q.error()));
  return TransformerFunc{kTransformerJQ, q->String()};
}

void ensurePropertiesInitialized(const SchemaPtr& s) {
  if (!s) return;
  if (s->Properties) {
    auto map = std::make_shared<oas3::JSONSchemaMap>();
    map->Init();
    s->Properties->All()([&](const std::string& k, const JSONSchemaRef& w) {
      // refresh replaces the pointer it is given, so it works on a local one; the map being read,
      // which another schema may share, keeps its old wrapper.
      JSONSchemaRef copy = w;
      refresh(copy);
      map->Set(k, copy);
      return true;
    });
    s->Properties = std::move(map);
  }
  refresh(s->Items);
  refresh(s->AdditionalProperties);
  for (auto* list : {&s->AllOf, &s->AnyOf, &s->OneOf})
    if (*list)
      for (auto& m : **list) refresh(m);
}

// A wrapper without the extension succeeds before anything else is checked. The extension is
// parsed before the reference check, so a malformed one on a reference reports the malformed
// extension. The wrapper is written only in the last steps, so a failure leaves it as it was.
support::Error transformSchema(Wrapper& wrapper) {
  auto exts = wrapper.GetExtensions();
  if (!exts) return {};
  auto [node, found] = exts->Get(std::string(kTransformExtension));
  if (!found) return {};
  auto fn = ParseTransformExtension(node);
  if (!fn) return fn.error();
  auto q = support::jq::Parse(fn->Config);
  if (!q) return support::Errorf("failed to parse JQ query: %w", q.error());
  if (wrapper.IsReference() || !wrapper.Left) return support::Errorf("schema is a reference or boolean, cannot transform");
  auto r = RunSchema(support::Background(), *q, wrapper.Left);
  if (!r) return support::Errorf("symbolic execution failed: %w", r.error());
  if (!r->Schema) return support::Errorf("symbolic execution produced no output schema");
  // The result may share sub-schemas with the input: work on a copy of its top level.
  SchemaPtr result = cloneSchema(r->Schema);
  ensurePropertiesInitialized(result);
  if (exts->Len() > 0) {
    auto merged = std::make_shared<openapi::extensions::Extensions>();
    merged->Init();
    if (result->Extensions) result->Extensions->All()([&](const std::string& k, const support::yaml::NodePtr& v) {
        merged->Set(k, v);
        return true;
      });
    // The original's extensions go in after those of the result, so for a key in both the
    // original's value stands. This has to happen before the wrapper they came from is reset
    // below.
    exts->All()([&](const std::string& k, const support::yaml::NodePtr& v) {
      merged->Set(k, v);
      return true;
    });
    result->Extensions = std::move(merged);
  }
  // The wrapper object is overwritten rather than exchanged, so whatever points to it in the
  // document now sees the new schema. Starting from an empty one drops the remaining state of the
  // old schema.
  wrapper = Wrapper{};
  wrapper.Left = std::move(result);
  return {};
}

// Works in two passes: the walk only collects marked schemas, and the rewriting starts once it has
// finished, so the tree does not change while it is being walked. Text is produced only if both
// passes ran without an error; a partly transformed document is never returned.
support::Result<std::string> SymbolicExecuteJQ(std::string_view document) {
  const support::Context ctx = support::Background();
  auto loaded = oa::UnmarshalBytes(ctx, document);
  if (!loaded) return std::unexpected(support::Errorf("failed to parse OpenAPI document: %w", loaded.error()));
  auto& [doc, findings] = *loaded;
  if (!findings.empty()) return std::unexpected(support::Errorf("OpenAPI validation failed: %v", findingText(findings[0])));
  auto resolved = doc->ResolveAllReferences(ctx, oa::ResolveAllOptions{});
  if (resolved.Err) return std::unexpected(support::Errorf("failed to resolve $refs: %w", resolved.Err));

  std::vector<std::string> errors;
  std::vector<schemaToTransform> found;
  std::unordered_set<const Wrapper*> seen;
  oa::Matcher m;
  const oa::Locations* current = nullptr;
  m.Schema = [&](Wrapper* s) -> support::Error {
    // Identity is the wrapper's address, so two separate wrappers with equal content are both
    // handled.
    if (!s || !seen.insert(s).second) return {};
    auto exts = s->GetExtensions();
    if (exts && exts->Get(std::string(kTransformExtension)).second)
      found.push_back({s, current ? current->ToJSONPointer() : std::string()});
    return {};
  };
  oa::Walk(ctx, doc.get(), [&](const oa::WalkItem& item) {
    // The pointer refers to the walk's current item and is good only during this callback, which
    // is why the matcher turns it into text at once.
    current = &item.Location;
    if (auto err = item.Match(m)) errors.push_back(support::Sprintf("walk error: %v", err.Message()));
    // The walk goes on after an error, so later ones are reported too.
    return true;
  });
  // A failing schema does not stop the loop. An empty location is printed as "#".
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    if (auto err = transformSchema(*it->schema))
      errors.push_back(support::Sprintf("%s: %v", it->location.empty() ? "#" : it->location, err.Message()));
  if (!errors.empty()) {
    std::string text = "Schema transformation errors:\n";
    for (auto& e : errors) text += "  " + e + "\n";
    return std::unexpected(support::New(text));
  }
  std::ostringstream out;
  if (auto err = openapi::marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*doc), out))
    return std::unexpected(support::Errorf("failed to marshal transformed document: %w", err));
  return out.str();
}

}  // namespace jqschema::playground
