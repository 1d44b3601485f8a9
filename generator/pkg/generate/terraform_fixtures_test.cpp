// The Terraform provider model over documents of the shared OpenAPI examples: each document
// gets a committed overlay of entities and entity operations (testdata/terraform), is built as
// a generation run for the target "terraform" builds it, and its provider is compared with a
// golden file (the dump's "terraformprovider" part, then every schema attribute with its marks
// and symbol) and checked for the model's invariants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_provider.h"
#include "generator/internal/ast/terraform_symbols.h"
#include "generator/pkg/generate/naming_testing.h"
#include "openapi/openapi/openapi.h"
#include "openapi/overlay/overlay.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::generate::terraform_fixtures_tests {
namespace {

namespace stdfs = std::filesystem;

std::string ReadFile(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The document with the overlay applied, as YAML text.
support::Result<std::string> WithOverlay(const std::string& doc, const stdfs::path& overlay) {
  auto root = support::yaml::Parse(doc);
  if (!root) return std::unexpected(root.error());
  auto ov = ::openapi::overlay::Parse(overlay.string());
  if (!ov) return std::unexpected(ov.error());
  if (auto err = ov->ApplyTo(*root)) return std::unexpected(err);
  return support::yaml::Emit(**root);
}

std::string Marks(const ast::TypeDef* t) {
  if (t == nullptr || !t->Extensions || !t->Extensions->All) return "";
  std::string out;
  for (const auto& [k, v] : *t->Extensions->All) {
    if (!k.starts_with("x-vantorel-param") && !k.starts_with("x-vantorel-in-get") && k != "Symbol" &&
        !k.starts_with("x-vantorel-wrapped-") && k != "x-vantorel-root")
      continue;
    std::string value;
    if (const bool* b = v.As<bool>()) value = *b ? "true" : "false";
    else if (const std::string* s = v.As<std::string>()) value = *s;
    else value = "?";
    out += " " + (k.starts_with("x-vantorel-") ? k.substr(11) : k) + "=" + value;
  }
  if (t->Extensions->TerraformIgnore)
    out += std::string(" ignore=") + (t->Extensions->TerraformIgnore->DataModel ? "datamodel," : "") +
           (t->Extensions->TerraformIgnore->Schema ? "schema" : "");
  return out;
}

void Attributes(const ast::TypeDef* t, const std::string& path, std::string& out, int depth) {
  if (t == nullptr || depth > 32) return;
  for (const ast::FieldDef* f : t->FieldList()) {
    if (f == nullptr || f->Type == nullptr) continue;
    const std::string p = path + "." + f->Name;
    out += "    " + p + ": " + f->Type->Type.str() + (f->Optional ? " optional" : "") + Marks(f->Type) + "\n";
    Attributes(f->Type, p, out, depth + 1);
    if (const ast::TypeDef* item = f->Type->ItemType) {
      out += "    " + p + ".[]: " + item->Type.str() + Marks(item) + "\n";
      Attributes(item, p + ".[]", out, depth + 1);
    }
  }
  for (const ast::TypeDef* m : t->Members()) Attributes(m, path + "." + t->AssociatedTypeName(m), out, depth + 1);
}

template <class R>
void Schemas(const char* kind, const std::vector<std::shared_ptr<R>>& list, std::string& out) {
  for (const auto& r : list) {
    out += std::string("  ") + kind + " " + r->Name + ":" + Marks(r->SchemaTypeDef) + "\n";
    Attributes(r->SchemaTypeDef, "", out, 0);
    for (const auto& m : r->SDKRequestMethods) out += "    request method " + m.MethodName + "\n";
    for (const auto& m : r->SDKResponseMethods) out += "    response method " + m.MethodName + "\n";
  }
}

std::string Summary(const ast::AST& tree, const ast::TerraformProvider& p) {
  auto node = tree.MarshalYAML();
  if (!node) return "dump failed: " + node.error().Message();
  std::string text = support::yaml::Emit(**node).value();
  auto at = text.find("terraformprovider:");
  std::string out = at == std::string::npos ? "" : text.substr(at);
  out += "schemas:\n";
  Schemas("action", p.Actions, out);
  Schemas("data", p.DataResources, out);
  Schemas("ephemeral", p.EphemeralResources, out);
  Schemas("managed", p.ManagedResources, out);
  for (const auto& r : p.ManagedResources) {
    for (const auto& w : r->SchemaWarnings) out += "  warning " + r->Name + ": " + w + "\n";
    for (const auto* f : r->ReadSoftDeleteProperties) out += "  soft delete " + r->Name + ": " + f->Name + "\n";
    if (r->ImportStateTypeDef)
      for (const auto* f : r->ImportStateTypeDef->FieldList()) out += "  import " + r->Name + ": " + f->Name + "\n";
  }
  return out;
}

// The model's invariants; one line per violation.
struct Invariants {
  std::vector<std::string> problems;
  std::map<std::string, const ast::TypeDef*> symbols;
  std::set<std::string> reserved;

  Invariants() {
    for (const auto& w : ast::TerraformReservedWords()) reserved.insert(ast::TerraformGoTypeName(w));
  }
  void Types(const ast::TypeDef* t, const std::string& path, int depth) {
    if (t == nullptr || depth > static_cast<int>(ast::kTerraformMaxDepth)) return;
    std::set<std::string> names;
    for (const ast::FieldDef* f : t->FieldList()) {
      if (f == nullptr) continue;
      if (!names.insert(ast::SanitizedFieldName(f->Name)).second) problems.push_back(path + ": attribute " + f->Name + " twice");
    }
    if (t->Extensions && t->Extensions->All) {
      if (auto it = t->Extensions->All->find("Symbol"); it != t->Extensions->All->end()) {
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
  static bool RawTrue(const ast::TypeDef* t, const char* key) {
    if (t == nullptr || !t->Extensions || !t->Extensions->All) return false;
    auto it = t->Extensions->All->find(key);
    return it != t->Extensions->All->end() && it->second.As<bool>() && *it->second.As<bool>();
  }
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
            if (path && !path->empty() && !ast::FindTerraformMatchPath(attrs, *path).Field)
              problems.push_back(r->Name + ": match path " + *path + " names no attribute");
          }
        }
      }
    }
    for (const auto& r : p.DataResources) Types(r->SchemaTypeDef, r->Name, 0);
    for (const auto& r : p.EphemeralResources) Types(r->SchemaTypeDef, r->Name, 0);
    for (const auto& r : p.Actions) Types(r->SchemaTypeDef, r->Name, 0);
  }
};

struct Fixture {
  const char* document;  // below oas-examples/3.0/yaml
  const char* name;
};

TEST(TerraformFixtures, GoldenProvidersAndInvariants) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const stdfs::path here = support::testing::SourcePath("generator/pkg/generate/testdata/terraform");
  for (const Fixture& f : {Fixture{"petstore-expanded.yaml", "petstore-expanded"}, Fixture{"petstore.yaml", "petstore"}}) {
    SCOPED_TRACE(f.name);
    auto text = WithOverlay(ReadFile(root / "3.0" / "yaml" / f.document), here / (std::string(f.name) + ".overlay.yaml"));
    ASSERT_TRUE(text) << text.error().Message();
    auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), *text);
    ASSERT_TRUE(loaded && loaded->first);
    document::DocumentInfo info{.Doc = loaded->first, .Schema = *text, .SchemaPath = "openapi.yaml", .IsRemote = false,
                                .Validator = nullptr};
    config::Configuration file;
    file.Generation.Fixes = config::Fixes{};
    config::LanguageConfig tf;
    tf.Cfg["packageName"] = support::reflect::AnyValue(std::string(f.name));
    file.Languages["terraform"] = tf;
    const stdfs::path scratch = stdfs::temp_directory_path() / ("vantorel-tf-fixture-" + std::to_string(::getpid()));
    auto out = testing::BuildAndName(document::WithEmbedded(support::Context()), info, "terraform", scratch.string(), file);
    std::error_code ec;
    stdfs::remove_all(scratch, ec);
    ASSERT_FALSE(out.Build.Err) << out.Build.Err.Message();
    ASSERT_TRUE(out.Build.Tree);
    const auto* provider = out.Build.Tree->TerraformProvider.As<std::shared_ptr<ast::TerraformProvider>>();
    ASSERT_TRUE(provider && *provider);

    Invariants inv;
    inv.Check(**provider);
    for (const auto& problem : inv.problems) ADD_FAILURE() << problem;

    const std::string got = Summary(*out.Build.Tree, **provider);
    const stdfs::path golden = here / (std::string(f.name) + ".provider.yaml");
    if (std::getenv("VANTOREL_UPDATE_GOLDEN")) {
      std::ofstream(golden) << got;
      continue;
    }
    EXPECT_EQ(got, ReadFile(golden));
  }
}

}  // namespace
}  // namespace generator::generate::terraform_fixtures_tests
