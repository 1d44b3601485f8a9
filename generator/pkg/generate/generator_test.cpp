/*
 * Exercises the generator from option handling to validation, checking what each stage leaves
 * behind in the generator, on disk, in the log and in recorded progress updates. The first tests
 * need only `New` or plain functions, and target resolution runs against a small template tree
 * that its fixture builds and installs. The remaining tests use the shared `GenerateTest` fixture
 * and its toy target: `Make` builds a generator, then `Init`, `Run` or `ValidateWithOpts` drives
 * it. Tests that inspect the subsystem directly call `Init` first, because the configuration, file
 * tracker and sanitizer are read from there. Environment variables and the template tree are state
 * outside the generator, so tests that depend on them set them explicitly.
 */
#include <gtest/gtest.h>

#include "generator/internal/document/document.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "support/testing/env.h"

namespace generator::generate {
namespace {

using support::testing::ScopedEnv;
using testutil::GenerateTest;
namespace fs = support::fs;

TEST(GeneratorOptions, DefaultsAndOrder) {
  // A null value leaves the variable unset, so the default of `forceGeneration` checked below does
  // not depend on the shell that runs the tests.
  ScopedEnv force("VANTOREL_FORCE_GENERATION", nullptr);
  auto plain = New();
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)->genVersion, "internal");
  EXPECT_EQ((*plain)->cliVersion, "internal");
  EXPECT_TRUE((*plain)->log);
  EXPECT_FALSE((*plain)->generateUsageSnippetArgs);
  EXPECT_FALSE((*plain)->forceGeneration);

  // The example values are lost when a later option replaces the arguments.
  auto lost = *New({WithUsageSnippetExampleParams({{"id", "7"}}), WithUsageSnippetArgsByNamespace("pets")});
  EXPECT_TRUE(lost->generateUsageSnippetArgs->ExampleValues.Params.empty());
  EXPECT_EQ(lost->generateUsageSnippetArgs->Namespace, "pets");
  // Same two options in the other order: the example option fills in the arguments already present
  // instead of starting afresh, so the namespace option has to come first for both to take effect.
  auto kept = *New({WithUsageSnippetArgsByNamespace("pets"), WithUsageSnippetExampleParams({{"id", "7"}})});
  EXPECT_EQ(kept->generateUsageSnippetArgs->ExampleValues.Params.at("id"), "7");
  EXPECT_TRUE(kept->generateUsageSnippetArgs->Standalone);

  auto given = logging::NewWriterLogger(logging::Level::Error, {}, {});
  // `WithVerboseOutput` installs a logger of its own even when given false, so it displaces a
  // logger passed before it. A caller's logger survives only if `WithLogger` comes after it, as in
  // `keptLogger`.
  auto replaced = *New({WithLogger(given), WithVerboseOutput(false)});
  EXPECT_NE(replaced->log, given);
  EXPECT_FALSE(replaced->verboseOutput);
  auto keptLogger = *New({WithVerboseOutput(true), WithLogger(given)});
  EXPECT_EQ(keptLogger->log, given);

  // The list is split at the comma without trimming: "a, b" gives "a" and " b", and the second ID
  // keeps its leading space.
  auto ids = *New({WithUsageSnippetArgsByOperationID("a, b")});
  EXPECT_EQ(ids->generateUsageSnippetArgs->OperationIDs, (std::vector<std::string>{"a", " b"}));
  // Used alone, the request body option creates the arguments itself but leaves `Standalone`
  // false, unlike the namespace and example combination above.
  auto body = *New({WithUsageSnippetExampleRequestBody("{}")});
  EXPECT_FALSE(body->generateUsageSnippetArgs->Standalone);
  EXPECT_EQ(body->generateUsageSnippetArgs->ExampleValues.RequestBodyJSON, "{}");
}

// Only the exact lower-case text "true" switches forcing on; other spellings, the empty string and
// an unset variable all leave it off.
TEST(GeneratorOptions, ForceGenerationFromTheEnvironmentIsExact) {
  for (const auto& [value, want] : std::vector<std::pair<const char*, bool>>{
           {"true", true}, {"TRUE", false}, {"1", false}, {"", false}, {nullptr, false}}) {
    // Must be in place before `New` runs, since the option's default is taken from the environment
    // during construction.
    ScopedEnv force("VANTOREL_FORCE_GENERATION", value);
    EXPECT_EQ((*New())->forceGeneration, want) << (value ? value : "<unset>");
  }
}

TEST(GeneratorTargets, NewTargetFromTemplate) {
  struct Case {
    const char* name;
    Target want;
  };
  // A suffix counts as a template version only when it is "v" followed by digits: "pythonv10"
  // gives target "python", while "toyv" has no digits and "goveg" has letters there, so both keep
  // their whole name as the target. The template field keeps the full name in every row, and the
  // last field is the maturity.
  const Case cases[] = {
      {"typescriptv2", {"typescript", "typescriptv2", "GA"}},
      {"java", {"java", "java", "GA"}},
      {"pythonv10", {"python", "pythonv10", "GA"}},
      {"toyv", {"toyv", "toyv", "Alpha"}},
      {"goveg", {"goveg", "goveg", "Alpha"}},
      {"cli", {"cli", "cli", "Beta"}},
  };
  for (const Case& c : cases) EXPECT_EQ(NewTargetFromTemplate(c.name), c.want) << c.name;
  // Pins the checksum as lower-case hex text, so a change of digest or of letter case fails here.
  EXPECT_EQ(getSchemaChecksum("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// Targets resolved against a small template tree of their own.
class GeneratorTargets_ : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test processes running at the same time out of each other's folders.
    // `SetUp` still removes the tree first, because an ID can come round again and leave old files
    // in place.
    root_ = ::testing::TempDir() + "targets_tree_" + std::to_string(::getpid());
    out_ = root_ + "/out";
    auto& os = fs::OS();
    (void)os.RemoveAll(root_);
    for (const char* dir : {"/templates/typescript", "/templates/typescriptv2", "/templates/go", "/templates/common/common",
                            "/out/.vantorel"}) {
      ASSERT_FALSE(os.MkdirAll(root_ + dir));
    }
    // Both typescript templates declare v2 as the default `templateVersion`, which is what
    // resolution falls back on when gen.yaml names none. The go template below declares no fields,
    // so it offers no such default.
    const char* fields = "function getConfigFields(c: any, n: boolean) { return {templateVersion: {name: 'templateVersion', "
                         "defaultValue: 'v2'}}; }\n";
    ASSERT_FALSE(os.WriteFile(root_ + "/templates/typescript/config.ts", fields));
    ASSERT_FALSE(os.WriteFile(root_ + "/templates/typescriptv2/config.ts", fields));
    ASSERT_FALSE(os.WriteFile(root_ + "/templates/go/config.ts", "function getConfigFields() { return {}; }\n"));
    ASSERT_FALSE(os.WriteFile(root_ + "/templates/common/common/config.ts", "function getCommonConfigFields() { return {}; }\n"));
    // The tree and the transpile cache live outside this fixture. Clearing the cache along with
    // the swap keeps scripts transpiled from another tree from being used for this one.
    types::SetTemplateTree(types::DiskTemplateTree(root_));
    executor::ClearTranspileCache();
  }
  void TearDown() override {
    // The tree is uninstalled before its folder is deleted, so the generator is never left
    // pointing at a removed directory.
    types::SetTemplateTree(nullptr);
    executor::ClearTranspileCache();
    (void)fs::OS().RemoveAll(root_);
  }
  // Relies on the .vantorel folder made in `SetUp`. A failed assertion here is recorded but
  // returns from this helper only, so the calling test continues.
  void GenYaml(const std::string& text) { ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml", text)); }
  std::string root_, out_;
};

TEST_F(GeneratorTargets_, ResolutionUpgradesSunsetVersions) {
  // Debug mode takes template names as they are, which would bypass the version resolution tested
  // first, so the variable is cleared.
  ScopedEnv debug("VANTOREL_DEBUG", nullptr);
  auto warnings = std::make_shared<logging::WarningLogger>(false, nullptr, false);
  // Warnings reach the test through the context, not through the generator's own logger, so each
  // `GetTarget` call must be given this context for them to be collected.
  support::Context ctx = logging::WithWarningLogger(support::Context(), warnings);
  auto g = *New({WithLogger(logging::NewWriterLogger(logging::Level::Error, {}, {}))});

  GenYaml("configVersion: 2.0.0\ntypescript:\n  templateVersion: v1\ngo:\n  templateVersion: v1\n");
  auto ts = g->GetTarget(ctx, "typescript", out_);
  ASSERT_TRUE(ts) << ts.error().Message();
  // The configured v1 is sunset, so the request for "typescript" resolves to the v2 template and
  // leaves exactly one warning.
  EXPECT_EQ(ts->Template, "typescriptv2");
  ASSERT_EQ(warnings->GetWarnings().size(), 1u);
  EXPECT_NE(warnings->GetWarnings()[0].Message().find(
                "target 'typescript' with templateVersion 'v1' is sunset. Target will attempt to be upgraded to 'v2'"),
            std::string::npos);
  auto go = g->GetTarget(ctx, "go", out_);
  ASSERT_TRUE(go);
  // The same v1 setting is not upgraded for go: version v1 corresponds to the bare template name
  // without a suffix.
  EXPECT_EQ(go->Template, "go");
  EXPECT_EQ(go->Target, "go");

  // Without a templateVersion the catalogue's default applies.
  GenYaml("configVersion: 2.0.0\ntypescript:\n  version: 1.0.0\n");
  auto fresh = g->GetTarget(ctx, "typescript", out_);
  ASSERT_TRUE(fresh) << fresh.error().Message();
  EXPECT_EQ(fresh->Template, "typescriptv2");
  EXPECT_EQ(fresh->Target, "typescript");

  // Embedded mode and debug mode take the template name as it is.
  auto embedded = g->GetTarget(document::WithEmbedded(ctx), "typescriptv3", out_);
  // `SetUp` created no typescriptv3 or gov4 folder, so these two results come from splitting the
  // name, not from finding a template.
  EXPECT_EQ(embedded->Target, "typescript");
  EXPECT_EQ(embedded->Template, "typescriptv3");
  ScopedEnv on("VANTOREL_DEBUG", "true");
  auto debugged = g->GetTarget(ctx, "gov4", out_);
  EXPECT_EQ(debugged->Template, "gov4");
  EXPECT_EQ(debugged->Target, "go");
}

TEST_F(GenerateTest, SetupInEmbeddedModeWithoutAnOutputFolder) {
  auto g = Make();
  support::Error err = g->Init(document::WithEmbedded(ctx_), "toy", "");
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(g->target.Maturity, "Alpha");
  // With no output folder to read from, `Init` still supplies a lock file with a non-empty ID and
  // a language section for toy at version 0.0.1.
  ASSERT_TRUE(g->lockFile);
  EXPECT_FALSE(g->lockFile->ID.empty());
  EXPECT_EQ(g->GetSubsystem()->Config->Languages.at("toy").Version, "0.0.1");
  // An unknown target passes the check in embedded mode and fails on its missing scripts.
  auto other = Make();
  support::Error unknown = other->Init(document::WithEmbedded(ctx_), "ghostv2", "");
  ASSERT_TRUE(unknown);
  // Checks which failure occurred, not just that one did: a rejection by the language check would
  // also make `unknown` true.
  EXPECT_EQ(unknown.Message().find("language not supported"), std::string::npos) << unknown.Message();
}

TEST_F(GenerateTest, SetupRunsTheTargetScripts) {
  auto g = Make({WithDebuggingEnabled()});
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  const auto& cfg = *g->GetSubsystem()->Config;
  // resolveConfig changed the section in place; the overlay is attached; the tool chain came
  // from getGeneratorConfig.
  EXPECT_EQ(*cfg.Languages.at("toy").Cfg.at("resolvedFlavour").As<std::string>(), "fresh");
  ASSERT_TRUE(cfg.Overlay());
  EXPECT_TRUE(*cfg.GetLanguageConfigValue("overlaid")->As<bool>());
  ASSERT_TRUE(g->targetConfig);
  ASSERT_TRUE(g->targetConfig->Compile && g->targetConfig->Compile->Runner);
  EXPECT_EQ(g->targetConfig->Compile->Runner->Commands.at(0).Command, "toy-compile");
  // The value equals the folder given to `Init`, which shows that the output path reaches the
  // script that describes the tool chain.
  EXPECT_EQ(g->targetConfig->Compile->Runner->Commands.at(0).EnvironmentVariables.at("TOY_OUT"), out_);
  // The steps in the target configuration are optional; toy supplies linting but no testing, and
  // the missing one stays empty.
  EXPECT_TRUE(g->targetConfig->Lint);
  EXPECT_FALSE(g->targetConfig->Testing);
  // The imports default decoded into its record.
  const auto* imports = cfg.Languages.at("toy").Cfg.at("imports").As<configuration::ImportConfig>();
  // `As` returns a pointer, so this check must come before the dereference below; the value has to
  // hold an `ImportConfig` for the shared path to be readable.
  ASSERT_NE(imports, nullptr);
  EXPECT_EQ(*imports->GetSharedPath(), "models");
  EXPECT_EQ(g->comments.Tags, (std::vector<std::string>{"toy", "sdk"}));
  EXPECT_NE(LogText().find("toy target detected as newSDK: true"), std::string::npos) << LogText();
}

TEST_F(GenerateTest, ASecondSetupKeepsTheTracker) {
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  // The raw pointer is kept only to compare identity: a second `Init` with the same target and
  // folder must reuse the tracker object, not build an equal one.
  auto* tracker = g->GetSubsystem()->FileTracker.get();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  EXPECT_EQ(g->GetSubsystem()->FileTracker.get(), tracker);
  // Another output folder asks for other tracker options.
  std::string other = out_ + "/nested";
  ASSERT_FALSE(fs::OS().MkdirAll(other));
  // A changed folder is reported as an error instead of quietly replacing the tracker.
  EXPECT_EQ(g->Init(ctx_, "toy", other).Message(), "file tracker options mismatch");
}

TEST_F(GenerateTest, OldConfigurationsAreUpgradedThroughTheTargetScript) {
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
  // The old layout has no `configVersion`, which is what makes `Init` run the upgrade steps before
  // using the section.
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml", "management:\n  docVersion: 1.0.0\ntoy:\n  packageName: old\n"));
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  const auto& section = g->GetSubsystem()->Config->Languages.at("toy").Cfg;
  // Passed once per upgrade step: from nothing to 1.0.0, then to 2.0.0.
  EXPECT_EQ(*section.at("upgradedFrom").As<std::string>(), "1.0.0->2.0.0");
  EXPECT_EQ(*section.at("packageName").As<std::string>(), "old");
  // The upgrade is also written back to disk during `Init`, not just applied in memory.
  EXPECT_NE(Read(".vantorel/gen.yaml").find("configVersion: 2.0.0"), std::string::npos) << Read(".vantorel/gen.yaml");
}

TEST_F(GenerateTest, ValidationRejectsABadSection) {
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
  // The file is already at version 2.0.0, so the failure comes from validation and not from an
  // upgrade step.
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml", "configVersion: 2.0.0\ntoy:\n  packageName: forbidden\n"));
  auto g = Make();
  support::Error err = g->Init(ctx_, "toy", out_);
  ASSERT_TRUE(err);
  // The typed error is looked up inside the returned one; its message names the target, while
  // `Cause` carries the specific reason.
  const auto* v = support::As<generator::errors::ValidationError>(err);
  ASSERT_NE(v, nullptr) << err.Message();
  EXPECT_EQ(v->Message, "gen.yaml validation error for toy");
  EXPECT_EQ(v->Cause.Message(), "packageName may not be forbidden");
}

TEST_F(GenerateTest, ProgressUpdatesFollowTheirSettings) {
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  // Drops whatever `Init` reported, so the counts below cover only the direct calls that follow.
  recorder_.Clear();
  // Without file-status updates only the main README is announced, with its content.
  g->progress.UpdateFileStatus = false;
  std::string content = "new";
  g->sendFileProgressUpdate(out_ + "/README.md", &content);
  // Only the README at the root of the output folder is the main one; this one in a subfolder is
  // held back, leaving a single update.
  g->sendFileProgressUpdate(out_ + "/src/README.md", &content);
  auto updates = recorder_.Updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_TRUE(updates[0].File->IsMainReadme);
  // No README exists on disk at this point, so the new content counts as created.
  EXPECT_EQ(updates[0].File->Status, "created");
  EXPECT_EQ(*updates[0].File->Content, "new");
  // A folder where the file should be is not "created": it reads as a change.
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/dir.md"));
  EXPECT_EQ(g->getFileStatus(out_ + "/dir.md", &content), "modified");
  // Null content means the file is being removed, and the status is "deleted" even though no
  // gone.md was ever there.
  EXPECT_EQ(g->getFileStatus(out_ + "/gone.md", nullptr), "deleted");
  // Custom-code steps outside the table carry an empty text; a push failure is two warnings.
  recorder_.Clear();
  MergeProgress pushFailed{"", support::New("remote said no")};
  g->sendPatchesProgressUpdate("mergeUnknown", &pushFailed);
  updates = recorder_.Updates();
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].Step->Message, "");
  EXPECT_TRUE(updates[1].Merge);
  EXPECT_NE(LogText().find("Failed to push generation snapshot to remote: remote said no"), std::string::npos);
  // The callback returns an empty error, so the true result comes from the unknown step name and
  // not from the work itself.
  EXPECT_TRUE(g->withStep(ctx_, "noSuchStep", [](const support::Context&) { return support::Error(); }));
}

TEST_F(GenerateTest, ExclusionsDecideHeadersAndUntrackedFiles) {
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  // Must follow `Init`, because the patterns are registered on the tracker that `Init` created.
  ASSERT_FALSE(g->setupExclusions(ctx_));
  auto* tracker = g->GetSubsystem()->FileTracker.get();
  EXPECT_TRUE(tracker->AddHeaderToFile("src/a.md"));
  // README.md shares its extension with src/a.md yet gets no header, so the order in which the
  // patterns are registered matters.
  EXPECT_FALSE(tracker->AddHeaderToFile("README.md"));  // the exempt pattern comes last
  EXPECT_FALSE(tracker->AddHeaderToFile("src/a.ts"));
  EXPECT_TRUE(tracker->IsUntrackedPatternFile("src/hooks/registration.md"));

  // A target without exclusions.ts registers nothing and reports nothing.
  auto mock = Make();
  ASSERT_FALSE(mock->Init(document::WithEmbedded(ctx_), "mockserver", ""));
  EXPECT_FALSE(mock->setupExclusions(ctx_));
  EXPECT_TRUE(mock->GetSubsystem()->FileTracker->AddHeaderPatterns.empty());
}

TEST_F(GenerateTest, HookedFilesSurviveOrphanRemoval) {
  {
    auto g = Make();
    // The last word of the operation entry decides the folder, so this one renders to
    // src/hooks/listPets.md. The enclosing block destroys the first generator, leaving the second
    // only what was saved on disk.
    ASSERT_TRUE(Run(*g, testutil::Doc({"get /pets listPets hooks"})).empty());
  }
  // src/hooks/listPets.md matched an untracked pattern: written, not tracked.
  ASSERT_TRUE(Exists("src/hooks/listPets.md"));
  EXPECT_EQ(Read(".vantorel/gen.lock").find("src/hooks/listPets.md"), std::string::npos);
  auto g = Make();
  // This document no longer produces the hooks file, which would make a tracked file an orphan. It
  // stays because the lock file never listed it.
  ASSERT_TRUE(Run(*g, testutil::Doc({"get /pets listPets pets"})).empty());
  EXPECT_TRUE(Exists("src/hooks/listPets.md"));
}

TEST_F(GenerateTest, TheSanitizerAsksTheTargetsScripts) {
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  auto sanitizer = g->GetSubsystem()->Sanitizer;
  ASSERT_TRUE(sanitizer);
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element without a lock and the
  // vector never reallocates under them.
  std::vector<std::string> answers(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto out = sanitizer->SanitizeFileName("pet store/v1");
      // A failure is stored as its message, so it shows up as a readable mismatch in the main
      // thread once all threads are joined.
      answers[i] = out ? *out : out.error().Message();
    });
  }
  for (auto& t : threads) t.join();
  // Both the space and the slash become underscores: "pet store/v1" gives "pet_store_v1" on every
  // thread.
  for (const auto& a : answers) EXPECT_EQ(a, "pet_store_v1");
  configuration::Section def{{"Values", configuration::AnyValue(std::vector<configuration::AnyValue>{
                                            configuration::AnyValue(std::string("in stock")),
                                            configuration::AnyValue(std::string("sold-out"))})}};
  auto names = sanitizer->GetEnumNames(support::reflect::AnyRef::Of(def));
  ASSERT_TRUE(names) << names.error().Message();
  // Words are split at the space and at the hyphen, then joined with capitals: "in stock" gives
  // "InStock" and "sold-out" gives "SoldOut".
  EXPECT_EQ(*names, (std::vector<std::string>{"InStock", "SoldOut"}));
  configuration::Section bad{{"Values", configuration::AnyValue(std::vector<configuration::AnyValue>{
                                            configuration::AnyValue(std::int64_t{3})})}};
  // The fixture's getEnumNames turns every value into a text.
  auto numbers = sanitizer->GetEnumNames(support::reflect::AnyRef::Of(bad));
  ASSERT_TRUE(numbers);
  EXPECT_EQ(*numbers, std::vector<std::string>{"3"});
}

TEST_F(GenerateTest, ValidateReturnsFindingsInsteadOfErrors) {
  auto g = Make();
  // The document has no `info.version`, which OpenAPI requires. The call itself still succeeds,
  // and the problems are read from the returned result.
  auto res = g->ValidateWithOpts(ctx_, ValidateOpts{.Schema = "openapi: 3.1.0\ninfo:\n  title: T\npaths:\n  /a:\n    get:\n"
                                                              "      operationId: a\n",
                                                    .SchemaPath = "doc.yaml",
                                                    .IsRemote = false,
                                                    .WorkingDir = out_,
                                                    .Target = "toy"});
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_TRUE((*res)->HasFatalErrors());
  EXPECT_FALSE((*res)->GetValidationErrors().empty());
  EXPECT_TRUE(g->validationOnly);
  EXPECT_EQ(engine_->renders.load(), 0);

  auto clean = Make();
  auto ok = clean->ValidateWithOpts(ctx_, ValidateOpts{.Schema = testutil::Doc(testutil::kThreeOps),
                                                       .SchemaPath = "doc.yaml", .IsRemote = false,
                                                       .WorkingDir = "", .Target = "toy"});
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_FALSE((*ok)->HasFatalErrors());
  // The AST was built for its findings, nothing rendered or written.
  EXPECT_TRUE(clean->ast);
  // The engine belongs to the fixture and is shared by both generators, so a count of zero here
  // covers both calls.
  EXPECT_EQ(engine_->renders.load(), 0);
  EXPECT_FALSE(Exists("README.md"));
}

// A validator whose rulesets lack the generation rules.
class NoGenerationRules final : public ValidatorFactory {
 public:
  class V final : public GenerationValidator {
   public:
    ValidationResultPtr ValidateDocument(const support::Context&, const document::DocumentInfo&,
                                         const std::vector<support::Error>&, const types::Target&) override {
      return std::make_shared<ValidationResult>();
    }
    std::map<std::string, std::vector<std::string>> GetRulesets() const override { return {}; }
    // Answers no for whichever rules are asked about, and `ValidateDocument` reports no findings,
    // so a refusal to generate can stem only from the ruleset check and not from the document.
    bool AreRulesUsed(const std::vector<std::string>&) const override { return false; }
  };
  support::Result<std::shared_ptr<GenerationValidator>> NewValidator(const subsystem::Subsystem&, std::string_view,
                                                                     const ValidatorOptions&) override {
    // The conversion to the interface pointer is spelled out so that the result receives exactly
    // the type it is declared to hold.
    return std::shared_ptr<GenerationValidator>(std::make_shared<V>());
  }
};

TEST_F(GenerateTest, TheGenerationRulesetIsRequiredToGenerate) {
  // Starts from the fixture's usual services and swaps only the validator, so the rest of the
  // pipeline behaves as in the other tests.
  auto services = fixture::NewServices(engine_);
  services.Validator = std::make_shared<NoGenerationRules>();
  auto g = Make({WithServices(services), WithValidationRuleset("mine")});
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].Message(), "generation must validate against the generation ruleset");

  // The same services and ruleset are accepted when only validating: the missing generation rules
  // no longer cause an error, but the AST step is skipped.
  auto v = Make({WithServices(services), WithValidationRuleset("mine")});
  auto res = v->ValidateWithOpts(ctx_, ValidateOpts{.Schema = testutil::Doc(testutil::kThreeOps), .SchemaPath = "d",
                                                    .IsRemote = false, .WorkingDir = "", .Target = "toy"});
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_FALSE(v->ast);  // not built: the switch that would build it is off
}

}  // namespace
}  // namespace generator::generate
