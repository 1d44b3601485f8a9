/*
 * Checks the catalogue against a fixture tree: the lists under both settings of the debug switch,
 * the mapping between names and targets, field decoding and the running of `resolveConfig`. Most
 * tests hold a `fixture::Scope`, which is given the value of the switch, and then call the free
 * functions directly. The `ResolveConfigTest` cases add an in-memory file system and steer the
 * script through keys such as `probe` and `compareWith` in the section, reading its answers back
 * from the same section. The last test goes through the process's default catalogue instead.
 */
#include "generator/pkg/templates/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generator/internal/configuration/configuration.h"
#include "generator/internal/subsystem/services.h"
#include "generator/pkg/templates/testdata/fixture.h"
#include "support/fs/fs.h"

namespace generator::templates {
namespace {

using Names = std::vector<std::string>;
namespace rf = support::reflect;

// Compares by template and not by target, since "java" and "javav2" share one target and could not
// be told apart otherwise.
Names TemplatesOf(const std::vector<types::Target>& targets) {
  Names out;
  for (const auto& t : targets) out.push_back(t.Template);
  return out;
}

// The order is part of the expectation: the MCP template, then the SDK templates in byte order,
// then Terraform. Sunset templates such as "java" are included, as only the debug switch drops
// them.
const Names kPlainNames{"mcp-typescript", "cli", "csharp", "go", "java", "php", "postman",
                        "python", "ruby", "typescript", "unity", "terraform"};

TEST(Catalogue, ListsWithTheDebugSwitchOff) {
  // Unset, "false", "TRUE" and "1" all have to count as off, because the switch is compared with
  // exactly "true".
  for (const char* debug : {static_cast<const char*>(nullptr), "false", "TRUE", "1"}) {
    fixture::Scope scope(debug);
    // A null pointer must not reach the trace as a string, hence the substitute text.
    SCOPED_TRACE(debug ? debug : "(unset)");
    EXPECT_EQ(AllSupportedTemplateNames(), kPlainNames);
    EXPECT_EQ(TemplatesOf(AllSupportedTargets()), kPlainNames);
    EXPECT_EQ(TemplatesOf(GetSupportedSDKTargets()),
              (Names{"cli", "csharp", "go", "java", "php", "postman", "python", "ruby", "typescript", "unity"}));
    EXPECT_FALSE(IsSupportedTemplateName("javav2"));
    EXPECT_FALSE(IsSupportedSDKTemplateName("mockserver"));
    EXPECT_TRUE(templateIsHidden("javav2"));
  }
}

TEST(Catalogue, ListsWithTheDebugSwitchOn) {
  fixture::Scope scope("true");
  // Names and targets differ here on purpose: the names show hidden templates beside sunset ones,
  // 16 in all, while the targets below lose the sunset "java", "python" and "typescript".
  EXPECT_EQ(AllSupportedTemplateNames(),
            (Names{"mcp-typescript", "cli", "csharp", "go", "java", "javav2", "mockserver", "php", "postman", "python",
                   "pythonv2", "ruby", "typescript", "typescriptv2", "unity", "terraform"}));
  EXPECT_EQ(TemplatesOf(GetSupportedSDKTargets()),
            (Names{"cli", "csharp", "go", "javav2", "mockserver", "php", "postman", "pythonv2", "ruby", "typescriptv2",
                   "unity"}));
  EXPECT_EQ(TemplatesOf(AllSupportedTargets()).front(), "mcp-typescript");
  EXPECT_EQ(TemplatesOf(AllSupportedTargets()).back(), "terraform");
  EXPECT_FALSE(templateIsHidden("javav2"));
  EXPECT_TRUE(templateIsSunset("java"));  // the switch plays no part
}

TEST(Catalogue, AvailableTemplatesIgnoreTheSwitch) {
  // 13 names: the tree's 16 without the three sunset ones. They come in plain tree order, so
  // "mcp-typescript" stands between "javav2" and "mockserver" and not at the front as in the
  // supported lists.
  const Names want{"cli", "csharp", "go", "javav2", "mcp-typescript", "mockserver", "php",
                   "postman", "pythonv2", "ruby", "terraform", "typescriptv2", "unity"};
  for (const char* debug : {static_cast<const char*>(nullptr), "true"}) {
    fixture::Scope scope(debug);
    EXPECT_EQ(GetAvailableTemplates(), want);
  }
}

// No name may satisfy more than one predicate. "mcp-" has the right prefix but no folder,
// "typescriptv2" exists but is hidden, and "go/.." and "../templates/go" are refused because they
// are not in clean form.
TEST(Catalogue, MembershipTests) {
  fixture::Scope scope;
  struct Case {
    const char* name;
    bool sdk, mcp, terraform;
  } cases[] = {
      {"go", true, false, false},        {"mcp-typescript", false, true, false}, {"terraform", false, false, true},
      {"common", false, false, false},   {"", false, false, false},              {"mcp-", false, false, false},
      {"typescriptv2", false, false, false}, {"nope", false, false, false},     {"go/..", false, false, false},
      {"../templates/go", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSupportedSDKTemplateName(c.name), c.sdk) << c.name;
    EXPECT_EQ(IsSupportedMCPTemplateName(c.name), c.mcp) << c.name;
    EXPECT_EQ(IsSupportedTerraformTemplateName(c.name), c.terraform) << c.name;
  }
  EXPECT_EQ(templateHiddenFilePath("go"), "templates/go/HIDDEN");
  EXPECT_EQ(templateSunsetFilePath("go"), "templates/go/SUNSET");
  // Counts hidden and sunset templates alike; only "common" is left out.
  EXPECT_EQ(templateNames().size(), 16u);
}

// "v2" covers the edge of the suffix rule: nothing stands before the 'v', so the whole name stays
// the target. "javav2" and "typescriptv2" show that maturity belongs to the shortened name.
TEST(Catalogue, TargetRecordsFromTemplateNames) {
  struct Case {
    const char* templ;
    const char* target;
    const char* maturity;
  } cases[] = {
      {"cli", "cli", "Beta"},         {"javav2", "java", "GA"},           {"typescriptv2", "typescript", "GA"},
      {"mockserver", "mockserver", "Alpha"}, {"postman", "postman", "Alpha"}, {"mcp-typescript", "mcp-typescript", "Beta"},
      {"unity", "unity", "Beta"},     {"terraform", "terraform", "GA"},   {"v2", "v2", "Alpha"},
  };
  for (const Case& c : cases) {
    types::Target t = TargetFromTemplateName(c.templ);
    EXPECT_EQ(t.Target, c.target) << c.templ;
    EXPECT_EQ(t.Template, c.templ);
    EXPECT_EQ(t.Maturity, c.maturity) << c.templ;
  }
}

// With no folders the lists must come back empty rather than fail, and a name known to the fixture
// tree must stop being supported as soon as the tree is replaced, as nothing is cached.
TEST(Catalogue, EmptyTreeOffersNothing) {
  fixture::Scope scope;
  types::SetTemplateTree(PackedTree::Empty());
  EXPECT_TRUE(templateNames().empty());
  EXPECT_TRUE(AllSupportedTemplateNames().empty());
  EXPECT_TRUE(AllSupportedTargets().empty());
  EXPECT_FALSE(IsSupportedSDKTemplateName("go"));
}

// Each versioned target is tried with and without its suffix, and both spellings have to give the
// same pair. "go" and "postman" have no suffix to add, so target and template are equal.
TEST(TargetString, ResolvesVersionedTemplates) {
  fixture::Scope scope;
  struct Case {
    const char* in;
    const char* target;
    const char* templ;
  } cases[] = {
      {"typescript", "typescript", "typescriptv2"}, {"typescriptv2", "typescript", "typescriptv2"},
      {"java", "java", "javav2"},                   {"javav2", "java", "javav2"},
      {"go", "go", "go"},                           {"postman", "postman", "postman"},
  };
  for (const Case& c : cases) {
    auto t = GetTargetFromTargetString(c.in);
    ASSERT_TRUE(t) << c.in << ": " << t.error().Message();
    EXPECT_EQ(t->Target, c.target) << c.in;
    EXPECT_EQ(t->Template, c.templ) << c.in;
    // Maturity stays empty on this path, unlike in `TargetFromTemplateName`.
    EXPECT_EQ(t->Maturity, "");
  }
  auto missing = GetTargetFromTargetString("cobol");
  ASSERT_FALSE(missing);
  // The executor's error is passed on without being flattened to text, so callers can still
  // recognise a missing template by `ErrNotExist`.
  EXPECT_TRUE(support::Is(missing.error(), support::fs::ErrNotExist)) << missing.error().Message();
}

// Searches by `Name` because the vector has lost the map keys and has no promised order. The
// pointer leads into `fields` and is valid only while that vector lives unchanged; null means not
// found.
const config::SDKGenConfigField* FindField(const std::vector<config::SDKGenConfigField>& fields, std::string_view name) {
  auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.Name == name; });
  return it == fields.end() ? nullptr : &*it;
}

TEST(ConfigFields, CommonFieldsDecodeWithoutRegardToCase) {
  fixture::Scope scope;
  for (bool newSDK : {true, false}) {
    auto common = getCommonConfigFields(newSDK);
    ASSERT_TRUE(common) << common.error().Message();
    ASSERT_EQ(common->size(), 3u);
    const auto& key = common->at("apiKey");
    EXPECT_EQ(key.Name, "apiKey");
    EXPECT_EQ(key.SecretName, "API_KEY");
    EXPECT_EQ(key.RequiredForPublishing, true);
    const auto& version = common->at("version");
    EXPECT_TRUE(version.Required);
    EXPECT_EQ(version.Description, "The SDK version");
    ASSERT_NE(version.DefaultValue.As<std::string>(), nullptr);
    EXPECT_EQ(*version.DefaultValue.As<std::string>(), "0.0.1");
    // This default follows the `newSDK` argument, which proves that the flag reaches the common
    // script. Asking for a `bool` also checks that the value keeps its type through the
    // conversion.
    const bool* infer = common->at("inferUnionDiscriminators").DefaultValue.As<bool>();
    ASSERT_NE(infer, nullptr);
    EXPECT_EQ(*infer, newSDK);
  }
}

// Three ways a target's script can treat the common fields: "go" returns them with `packageName`
// added, 3 + 1 = 4, while "cli" and the sunset "python" each return a single field of their own.
TEST(ConfigFields, TargetsCopyOrReplaceTheCommonFields) {
  fixture::Scope scope;
  auto go = GetLanguageConfigFields(TargetFromTemplateName("go"), true);
  ASSERT_TRUE(go) << go.error().Message();
  EXPECT_EQ(go->size(), 4u);
  ASSERT_NE(FindField(*go, "packageName"), nullptr);
  EXPECT_EQ(*FindField(*go, "packageName")->DefaultValue.As<std::string>(), "new-go");
  EXPECT_NE(FindField(*go, "version"), nullptr);
  // The same target with `newSDK` false: the default changes from "new-go" to "go", so the flag is
  // passed to the target's script as well as to the common one.
  auto old = GetLanguageConfigFields(TargetFromTemplateName("go"), false);
  ASSERT_TRUE(old);
  EXPECT_EQ(*FindField(*old, "packageName")->DefaultValue.As<std::string>(), "go");

  auto cli = GetLanguageConfigFields(TargetFromTemplateName("cli"), true);
  ASSERT_TRUE(cli);
  ASSERT_EQ(cli->size(), 1u);
  EXPECT_EQ(cli->front().Name, "binaryName");

  auto sunset = GetLanguageConfigFields(TargetFromTemplateName("python"), true);
  ASSERT_TRUE(sunset);
  ASSERT_EQ(sunset->size(), 1u);
  EXPECT_EQ(sunset->front().ValidationMessage, "Template version must be v2");
}

// Each test gets a fresh instance, so files and links made in one are not seen in another. `/out`
// acts as the base folder, and `/elsewhere` holds a file that must stay out of the script's reach.
class ResolveConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An error object tests true when it holds a failure, so `ASSERT_FALSE` here means that the
    // step must succeed.
    ASSERT_FALSE(fs_->MkdirAll("/out/sub"));
    ASSERT_FALSE(fs_->MkdirAll("/elsewhere"));
    ASSERT_FALSE(fs_->WriteFile("/elsewhere/secret.txt", "secret"));
    ASSERT_FALSE(fs_->WriteFile("/out/sub/notes.txt", "notes"));
  }
  // The key is the target "typescript", although `ts_` names the template "typescriptv2";
  // `ResolveConfig` looks sections up by target.
  configuration::Config WithSection(std::map<std::string, rf::AnyValue> cfg) {
    configuration::Config c;
    c.Languages["typescript"].Cfg = std::move(cfg);
    return c;
  }
  // Declared first, so it is constructed before the other members and destroyed after them.
  fixture::Scope scope_;
  std::unique_ptr<support::fs::FS> fs_ = support::fs::NewMemFS();
  types::Target ts_ = TargetFromTemplateName("typescriptv2");
};

// `probe` names a file for the script to read and `probed` receives its text. The section is read
// back from the same `cfg`, which shows that the script's edits are written into the caller's
// configuration.
TEST_F(ResolveConfigTest, ScriptEditsTheSectionInPlace) {
  ASSERT_FALSE(fs_->WriteFile("/out/package.json", "{}"));
  auto cfg = WithSection({{"probe", rf::AnyValue(std::string("sub/notes.txt"))}});
  ASSERT_FALSE(ResolveConfig(support::Context(), cfg, ts_, "/out", *fs_));
  auto& section = cfg.Languages["typescript"].Cfg;
  ASSERT_NE(section["hasPackageJson"].As<bool>(), nullptr);
  EXPECT_TRUE(*section["hasPackageJson"].As<bool>());
  EXPECT_EQ(*section["packageJsonText"].As<std::string>(), "{}");
  EXPECT_EQ(*section["probed"].As<std::string>(), "notes");
  EXPECT_EQ(*section["newerThanOne"].As<std::int64_t>(), -1);
}

// Null from `readFile` ends up as a nil value in the section, and the run as a whole still
// succeeds. No `package.json` is written here, so that lookup takes the null path too.
TEST_F(ResolveConfigTest, MissingFileIsNullNotAnException) {
  auto cfg = WithSection({{"probe", rf::AnyValue(std::string("absent.txt"))}});
  ASSERT_FALSE(ResolveConfig(support::Context(), cfg, ts_, "/out", *fs_));
  auto& section = cfg.Languages["typescript"].Cfg;
  EXPECT_FALSE(*section["hasPackageJson"].As<bool>());
  EXPECT_TRUE(section["probed"].IsNil());
}

// Covers four ways out of `/out`: climbing, an absolute path, climbing after first going down, and
// a link inside the folder whose target lies outside. In the third, "sub/.." returns to `/out` and
// the next ".." leaves it.
TEST_F(ResolveConfigTest, ReadsStayBelowTheBaseFolder) {
  ASSERT_FALSE(fs_->Symlink("/elsewhere/secret.txt", "/out/link.txt"));
  for (const char* probe : {"../elsewhere/secret.txt", "/elsewhere/secret.txt", "sub/../../elsewhere/secret.txt", "link.txt"}) {
    auto cfg = WithSection({{"probe", rf::AnyValue(std::string(probe))}});
    auto err = ResolveConfig(support::Context(), cfg, ts_, "/out", *fs_);
    ASSERT_TRUE(err) << probe;
    EXPECT_NE(err.Message().find("failed to resolve configuration: "), std::string::npos) << err.Message();
    // A failed run must leave the section without the text. Indexing a missing key adds an empty
    // value, so an absent `probed` reads as nil here.
    EXPECT_TRUE(cfg.Languages["typescript"].Cfg["probed"].IsNil());
  }
}

// "1.2" is filled up to "1.2.0", a leading "v" is accepted, a pre-release ranks below its release
// and build metadata does not count. "0.9.10" against "0.10.0" shows that parts compare as
// numbers: 9 is less than 10, though "9" sorts after "1" as text.
TEST_F(ResolveConfigTest, CompareVersionsCases) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"1.2.3", "1.2.3", 0}, {"1.2", "1.2.0", 0},        {"v2.0.0", "1.9.9", 1},
      {"1.0.0-rc.1", "1.0.0", -1}, {"1.0.0+build", "1.0.0", 0}, {"0.9.10", "0.10.0", -1},
  };
  for (const Case& c : cases) {
    auto cfg = WithSection({{"compareWith", rf::AnyValue(std::vector<rf::AnyValue>{rf::AnyValue(std::string(c.a)),
                                                                                  rf::AnyValue(std::string(c.b))})}});
    ASSERT_FALSE(ResolveConfig(support::Context(), cfg, ts_, "/out", *fs_)) << c.a << " " << c.b;
    const std::int64_t* got = cfg.Languages["typescript"].Cfg["comparison"].As<std::int64_t>();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, c.want) << c.a << " vs " << c.b;
  }
  auto cfg = WithSection({{"compareWith", rf::AnyValue(std::vector<rf::AnyValue>{rf::AnyValue(std::string("one")),
                                                                                rf::AnyValue(std::string("1.0.0"))})}});
  auto err = ResolveConfig(support::Context(), cfg, ts_, "/out", *fs_);
  ASSERT_TRUE(err);
  // The helper's own message has to survive the trip through the script, with the bad text quoted,
  // so that a user can see which version was wrong.
  EXPECT_NE(err.Message().find("compareVersions: invalid version \"one\": "), std::string::npos) << err.Message();
}

// Three cases in turn: no section for the target, a section whose script has no `resolveConfig`,
// and a target that does not exist. The last one fails although `goCfg` has no "cobol" section,
// because the executor is created before the section is looked up.
TEST_F(ResolveConfigTest, AbsentSectionOrFunctionSucceedsUntouched) {
  configuration::Config none;
  ASSERT_FALSE(ResolveConfig(support::Context(), none, ts_, "/out", *fs_));
  EXPECT_TRUE(none.Languages.empty());
  configuration::Config goCfg;
  goCfg.Languages["go"].Cfg["x"] = rf::AnyValue(std::int64_t{1});
  ASSERT_FALSE(ResolveConfig(support::Context(), goCfg, TargetFromTemplateName("go"), "/out", *fs_));
  EXPECT_EQ(goCfg.Languages["go"].Cfg.size(), 1u);
  auto err = ResolveConfig(support::Context(), goCfg, TargetFromTemplateName("cobol"), "/out", *fs_);
  ASSERT_TRUE(err);
  // `rfind` from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(err.Message().rfind("failed to create executor: ", 0), 0u) << err.Message();
}

// Goes through the `Catalogue` interface, so it also checks that the members forward to the free
// functions and do not call themselves.
TEST(Catalogue, IsTheProcessDefault) {
  fixture::Scope scope;
  auto cat = subsystem::DefaultCatalogue();
  EXPECT_EQ(cat->AllSupportedTemplateNames(), kPlainNames);
  auto t = cat->GetTargetFromTargetString("python");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Template, "pythonv2");
}

}  // namespace
}  // namespace generator::templates
