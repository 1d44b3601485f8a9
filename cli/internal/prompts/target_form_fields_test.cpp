/*
 * Checks the question records without running a form. The tests add settings to a set, build the
 * form fields and read back values, titles, descriptions and suggestions. Where a user's answer is
 * needed, they write into the record's text holder directly, just as a form would, and then build
 * the dependent field. That order matters, because derived values are computed at the moment a
 * field is built.
 */
#include "cli/internal/prompts/target_form_fields.h"

#include <gtest/gtest.h>

#include "cli/internal/charm/scripted.h"
#include "cli/internal/charm/styles/styles.h"

namespace {

namespace prompts = cli::prompts;
namespace sr = support::reflect;
namespace term = support::term;

// An empty description leaves the optional unset, as for a setting that has none.
config::SDKGenConfigField FormField(std::string name, sr::AnyValue def = {}, std::string description = "") {
  config::SDKGenConfigField f;
  f.Name = std::move(name);
  f.DefaultValue = std::move(def);
  if (!description.empty()) f.Description = std::move(description);
  return f;
}

std::string Bold(std::string_view s) { return cli::charm::styles::StrongStyle.Render(std::string(s)); }

TEST(GoModulePathToPackageName, Table) {
  // The first two rows cover both orders of the endings. "acme/" has nothing after its last slash,
  // and "-go" consists of an ending alone, so both give an empty name.
  std::pair<std::string, std::string> cases[] = {
      {"acme/petstore-go-sdk", "petstore"}, {"acme/petstore-sdk-go", "petstore"}, {"acme/my_api.beta", "myapibeta"},
      {"acme/Pet-Store", "petstore"},       {"petstore", "petstore"},             {"acme/", ""},
      {"-go", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(prompts::goModulePathToPackageName(in), want) << in;
}

TEST(TargetFormFields, GoQuickstartPackageNameFromModulePath) {
  prompts::Quickstart q;
  prompts::TargetFormFields named;
  auto pkg = named.Add(nullptr, "go", "Petstore", &q, FormField("sdkPackageName", sr::AnyValue(std::string("x"))));
  ASSERT_TRUE(pkg.has_value());
  EXPECT_EQ((*pkg)->GetValueString(), "Petstore");
  // With an SDK name the value is fixed at once; no function is left that could overwrite it from
  // the module path.
  EXPECT_FALSE((*pkg)->ValueFunc);

  prompts::TargetFormFields set;
  auto mod = set.Add(nullptr, "go", "", &q, FormField("modulePath", sr::AnyValue(std::string("d"))));
  // The empty SDK name selects the derived variant. The default "d" is not kept, since building
  // the field replaces it.
  auto sdk = set.Add(nullptr, "go", "", &q, FormField("sdkPackageName", sr::AnyValue(std::string("d"))));
  ASSERT_TRUE(mod.has_value() && sdk.has_value());
  EXPECT_EQ((*mod)->GetValueString(), "github.com/my-company/company-go-sdk");
  ASSERT_TRUE((*sdk)->ValueFunc);
  // Building the module path field first binds it to the holder that the next statement writes to,
  // as if the user had typed there.
  auto modField = (*mod)->HuhField(set);
  *std::get<std::shared_ptr<std::string>>((*mod)->Value) = "github.com/acme/petstore-go";
  auto sdkField = std::dynamic_pointer_cast<term::Input>((*sdk)->HuhField(set));
  ASSERT_NE(sdkField, nullptr);
  EXPECT_EQ((*sdk)->GetValueString(), "petstore");
  EXPECT_EQ(sdkField->CurrentSuggestions(), (std::vector<std::string>{"petstore"}));
  // The placeholder sits inside the bold part, so the filled-in command is compared as one styled
  // piece.
  EXPECT_NE(sdkField->GetDescription().find(Bold("petstore.New()")), std::string::npos);
}

TEST(TargetFormFields, CliPrefixFollowsBinaryName) {
  prompts::Quickstart q;
  prompts::TargetFormFields set;
  auto name = set.Add(nullptr, "cli", "Acme", &q, FormField("cliName", sr::AnyValue(std::string("my-cli"))));
  // The record has no useful value until HuhField runs, because the prefix is derived from cliName
  // only then.
  auto prefix = set.Add(nullptr, "cli", "Acme", &q, FormField("envVarPrefix", sr::AnyValue(std::string(""))));
  ASSERT_TRUE(name.has_value() && prefix.has_value());
  EXPECT_EQ((*name)->Title, "What should the CLI binary be called?");
  auto field = std::dynamic_pointer_cast<term::Input>((*prefix)->HuhField(set));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ((*prefix)->GetValueString(), "MY_CLI");
  EXPECT_EQ(field->CurrentSuggestions(), (std::vector<std::string>{"MY_CLI"}));
  EXPECT_EQ(field->GetDescription(), "Environment variable prefix for configuration. Variables will be named " + Bold("MY_CLI_<SETTING>"));

  *std::get<std::shared_ptr<std::string>>((*name)->Value) = "";
  // A second build is needed to pick up the emptied binary name. The empty prefix then gives no
  // suggestion rather than a blank one, and the description shows UNSET.
  auto empty = std::dynamic_pointer_cast<term::Input>((*prefix)->HuhField(set));
  EXPECT_EQ((*prefix)->GetValueString(), "");
  EXPECT_TRUE(empty->CurrentSuggestions().empty());
  EXPECT_EQ(empty->GetDescription(), "Environment variable prefix for configuration. Variables will be named " + Bold("UNSET_<SETTING>"));
}

TEST(TargetFormFields, DefaultsKindsAndValidation) {
  prompts::Quickstart q;
  prompts::TargetFormFields set;
  auto py = set.Add(nullptr, "python", "PetStore", &q, FormField("packageName", sr::AnyValue(std::string("")), "The package."));
  ASSERT_TRUE(py.has_value());
  // The default was empty, so the name comes from the SDK name: "PetStore" in kebab case is
  // "pet-store".
  EXPECT_EQ((*py)->GetValueString(), "pet-store");
  auto pyField = std::dynamic_pointer_cast<term::Input>((*py)->HuhField(set));
  EXPECT_EQ(pyField->GetDescription(), "The package.\nTo install your SDK, users will execute " + Bold("pip install pet-store"));

  // Existing settings: a text replaces the default; a list leaves it.
  config::LanguageConfig existing;
  existing.Cfg["author"] = sr::AnyValue(std::string("Ann"));
  existing.Cfg["maxMethodParams"] = sr::AnyValue(std::vector<std::string>{"x"});
  // Without a quickstart the existing setting has the last word over the default.
  auto author = set.Add(&existing, "go", "", nullptr, FormField("author", sr::AnyValue(std::string("default"))));
  EXPECT_EQ((*author)->GetValueString(), "Ann");
  auto max = set.Add(&existing, "go", "", nullptr, FormField("maxMethodParams", sr::AnyValue(std::int64_t{4})));
  // Checked before HuhField runs, since that call turns the integer into text.
  EXPECT_TRUE(std::holds_alternative<std::int64_t>((*max)->Value));
  auto maxField = std::dynamic_pointer_cast<term::Input>((*max)->HuhField(set));
  ASSERT_NE(maxField, nullptr);  // an integer is asked as text, and refers to text afterwards
  EXPECT_EQ((*max)->GetValueString(), "4");
  EXPECT_EQ(maxField->GetTitle(), "Choose a maxMethodParams");
  auto none = set.Add(nullptr, "go", "", nullptr, FormField("nothing"));
  // With no default there is no holder to write into, hence no field to show.
  EXPECT_EQ((*none)->HuhField(set), nullptr);

  // A flag is a confirm whose description is built once.
  auto flag = set.Add(nullptr, "mcp-typescript", "", &q, FormField("cloudflareEnabled", sr::AnyValue(false)));
  EXPECT_EQ((*flag)->Title, "Do you plan on deploying to Cloudflare?");
  EXPECT_NE(std::dynamic_pointer_cast<term::Confirm>((*flag)->HuhField(set)), nullptr);

  // Patterns: "\u002f" is a slash; a bad pattern names the field.
  auto pat = FormField("modulePath", sr::AnyValue(std::string("a/b")));
  pat.ValidationRegex = "^[a-z]+\\u002f[a-z]+$";
  pat.ValidationMessage = "must be a/b";
  // No quickstart is passed, so the "a/b" default survives; with one, the go module path would be
  // replaced by the placeholder.
  auto ok = set.Add(nullptr, "go", "", nullptr, pat);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_FALSE((*ok)->HuhField(set)->Validate());
  pat.DefaultValue = sr::AnyValue(std::string("a b"));
  // "a b" contains no slash, so the pattern finds no match and the setting's own message is
  // returned.
  auto refused = (*set.Add(nullptr, "go", "", nullptr, pat))->HuhField(set)->Validate();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused.Message(), "must be a/b");
  pat.ValidationRegex = "(";
  auto bad = set.Add(nullptr, "go", "", nullptr, pat);
  ASSERT_FALSE(bad.has_value());
  // Only the beginning is compared, because RE2's own wording follows the pattern.
  EXPECT_TRUE(bad.error().Message().starts_with("error setting validation regex for field modulePath: error compiling validation regex (:"))
      << bad.error().Message();
  EXPECT_EQ(prompts::SetValidationRegex(nullptr, "x").Message(), "cannot set validation regex on nil TargetFormField");
}

}  // namespace
