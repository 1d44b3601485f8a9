// What the Terraform provider model's fixture test and `make corpus` share: the model's
// invariants over a built provider, and the overlay of entities generated for a document (each
// component schema that is the JSON response of a POST and of a GET by id becomes an entity,
// the POST its create and the GET its read operation, of the managed resource only).
//
//   testing::TerraformInvariants inv;
//   inv.Check(*provider);                       // inv.problems: one line per violation
//   auto overlay = testing::TerraformEntityOverlay(*root);   // overlay text, empty: no entity
//
// Header only; for tests and the corpus driver.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_provider.h"
#include "support/yaml/node.h"

namespace generator::generate::testing {

// The model's invariants; one line per violation.
struct TerraformInvariants {
  std::vector<std::string> problems;
  // Maps each symbol to the first type seen with it. The map is not reset between calls of Check,
  // and its pointers are borrowed, so a provider has to outlive the use of this object.
  std::map<std::string, const ast::TypeDef*> symbols;
  std::set<std::string> reserved;

  TerraformInvariants() {
    // Reserved words are stored in their Go type name form, because that is the form symbols are
    // compared in.
    for (const auto& w : ast::TerraformReservedWords()) reserved.insert(ast::TerraformGoTypeName(w));
  }
  // Visits a type, then its fields, members and items, extending the path used in messages. The
  // depth limit makes the recursion end on types that refer to themselves.
  void Types(const ast::TypeDef* t, const std::string& path, int depth) {
    if (t == nullptr || depth > static_cast<int>(ast::kTerraformMaxDepth)) return;
    // The set belongs to one call, so equal names clash among the fields of one type and not
    // across nesting levels. Names are compared after sanitizing, which also catches two spellings
    // that end up the same.
    std::set<std::string> names;
    for (const ast::FieldDef* f : t->FieldList()) {
      if (f == nullptr) continue;
      if (!names.insert(ast::SanitizedFieldName(f->Name)).second) problems.push_back(path + ": attribute " + f->Name + " twice");
    }
    if (t->Extensions && t->Extensions->All) {
      if (auto it = t->Extensions->All->find("Symbol"); it != t->Extensions->All->end()) {
        // A symbol has to be a non-empty string outside the reserved set. It may occur again on
        // the same type object or on one that compares as symbol-equal; later types are compared
        // with the first holder, not with each other.
        const std::string* s = it->second.As<std::string>();
        if (s == nullptr || s->empty() || reserved.contains(*s)) {
          problems.push_back(path + ": bad symbol");
        } else if (auto [held, fresh] = symbols.try_emplace(*s, t); !fresh && held->second != t &&
                                                                     !held->second->IsTerraformSymbolEqual(t)) {
          problems.push_back(path + ": symbol " + *s + " names two different types");
        }
      }
    }
    for (const ast::FieldDef* f : t->FieldList())
      if (f && f->Type) Types(f->Type, path + "." + f->Name, depth + 1);
    for (const ast::TypeDef* m : t->Members()) Types(m, path + "." + t->AssociatedTypeName(m), depth + 1);
    if (t->ItemType) Types(t->ItemType, path + ".[]", depth + 1);
  }
  // True just for a stored bool that is true: a missing key, or the text "true", gives false.
  static bool RawTrue(const ast::TypeDef* t, const char* key) {
    if (t == nullptr || !t->Extensions || !t->Extensions->All) return false;
    auto it = t->Extensions->All->find(key);
    return it != t->Extensions->All->end() && it->second.As<bool>() && *it->second.As<bool>();
  }
  // Collects problems without stopping at the first. Managed resources get the full set of checks,
  // the other kinds the type walk alone.
  void Check(const ast::TerraformProvider& p) {
    for (const auto& r : p.ManagedResources) {
      if (!r->Operations || r->Operations->Create.empty()) problems.push_back(r->Name + ": no create operation");
      Types(r->SchemaTypeDef, r->Name, 0);
      if (r->SchemaTypeDef == nullptr) continue;
      const ast::Fields& attrs = r->SchemaTypeDef->FieldList();
      if (r->ImportStateTypeDef) {
        for (const ast::FieldDef* f : r->ImportStateTypeDef->FieldList())
          if (!ast::FindTerraformEquivalentField(f, attrs, true).Field)
            problems.push_back(r->Name + ": import field " + f->Name + " is no attribute");
      }
      const ast::TypeDef* createRequest = r->Operations->CreateRequestShard;
      for (const ast::FieldDef* f : attrs) {
        // A practitioner cannot set a read-only attribute in Terraform configuration, so the
        // create request must not insist on it. A matching request field that is optional or
        // nullable is accepted.
        if (!RawTrue(f->Type, "x-vantorel-param-readonly") || createRequest == nullptr) continue;
        const ast::FieldDef* sent = ast::FindTerraformEquivalentField(f, createRequest->FieldList(), false).Field;
        if (sent && !sent->Optional && !sent->Nullable) problems.push_back(r->Name + "." + f->Name + ": read-only but required");
      }
      for (const auto& op : r->Operations->All()) {
        for (const ast::TypeDef* shard : {op->RequestShard}) {
          if (shard == nullptr) continue;
          for (const ast::FieldDef* f : shard->FieldList()) {
            if (!f || !f->Type || !f->Type->Extensions || !f->Type->Extensions->MatchConfig) continue;
            const auto& path = f->Type->Extensions->MatchConfig->Path;
            // A match path has to lead to an attribute of the resource's schema. An absent or
            // empty path is not checked.
            if (path && !path->empty() && !ast::FindTerraformMatchPath(attrs, *path).Field)
              problems.push_back(r->Name + ": match path " + *path + " names no attribute");
          }
        }
      }
    }
    // These walks share the symbol map with the managed resources, so a symbol that stands for
    // different types in a resource and a data source is reported too.
    for (const auto& r : p.DataResources) Types(r->SchemaTypeDef, r->Name, 0);
    for (const auto& r : p.EphemeralResources) Types(r->SchemaTypeDef, r->Name, 0);
    for (const auto& r : p.Actions) Types(r->SchemaTypeDef, r->Name, 0);
  }
};


namespace terraform_testing_detail {

// Accepts null and non-mapping nodes and answers null, which lets callers nest lookups without
// testing each step. A mapping's content alternates key and value, hence the step of two; the
// first equal key wins.
inline const support::yaml::Node* Get(const support::yaml::Node* m, std::string_view key) {
  if (m == nullptr || m->Kind != support::yaml::Kind::Mapping) return nullptr;
  for (std::size_t i = 0; i + 1 < m->Content.size(); i += 2)
    if (m->Content[i] && m->Content[i]->Value == key) return m->Content[i + 1].get();
  return nullptr;
}

// The component schema named by the first 2xx JSON response of an operation, or empty.
inline std::string ResponseSchema(const support::yaml::Node* op) {
  const support::yaml::Node* responses = Get(op, "responses");
  if (responses == nullptr || responses->Kind != support::yaml::Kind::Mapping) return "";
  for (std::size_t i = 0; i + 1 < responses->Content.size(); i += 2) {
    // The prefix test takes "200" and "201" as well as the range "2XX".
    if (!responses->Content[i] || !responses->Content[i]->Value.starts_with("2")) continue;
    const support::yaml::Node* content = Get(responses->Content[i + 1].get(), "content");
    const support::yaml::Node* json = Get(content, "application/json");
    const support::yaml::Node* ref = Get(Get(json, "schema"), "$ref");
    constexpr std::string_view prefix = "#/components/schemas/";
    // "#/components/schemas/Pet" gives "Pet". The first 2xx response settles the answer: if it has
    // no JSON body or an inline schema, the result is empty even when a later 2xx response has a
    // reference.
    if (ref != nullptr && ref->Kind == support::yaml::Kind::Scalar && ref->Value.starts_with(prefix))
      return ref->Value.substr(prefix.size());
    return "";
  }
  return "";
}

// A name the entity pattern accepts: other characters become "_", a leading non-letter gets
// an "E" before it, a one-character name an "x" after it.
inline std::string EntityName(std::string_view schema) {
  std::string out;
  for (char c : schema) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '_' || c == '-';
    out += ok ? c : '_';
  }
  // The letter goes in before the length is tested, so "2" becomes "E2" and needs no "x", while an
  // empty name becomes "E" and then "Ex".
  if (out.empty() || !((out[0] >= 'a' && out[0] <= 'z') || (out[0] >= 'A' && out[0] <= 'Z'))) out = "E" + out;
  if (out.size() < 2) out += "x";
  return out;
}

// A JSONPath member selector for any key.
inline std::string Member(std::string_view key) {
  std::string out = "['";
  for (char c : key) {
    // Quote and backslash are escaped for JSONPath here, so "it's" becomes ['it\'s']. Quoted later
    // escapes that backslash again for YAML, so the two have to be applied in this order.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "']";
}

// A YAML double-quoted scalar.
inline std::string Quoted(std::string_view text) {
  std::string out = "\"";
  // Bytes are read as unsigned because UTF-8 bytes from 0x80 up could otherwise be negative, pass
  // for control characters and index outside the hex table. A tab comes out as \x09, and UTF-8
  // text passes through unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace terraform_testing_detail

// The overlay text of the document's generated entities (a document node or its root
// mapping), or empty when it has none.
inline std::string TerraformEntityOverlay(const support::yaml::Node& doc) {
  namespace d = terraform_testing_detail;
  const support::yaml::Node* root = &doc;
  if (root->Kind == support::yaml::Kind::Document && !root->Content.empty()) root = root->Content[0].get();
  const support::yaml::Node* paths = d::Get(root, "paths");
  if (paths == nullptr || paths->Kind != support::yaml::Kind::Mapping) return "";
  // The first path in document order is kept for each schema. The maps are sorted by schema name,
  // which makes the overlay text the same on each run.
  std::map<std::string, std::string> creates, reads;  // schema -> path
  for (std::size_t i = 0; i + 1 < paths->Content.size(); i += 2) {
    const std::string& path = paths->Content[i]->Value;
    const support::yaml::Node* item = paths->Content[i + 1].get();
    if (std::string s = d::ResponseSchema(d::Get(item, "post")); !s.empty()) creates.try_emplace(s, path);
    // A GET counts as a read if its path has a parameter; a POST is taken from any path.
    if (path.find('{') == std::string::npos) continue;
    if (std::string s = d::ResponseSchema(d::Get(item, "get")); !s.empty()) reads.try_emplace(s, path);
  }
  std::string out = "overlay: 1.0.0\ninfo:\n  title: generated entities\n  version: 1.0.0\nactions:\n";
  std::set<std::string> names;
  bool any = false;
  for (const auto& [schema, createPath] : creates) {
    auto read = reads.find(schema);
    // POST /pets and GET /pets/{petId} that both answer with Pet make one entity. A schema without
    // a read, or with both operations on the same path, is passed over.
    if (read == reads.end() || createPath == read->second) continue;
    const std::string entity = d::EntityName(schema);
    // Different schemas can reduce to one entity name: "a.b" and "a_b" both give "a_b". The first
    // in sorted order keeps it and the other is dropped.
    if (!names.insert(entity).second) continue;
    any = true;
    out += "  - target: " + d::Quoted("$.components.schemas" + d::Member(schema)) + "\n    update:\n      x-vantorel-entity: " +
           d::Quoted(entity) + "\n";
    out += "  - target: " + d::Quoted("$.paths" + d::Member(createPath) + ".post") +
           "\n    update:\n      x-vantorel-entity-operation: " + d::Quoted(entity + "#create") + "\n";
    out += "  - target: " + d::Quoted("$.paths" + d::Member(read->second) + ".get") +
           "\n    update:\n      x-vantorel-entity-operation:\n        terraform-resource: " + d::Quoted(entity + "#read") + "\n";
    // A path parameter named otherwise than the schema's "id" is matched to it.
    const support::yaml::Node* props =
        d::Get(d::Get(d::Get(d::Get(root, "components"), "schemas"), schema), "properties");
    // Without an "id" property there is nothing to match a parameter to; the entity written above
    // stays.
    if (d::Get(props, "id") == nullptr) continue;
    const support::yaml::Node* item = d::Get(paths, read->second);
    for (const auto& [where, list] : {std::pair{std::string(".get.parameters"), d::Get(d::Get(item, "get"), "parameters")},
                                      std::pair{std::string(".parameters"), d::Get(item, "parameters")}}) {
      if (list == nullptr || list->Kind != support::yaml::Kind::Sequence) continue;
      for (std::size_t i = 0; i < list->Content.size(); ++i) {
        const support::yaml::Node* param = list->Content[i].get();
        const support::yaml::Node* in = d::Get(param, "in");
        const support::yaml::Node* name = d::Get(param, "name");
        // With the properties "id" and "name", a path parameter "petId" is matched to id, while
        // one called "name" already has its property. A parameter given by reference has no "in"
        // of its own and is skipped.
        if (!in || in->Value != "path" || !name || d::Get(props, name->Value) || !d::Get(param, "schema")) continue;
        out += "  - target: " + d::Quoted("$.paths" + d::Member(read->second) + where + "[" + std::to_string(i) + "].schema") +
               "\n    update:\n      x-vantorel-match:\n        path: id\n";
      }
    }
  }
  // When no entity was found, the header written above is discarded, so callers can test for an
  // empty string.
  return any ? out : "";
}

}  // namespace generator::generate::testing
