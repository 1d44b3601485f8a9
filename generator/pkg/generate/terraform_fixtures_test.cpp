// The Terraform provider model over documents of the shared OpenAPI examples: each document
// gets a committed overlay of entities and entity operations (testdata/terraform), is built as
// a generation run for the target "terraform" builds it, and its provider is compared with a
// golden file (the dump's "terraformprovider" part, then every schema attribute with its marks
// and symbol) and checked for the model's invariants.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "generator/pkg/generate/terraform_testing.h"
#include "openapi/openapi/openapi.h"
#include "openapi/overlay/overlay.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::generate::terraform_fixtures_tests {
namespace {

namespace stdfs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing golden file shows up as a
// text difference and not as a read error. Binary mode keeps line endings as they are on disk.
std::string ReadFile(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The document with the overlay applied, as YAML text.
support::Result<std::string> WithOverlay(const std::string& doc, const stdfs::path& overlay) {
  // The overlay is applied in place to the parsed tree, which is then emitted again. Each of these
  // steps can fail, and the first error is handed back unchanged for the test to print.
  auto root = support::yaml::Parse(doc);
  if (!root) return std::unexpected(root.error());
  auto ov = ::openapi::overlay::Parse(overlay.string());
  if (!ov) return std::unexpected(ov.error());
  if (auto err = ov->ApplyTo(*root)) return std::unexpected(err);
  return support::yaml::Emit(**root);
}

// Prints a type's marks as " name=value" pairs that follow it on its line in the golden file. A
// null type or one without the raw extension map gives an empty string, which leaves the line
// bare.
std::string Marks(const ast::TypeDef* t) {
  if (t == nullptr || !t->Extensions || !t->Extensions->All) return "";
  std::string out;
  for (const auto& [k, v] : *t->Extensions->All) {
    // Extensions outside this list are left out, so unrelated ones in a document do not disturb
    // the golden files. A new kind of mark has to be added here before the comparison can notice
    // it.
    if (!k.starts_with("x-vantorel-param") && !k.starts_with("x-vantorel-in-get") && k != "Symbol" &&
        !k.starts_with("x-vantorel-wrapped-") && k != "x-vantorel-root" && k != "x-vantorel-conflicts-with")
      continue;
    // Lists are joined with commas, so the items a and b print as "a,b". A value of some other
    // type prints as "?", which still shows that the mark is present.
    std::string value;
    if (const bool* b = v.As<bool>()) value = *b ? "true" : "false";
    else if (const std::string* s = v.As<std::string>()) value = *s;
    else if (const auto* list = v.As<std::vector<std::string>>()) {
      for (const std::string& item : *list) value += (value.empty() ? "" : ",") + item;
    } else value = "?";
    // The prefix "x-vantorel-" has 11 characters, so "x-vantorel-param-readonly" holding true
    // prints as " param-readonly=true". "Symbol" has no such prefix and is printed whole.
    out += " " + (k.starts_with("x-vantorel-") ? k.substr(11) : k) + "=" + value;
  }
  if (t->Extensions->TerraformAliasTo) out += " alias-to=" + *t->Extensions->TerraformAliasTo;
  if (t->Extensions->TerraformHoistedFrom) {
    out += " hoisted-from=";
    for (const auto& h : *t->Extensions->TerraformHoistedFrom) out += "[" + h.AssociatedTypeName + "." + h.FieldName + "]";
  }
  if (t->Extensions->TerraformIgnore)
    out += std::string(" ignore=") + (t->Extensions->TerraformIgnore->DataModel ? "datamodel," : "") +
           (t->Extensions->TerraformIgnore->Schema ? "schema" : "");
  return out;
}

// Writes one line per attribute, depth first, with the path from the resource as its label. The
// root path is empty, so a field "name" in the items of "tags" appears as ".tags.[].name". The
// depth limit ends the walk on types that contain themselves; the root call counts as depth 0.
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
  // Members of a type are labelled by their associated type name, since they have no field name of
  // their own.
  for (const ast::TypeDef* m : t->Members()) {
    const std::string p = path + "." + t->AssociatedTypeName(m);
    out += "    " + p + ": " + m->Type.str() + Marks(m) + "\n";
    Attributes(m, p, out, depth + 1);
  }
}

// A template because the four resource kinds are separate types. It relies on each having Name,
// SchemaTypeDef and the two SDK method lists.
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
  // The failure is returned as text, so the caller's golden comparison reports it.
  if (!node) return "dump failed: " + node.error().Message();
  std::string text = support::yaml::Emit(**node).value();
  // The text is kept from this key to the end of the dump, so whatever the dump writes after the
  // provider is compared as well. If the key is absent, the summary starts at "schemas:".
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

// The name ties a fixture together: it picks the overlay, the golden file and the package name.
// Several fixtures can therefore share a document if their names differ.
struct Fixture {
  const char* document;  // below oas-examples/3.0/yaml
  const char* name;
  bool excludeEmptyObjectSchemas = false;
};

TEST(TerraformFixtures, GoldenProvidersAndInvariants) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const stdfs::path here = support::testing::SourcePath("generator/pkg/generate/testdata/terraform");
  const Fixture fixtures[] = {
      {"petstore-expanded.yaml", "petstore-expanded"}, {"petstore.yaml", "petstore"},
      {"uspto.yaml", "uspto"},                          {"polymorphism.yaml", "polymorphism"},
      {"discriminators.yaml", "discriminators"},        {"schema-types.yaml", "schema-types", true},
  };
  // Each fixture goes through overlay, load, build, invariants and golden comparison. A failed
  // ASSERT leaves the whole test, so later fixtures do not run; a golden difference or a broken
  // invariant lets the loop go on.
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    auto text = WithOverlay(ReadFile(root / "3.0" / "yaml" / f.document), here / (std::string(f.name) + ".overlay.yaml"));
    ASSERT_TRUE(text) << text.error().Message();
    auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), *text);
    ASSERT_TRUE(loaded && loaded->first);
    // The schema text is the overlaid text that the document was loaded from, so the build sees
    // both in agreement.
    document::DocumentInfo info{.Doc = loaded->first, .Schema = *text, .SchemaPath = "openapi.yaml", .IsRemote = false,
                                .Validator = nullptr};
    config::Configuration file;
    file.Generation.Fixes = config::Fixes{};
    config::LanguageConfig tf;
    tf.Cfg["packageName"] = support::reflect::AnyValue(std::string(f.name));
    if (f.excludeEmptyObjectSchemas) tf.Cfg["excludeEmptyObjectSchemas"] = support::reflect::AnyValue(true);
    file.Languages["terraform"] = tf;
    // The process id keeps test processes running at the same time apart. Fixtures within one
    // process can share the path because it is removed after each build.
    const stdfs::path scratch = stdfs::temp_directory_path() / ("vantorel-tf-fixture-" + std::to_string(::getpid()));
    auto out = testing::BuildAndName(document::WithEmbedded(support::Context()), info, "terraform", scratch.string(), file);
    std::error_code ec;
    // Removal comes before the assertions, since a failing one returns from the test and would
    // leave the directory behind. With the error code, a directory that was never created raises
    // no exception.
    stdfs::remove_all(scratch, ec);
    ASSERT_FALSE(out.Build.Err) << out.Build.Err.Message();
    ASSERT_TRUE(out.Build.Tree);
    const auto* provider = out.Build.Tree->TerraformProvider.As<std::shared_ptr<ast::TerraformProvider>>();
    ASSERT_TRUE(provider && *provider);

    testing::TerraformInvariants inv;
    // Checked ahead of the golden step, so the invariants are also tested while golden files are
    // being rewritten.
    inv.Check(**provider);
    for (const auto& problem : inv.problems) ADD_FAILURE() << problem;

    const std::string got = Summary(*out.Build.Tree, **provider);
    const stdfs::path golden = here / (std::string(f.name) + ".provider.yaml");
    // The variable counts as set whatever its value, even an empty one. The golden file is then
    // overwritten and the comparison skipped.
    if (std::getenv("VANTOREL_UPDATE_GOLDEN")) {
      std::ofstream(golden) << got;
      continue;
    }
    EXPECT_EQ(got, ReadFile(golden));
  }
}

// Every example document with generated entities builds a provider that keeps the invariants.
TEST(TerraformFixtures, GeneratedOverlaysOnEveryExample) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  int providers = 0, resources = 0, refused = 0;
  for (const char* dir : {"3.0/yaml", "3.1/yaml"}) {
    if (!stdfs::exists(root / dir)) continue;
    std::vector<stdfs::path> files;
    for (const auto& e : stdfs::directory_iterator(root / dir)) files.push_back(e.path());
    // Directory iteration has no specified order; sorting makes the order of builds and of printed
    // refusals repeatable.
    std::sort(files.begin(), files.end());
    for (const stdfs::path& p : files) {
      SCOPED_TRACE(p.string());
      const std::string doc = ReadFile(p);
      auto node = support::yaml::Parse(doc);
      ASSERT_TRUE(node) << node.error().Message();
      const std::string overlay = testing::TerraformEntityOverlay(**node);
      // A document without a generated entity has nothing to build and enters none of the counts.
      if (overlay.empty()) continue;
      auto ov = ::openapi::overlay::ParseText(overlay);
      ASSERT_TRUE(ov) << ov.error().Message() << "\n" << overlay;
      // ApplyTo returns an error object that tests true on failure, hence the inverted assertion.
      ASSERT_FALSE(ov->ApplyTo(*node));
      auto text = support::yaml::Emit(**node);
      ASSERT_TRUE(text);
      auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), *text);
      if (!loaded || !loaded->first) continue;
      document::DocumentInfo info{.Doc = loaded->first, .Schema = *text, .SchemaPath = "openapi.yaml",
                                  .IsRemote = false, .Validator = nullptr};
      const stdfs::path scratch = stdfs::temp_directory_path() / ("vantorel-tf-examples-" + std::to_string(::getpid()));
      auto out = testing::BuildAndName(document::WithEmbedded(support::Context()), info, "terraform", scratch.string());
      std::error_code ec;
      stdfs::remove_all(scratch, ec);
      // A fault fails the test at once. An error without a fault is an accepted refusal if it
      // carries the expected prefix, and it is counted.
      ASSERT_FALSE(out.Build.Faulted) << out.Build.Err.Message();
      // A document the model refuses gets the Part's message, not a crash.
      if (out.Build.Err) {
        EXPECT_TRUE(out.Build.Err.Message().starts_with("failed to prepare Terraform generation: "))
            << out.Build.Err.Message();
        ++refused;
        // The precision cuts the message to 300 bytes, which keeps long refusals from flooding the
        // test output.
        std::printf("refused: %s: %.300s\n", p.filename().c_str(), out.Build.Err.Message().c_str());
        continue;
      }
      const auto* provider = out.Build.Tree->TerraformProvider.As<std::shared_ptr<ast::TerraformProvider>>();
      ASSERT_TRUE(provider && *provider);
      ++providers;
      resources += static_cast<int>((*provider)->ManagedResources.size());
      testing::TerraformInvariants inv;
      inv.Check(**provider);
      for (const auto& problem : inv.problems) ADD_FAILURE() << problem;
    }
  }
  // Without these bounds the test would pass when no document got as far as a provider. Refusals
  // have to stay below successes: three of each fails.
  EXPECT_GT(providers, 0);
  EXPECT_GT(resources, 0);
  EXPECT_LT(refused, providers);
}

}  // namespace
}  // namespace generator::generate::terraform_fixtures_tests
