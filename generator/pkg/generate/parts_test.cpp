/*
 * Checks the steps around a generation run one at a time: the values handed to templates, the
 * rewriting of configuration and lock file, the layout of template errors, and the record of
 * generated files. The plain tests call one function on parsed YAML or text, while the
 * GenerateParts tests work on a real output directory. There the file tracker collects paths,
 * saving merges them into `.vantorel/gen.lock`, and a later run compares that record with its own
 * output to remove what is left over. Init or Run has to come before a generator's lock file or
 * tracker is used.
 */
#include <gtest/gtest.h>

#include "config/lockfile/lockfile.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/format_template_error.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "support/yaml/yaml.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
class GenerateParts : public GenerateTest {};
using configuration::AnyValue;
namespace lf = config::lockfile;
namespace fs = support::fs;

// Underscore, dash and dot separate words and are removed: `enable_json-api.v2` gives Enable,
// JSON, API, V2. Known short forms go to capitals (`Url` to `URL`, `utf8` to `UTF8`), but `sdk`
// becomes `Sdk`. That keeps `SdkVersion` apart from the fixed key `SDKVersion` in the next test.
TEST(TemplateGlobals, KeysBecomeUpperCamel) {
  const std::pair<const char*, const char*> cases[] = {
      {"packageName", "PackageName"},         {"baseServerUrl", "BaseServerURL"}, {"maxMethodParams", "MaxMethodParams"},
      {"sdkVersion", "SdkVersion"},           {"enable_json-api.v2", "EnableJSONAPIV2"}, {"HTTPServer", "HTTPServer"},
      {"utf8Mode", "UTF8Mode"},               {"useIDs", "UseIDs"},               {"x", "X"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ToUpperCamel(in), out) << in;
}

TEST(TemplateGlobals, FromTheConfigurationAndLockFile) {
  auto g = *New();
  // Takes the same path for each case: YAML to raw configuration, the `cli` view of it, then an
  // optional overlay on top. DecodeNode returns an error that is false on success, hence
  // EXPECT_FALSE.
  auto build = [&](const std::string& yaml, std::optional<configuration::Section> overlay) {
    config::Configuration raw;
    auto doc = support::yaml::Parse(yaml);
    EXPECT_FALSE(support::reflect::DecodeNode(**doc, raw));
    auto cfg = configuration::New(raw, "cli");
    if (overlay) cfg->AddOverlay(*overlay);
    auto lock = lf::New();
    lock->Management.RepoURL = "https://example.com/r";
    return g->getBaseTemplateConfigs(Target{"cli", "cli", "Beta"}, *cfg, *lock);
  };
  // Gives a missing key, an empty value and a value of another type their own texts, so that one
  // string comparison can tell them apart.
  auto text = [](const subsystem::TemplateGlobals& m, const char* k) -> std::string {
    auto it = m.find(k);
    if (it == m.end()) return "<absent>";
    if (it->second.Empty()) return "<nothing>";
    const std::string* s = it->second.As<std::string>();
    return s ? *s : "<not text>";
  };

  // The section's keys are copied in upper camel case, so `language: nope` first lands on
  // `Language` and is then overwritten by the fixed key. The overlay beats the section's
  // `packageName`, and ModuleName follows the result.
  auto withSection = build(
      "cli:\n  version: 2.0.0\n  packageName: pkg\n  language: nope\n  sdkVersion: x\ngeneration:\n  sdkClassName: Pets\n",
      configuration::Section{{"packageName", AnyValue(std::string("from-overlay"))}});
  EXPECT_EQ(text(withSection, "SDKVersion"), "2.0.0");
  EXPECT_EQ(text(withSection, "SdkVersion"), "x");
  EXPECT_EQ(text(withSection, "Language"), "cli");  // fixed keys come later
  EXPECT_EQ(text(withSection, "PackageName"), "from-overlay");
  EXPECT_EQ(text(withSection, "ModuleName"), "from-overlay");
  EXPECT_EQ(text(withSection, "SDKName"), "Pets");
  EXPECT_EQ(text(withSection, "RepoURL"), "https://example.com/r");
  EXPECT_EQ(text(withSection, "OptionalPropertyRendering"), "withExample");
  EXPECT_EQ(text(withSection, "SDKInitStyle"), "constructor");
  EXPECT_EQ(text(withSection, "ServerToShowInSnippets"), "<absent>");
  EXPECT_EQ(text(withSection, "Documentation"), "standard");

  // Without a `cli` section the overlay has nothing to apply to and is ignored. ModuleName is
  // still set, but to an empty value. OptionalPropertyRendering is empty because `usageSnippets`
  // is present without it; above, where that block is missing altogether, it is `withExample`.
  auto noSection = build("generation:\n  usageSnippets:\n    sdkInitStyle: builder\n  documentation: mintlify\n",
                         configuration::Section{{"packageName", AnyValue(std::string("ignored"))}});
  EXPECT_EQ(text(noSection, "SDKVersion"), "<absent>");
  EXPECT_EQ(text(noSection, "PackageName"), "<absent>");
  EXPECT_EQ(text(noSection, "ModuleName"), "<nothing>");
  EXPECT_EQ(text(noSection, "SDKInitStyle"), "builder");
  EXPECT_EQ(text(noSection, "OptionalPropertyRendering"), "");
  EXPECT_EQ(text(noSection, "Documentation"), "mintlify");

  // `cli` also searches the templates of `go`, while `go` itself has no further place to look.
  auto tc = g->getTemplateConfig(support::Context(), Target{"cli", "cli", "Beta"}, nullptr, nullptr);
  EXPECT_EQ(tc.TemplateDir, "templates/cli");
  EXPECT_EQ(tc.AdditionalSearchLocations, std::vector<std::string>{"templates/go"});
  EXPECT_EQ(g->getTemplateConfig(support::Context(), Target{"go", "go", "GA"}, nullptr, nullptr).AdditionalSearchLocations,
            std::vector<std::string>{});
}

// php and python need the `.git` ending and get it just once; ruby and typescript have it removed.
// The subdirectory is trimmed of blanks and slashes, so `pkg/ ` becomes `pkg`, and `.` or `./`
// counts as none. typescript ignores it. The URL `git` stays whole, since the ending looked for
// includes the dot.
TEST(ConfigRewrites, InstallationURLs) {
  struct Case {
    const char* target;
    const char* url;
    const char* sub;
    const char* want;
  };
  const Case cases[] = {
      {"php", "https://g/r", "x", "https://g/r.git"},
      {"php", "https://g/r.git", "", "https://g/r.git"},
      {"ruby", "https://g/r.git", "", "https://g/r"},
      {"ruby", "https://g/r", "sub/", "https://g/r -d sub"},
      {"python", "https://g/r", "pkg/ ", "https://g/r.git#subdirectory=pkg"},
      {"python", "https://g/r", "./", "https://g/r.git"},
      {"python", "https://g/r", ".", "https://g/r.git"},
      {"typescript", "https://g/r.git", "sub", "https://g/r"},
      {"go", "git", "", "git"},
  };
  for (const Case& c : cases) EXPECT_EQ(deriveInstallationURL(c.target, c.url, c.sub), c.want) << c.target << " " << c.url;
}

// Pairs the decoded YAML with a new lock file, because transformConfig writes its results into
// both.
config::Config Loaded(const std::string& yaml) {
  config::Config out;
  auto doc = support::yaml::Parse(yaml);
  EXPECT_FALSE(support::reflect::DecodeNode(**doc, out.Config));
  out.LockFile = lf::New();
  return out;
}

TEST(ConfigRewrites, RepositoryAndSectionRules) {
  std::string logged;
  auto log = logging::NewWriterLogger(logging::Level::Debug, [&](std::string_view l) { logged += l; }, {});
  support::Context ctx = logging::WithLogger(support::Context(), log);
  {
    // Both spellings of the key are given, and the empty `repoUrl` must not hide the filled
    // `repoURL`. RepoURL keeps its `.git`; only the installation URL derived for ruby loses it.
    auto g = *New();
    g->target = Target{"ruby", "ruby", "GA"};
    auto out = g->transformConfig(ctx, Loaded("generation:\n  repoUrl: ''\n  repoURL: https://g/r.git\nruby: {}\n"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->LockFile->Management.RepoURL, "https://g/r.git");
    EXPECT_EQ(out->LockFile->Management.InstallationURL, "https://g/r");
  }
  {
    // The installation URL passed as an option is a fallback: it gives way to the one derived from
    // `repoURL` and is used in the second call, which has none. A `repoSubDirectory` that is a
    // number counts as empty.
    auto g = *New({WithInstallationURL("given"), WithPublished(true)});
    g->target = Target{"python", "python", "GA"};
    auto out = g->transformConfig(ctx, Loaded("generation:\n  repoURL: https://g/r\n  repoSubDirectory: 3\n"));
    EXPECT_EQ(out->LockFile->Management.RepoSubDirectory, "");
    EXPECT_EQ(out->LockFile->Management.InstallationURL, "https://g/r.git");
    EXPECT_TRUE(out->LockFile->Management.Published);
    auto none = g->transformConfig(ctx, Loaded("generation: {}\n"));
    EXPECT_EQ(none->LockFile->Management.InstallationURL, "given");
  }
  {
    // Cleared so that the messages searched for below can only come from this block.
    logged.clear();
    auto g = *New();
    // The template name is typescriptv2, and `templateVersion` is rewritten from v1 to v2 to agree
    // with it. `zodVersion: none` overrides two explicit settings: the MCP server goes off and
    // preserveModelFieldNames goes on, each with a log message, in that order.
    g->target = Target{"typescript", "typescriptv2", "GA"};
    auto out = g->transformConfig(ctx, Loaded("typescript:\n  templateVersion: v1\n  zodVersion: none\n"
                                              "  enableMCPServer: true\n  preserveModelFieldNames: false\n"
                                              "  laxMode: lax\n"));
    const auto& cfg = out->Config.Languages.at("typescript").Cfg;
    EXPECT_EQ(*cfg.at("templateVersion").As<std::string>(), "v2");
    EXPECT_FALSE(*cfg.at("enableMCPServer").As<bool>());
    EXPECT_TRUE(*cfg.at("preserveModelFieldNames").As<bool>());
    EXPECT_EQ(*cfg.at("unionStrategy").As<std::string>(), "populated-fields");
    std::size_t mcp = logged.find("MCP server is disabled when zodVersion is \"none\"");
    std::size_t names = logged.find("preserveModelFieldNames forced to true when zodVersion is \"none\"");
    ASSERT_NE(mcp, std::string::npos) << logged;
    ASSERT_NE(names, std::string::npos) << logged;
    EXPECT_LT(mcp, names);
    // With another `zodVersion` the setting is left alone, and the quoted `'true'` stays text
    // instead of becoming a boolean.
    auto textTrue = g->transformConfig(ctx, Loaded("typescript:\n  zodVersion: v4\n  enableMCPServer: 'true'\n"));
    EXPECT_EQ(*textTrue->Config.Languages.at("typescript").Cfg.at("enableMCPServer").As<std::string>(), "true");
  }
  {
    // Old java keys are translated: `enhancedUnionMemberResolution: false` becomes the strategy
    // `left-to-right` and is removed, and `openUnions` sets forwardCompatibleUnionsByDefault. A
    // `unionStrategy` given outright wins over the translation.
    auto g = *New();
    g->target = Target{"java", "java", "GA"};
    auto out = g->transformConfig(ctx, Loaded("java:\n  enhancedUnionMemberResolution: false\n  openUnions: true\n"));
    const auto& cfg = out->Config.Languages.at("java").Cfg;
    EXPECT_EQ(*cfg.at("unionStrategy").As<std::string>(), "left-to-right");
    EXPECT_FALSE(cfg.contains("enhancedUnionMemberResolution"));
    EXPECT_TRUE(*cfg.at("forwardCompatibleUnionsByDefault").As<bool>());
    auto kept = g->transformConfig(ctx, Loaded("java:\n  enhancedUnionMemberResolution: true\n  unionStrategy: x\n"));
    EXPECT_EQ(*kept->Config.Languages.at("java").Cfg.at("unionStrategy").As<std::string>(), "x");
  }
  {
    // With both the deprecated key and its successor present, the deprecated one is left in place
    // and only logged.
    logged.clear();
    auto g = *New();
    g->target = Target{"mcp-typescript", "mcp-typescript", "Beta"};
    auto both = g->transformConfig(ctx, Loaded("mcp-typescript:\n  dxtManifestOverlay: a\n  mcpbManifestOverlay: b\n"));
    EXPECT_TRUE(both->Config.Languages.at("mcp-typescript").Cfg.contains("dxtManifestOverlay"));
    EXPECT_NE(logged.find("Deprecated configuration field"), std::string::npos);
  }
}

// Nested values turn into flat keys joined by underscores: list items by position (`tags_0`), map
// entries and record fields by their name in snake case. A value of false is left out, and an
// empty prefix adds no leading underscore.
TEST(ConfigRewrites, UsageFlattensIntoSnakeCaseKeys) {
  std::vector<AnyValue> tags{AnyValue(std::string("a")), AnyValue(std::string("b"))};
  auto flat = GetConfigUsageFromType(support::reflect::AnyRef::Of(tags), "tags");
  EXPECT_EQ(flat.size(), 2u);
  EXPECT_EQ(*flat.at("tags_0").As<std::string>(), "a");
  EXPECT_EQ(*flat.at("tags_1").As<std::string>(), "b");
  std::map<std::string, AnyValue> section{{"maxMethodParams", AnyValue(std::int64_t{4})}, {"off", AnyValue(false)}};
  auto lang = GetConfigUsageFromType(support::reflect::AnyRef::Of(section), "typescript");
  EXPECT_EQ(*lang.at("typescript_max_method_params").As<std::int64_t>(), 4);
  EXPECT_FALSE(lang.contains("typescript_off"));
  config::Generation gen;
  gen.SDKClassName = "Pets";
  auto fromRecord = GetConfigUsageFromType(support::reflect::AnyRef::Of(gen), "");
  EXPECT_EQ(*fromRecord.at("sdk_class_name").As<std::string>(), "Pets");
}

// Each nested template failure goes one level deeper, by two blanks. A line breaks before ` at
// toCamel (main.ts` because that is a stack frame, while `at <templateFile>` belongs to its
// message and stays on the line. Text without layers comes back unchanged.
TEST(TemplateErrors, LayersBecomeIndentedLines) {
  EXPECT_EQ(FormatTemplateErrorString(""), "");
  EXPECT_EQ(FormatTemplateErrorString("boom"), "boom");
  const std::string nested =
      "failed to execute template: template: README.md:12:5: executing \"README.md\" at <templateFile>: error calling "
      "templateFile: failed to execute template: template: index.ts:3:14: executing \"index.ts\" at <toCamel>: error "
      "calling toCamel: Error: bad input at toCamel (main.ts:10:3(12))";
  EXPECT_EQ(FormatTemplateErrorString(nested),
            "failed to execute template:\n"
            "  template: README.md:12:5\n"
            "    executing \"README.md\" at <templateFile>:\n"
            "    error calling templateFile:\n"
            "      failed to execute template:\n"
            "        template: index.ts:3:14\n"
            "          executing \"index.ts\" at <toCamel>\n"
            "          error calling toCamel:\n"
            "            Error: bad input\n"
            "            at toCamel (main.ts:10:3(12))");
  EXPECT_TRUE(hasNestedTemplateError("error calling x: Error: failed to execute template: y"));
  EXPECT_FALSE(hasNestedTemplateError("error calling x: plain"));
}

// The input has 20000 frames, but the report may hold at most 201 line breaks. The start has to
// survive the cut, and `rfind` with position 0 tests just that: whether the report begins with
// this text.
TEST(TemplateErrors, ARunawayStackIsCutOff) {
  std::string text = "Error: deep";
  for (int i = 0; i < 20000; ++i) text += " at f (main.ts:1:1)";
  std::string report = FormatTemplateErrorString(text);
  EXPECT_LE(std::count(report.begin(), report.end(), '\n'), 201);
  EXPECT_EQ(report.rfind("Error: deep\nat f (main.ts:1:1)\n", 0), 0u);
}

// The name before the colon selects the error type. For ValidationError the `Uncaught` prefix and
// the stack lines are stripped from the message; an error of another kind, such as TypeError, is
// wrapped whole in a general message.
TEST(TemplateErrors, ScriptErrorsBecomeGeneratorErrors) {
  auto v = parseScriptError(support::New("Uncaught ValidationError: field x is bad\n\tat check (standalone.ts:3:1)"));
  const auto* ve = support::As<errors::ValidationError>(v);
  ASSERT_NE(ve, nullptr) << v.Message();
  EXPECT_EQ(ve->Message, "field x is bad");
  EXPECT_EQ(ve->Severity, "error");
  auto other = parseScriptError(support::New("TypeError: x is undefined"));
  EXPECT_EQ(other.Message(), "failed to generate output -- TypeError: x is undefined");
}

TEST_F(GenerateParts, TrackedFilesKeepTheirRecordsAndComeSorted) {
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  // One old record for each outcome. `kept` is written again and keeps its ID and git object but
  // gets a new checksum. `deleted` and `moved` are not written this time, yet stay because they
  // record what became of the file. `dropped` has no such mark and goes.
  auto old = std::make_shared<lf::TrackedFiles>();
  old->Init();
  old->Set("src/kept.md", lf::TrackedFile{.ID = "id1", .LastWriteChecksum = "sha1:old", .PristineGitObject = "blob",
                                          .Deleted = false, .MovedTo = "", .AdditionalProperties = {}});
  old->Set("src/deleted.md", lf::TrackedFile{.ID = "id2", .LastWriteChecksum = "", .PristineGitObject = "",
                                             .Deleted = true, .MovedTo = "", .AdditionalProperties = {}});
  old->Set("src/moved.md", lf::TrackedFile{.ID = "id3", .LastWriteChecksum = "", .PristineGitObject = "",
                                           .Deleted = false, .MovedTo = "lib/moved.md", .AdditionalProperties = {}});
  old->Set("src/dropped.md", lf::TrackedFile{});
  g->lockFile->TrackedFiles = old;
  auto* tracker = g->GetSubsystem()->FileTracker.get();
  // Tracked out of order, so the sorted paths below cannot come from the order of these calls.
  tracker->TrackFile("src/z.md", "z");
  tracker->TrackFile("src/kept.md", "new");
  ASSERT_FALSE(g->saveTrackedFilesToLockFile(ctx_));
  std::vector<std::string> paths;
  g->lockFile->TrackedFiles->All()([&](const std::string& p, const lf::TrackedFile&) {
    paths.push_back(p);
    return true;
  });
  EXPECT_EQ(paths, (std::vector<std::string>{"src/deleted.md", "src/kept.md", "src/moved.md", "src/z.md"}));
  auto [kept, found] = g->lockFile->TrackedFiles->Get("src/kept.md");
  ASSERT_TRUE(found);
  EXPECT_EQ(kept.ID, "id1");
  EXPECT_EQ(kept.PristineGitObject, "blob");
  EXPECT_NE(kept.LastWriteChecksum, "sha1:old");
  EXPECT_TRUE(Exists(".vantorel/gen.lock"));
}

// Two runs on one output directory that both read gen.lock before either saves: the second
// save keeps what the first wrote, and each run goes on with the file as written.
TEST_F(GenerateParts, RunsSavingAtOnceKeepEachOthersEntries) {
  auto first = Make();
  auto second = Make();
  // Both runs must finish Init before either saves; otherwise the second would read the first's
  // entries and there would be no overlap to test.
  ASSERT_FALSE(first->Init(ctx_, "toy", out_));
  ASSERT_FALSE(second->Init(ctx_, "toy", out_));
  first->GetSubsystem()->FileTracker->TrackFile("a.md", "a");
  first->lockFile->Features["first"] = {{"core", "1.0.0"}};
  second->GetSubsystem()->FileTracker->TrackFile("b.md", "b");
  second->lockFile->Features["second"] = {{"core", "2.0.0"}};
  ASSERT_FALSE(first->saveTrackedFilesToLockFile(ctx_));
  ASSERT_FALSE(second->saveTrackedFilesToLockFile(ctx_));
  auto onDisk = lf::Load(Read(".vantorel/gen.lock"));
  ASSERT_TRUE(onDisk.has_value());
  EXPECT_TRUE((*onDisk)->TrackedFiles->Has("a.md"));
  EXPECT_TRUE((*onDisk)->TrackedFiles->Has("b.md"));
  EXPECT_EQ((*onDisk)->Features.count("first"), 1u);
  EXPECT_EQ((*onDisk)->Features.count("second"), 1u);
  // The second run's lock file in memory also holds the first run's entry, so a later save by it
  // does not drop `a.md`.
  EXPECT_TRUE(second->lockFile->TrackedFiles->Has("a.md"));
}

TEST_F(GenerateParts, OrphansFromEveryRecord) {
  // Files an earlier run left: in trackedFiles (one moved by the user), in the old
  // generatedFiles list, and in the temporary lock file of a run that died.
  for (const char* f : {"a.md", "lib/moved.md", "legacy.md", "crashed.md", "ignored.md", "src/hooks/h.md"}) {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(out_ + "/" + f)));
    ASSERT_FALSE(fs::OS().WriteFile(out_ + "/" + f, "x"));
  }
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.genignore", "ignored.md\n"));
  auto lock = lf::New();
  lock->ID = "crash-id";
  lock->TrackedFiles->Set("a.md", lf::TrackedFile{});
  // Recorded under the path this run generates again, but the user moved the file to
  // `lib/moved.md`. The copy there must be neither removed nor taken for an orphan.
  lock->TrackedFiles->Set("src/pets/listPets.md",
                          lf::TrackedFile{.ID = "", .LastWriteChecksum = "", .PristineGitObject = "", .Deleted = false,
                                          .MovedTo = "lib/moved.md", .AdditionalProperties = {}});
  lock->TrackedFiles->Set("ignored.md", lf::TrackedFile{});
  lock->TrackedFiles->Set("src/hooks/h.md", lf::TrackedFile{});
  // Recorded but not on disk. Its removal must not fail the run, and the recorder still lists it
  // as deleted.
  lock->TrackedFiles->Set("gone.md", lf::TrackedFile{});
  // The 7 shows that an entry that is not a file name does not fail the run. `Content.at(0)` takes
  // the list itself out of the document node.
  auto list = support::yaml::Parse("[legacy.md, 7]");
  lock->AdditionalProperties["generatedFiles"] = (*list)->Content.at(0);
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
  ASSERT_FALSE(config::UpdateLockFile(out_, [&](lf::LockFile& current) {
    current = *lock;
    return support::Error();
  }));
  // The temporary file's name carries the lock file's ID, `crash-id`, so the two have to agree for
  // the run to find it.
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/generated-files-crash-id.lock", "crashed.md\n"));

  auto g = Make();
  Errors errs = Run(*g, testutil::Doc({"get /pets listPets pets"}));
  ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
  // `a.md`, `legacy.md` and `crashed.md` come from three different records, and the run writes
  // none of them again, so all three go. `ignored.md` is kept by `.genignore`, and
  // `src/hooks/h.md` stays although it is tracked.
  EXPECT_FALSE(Exists("a.md"));
  EXPECT_FALSE(Exists("legacy.md"));
  EXPECT_FALSE(Exists("crashed.md"));
  EXPECT_TRUE(Exists("lib/moved.md"));  // the moved copy of a file this run wrote again
  EXPECT_TRUE(Exists("ignored.md"));
  EXPECT_TRUE(Exists("src/hooks/h.md"));
  auto files = recorder_.Files(out_);
  EXPECT_NE(std::find(files.begin(), files.end(), "deleted gone.md"), files.end());
  EXPECT_NE(LogText().find("Skipping removal of ignored or untracked file: ignored.md"), std::string::npos) << LogText();
}

TEST_F(GenerateParts, ADryRunRemovesAndWritesNothing) {
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/old.md", "x"));
  auto lock = lf::New();
  lock->TrackedFiles->Set("old.md", lf::TrackedFile{});
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
  ASSERT_FALSE(config::UpdateLockFile(out_, [&](lf::LockFile& current) {
    current = *lock;
    return support::Error();
  }));
  // Read after the lock file is set up and before the run, so the comparison at the end covers the
  // run alone. `old.md` is tracked but not generated, the kind of file that a normal run removes.
  std::string before = Read(".vantorel/gen.lock");
  auto g = Make({WithDontWrite()});
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs);
  EXPECT_TRUE(Exists("old.md"));
  EXPECT_FALSE(Exists("README.md"));
  EXPECT_EQ(Read(".vantorel/gen.lock"), before);
}

TEST_F(GenerateParts, ManualVersioningLeavesTheChecksumsEmpty) {
  // The configuration has to be on disk before the run, which reads it from the output directory.
  // Under the manual strategy the version stays at the configured 3.0.0, and both checksums are
  // left empty in the saved lock file.
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml",
                                  "configVersion: 2.0.0\ngeneration:\n  versioningStrategy: manual\ntoy:\n  version: 3.0.0\n"));
  auto g = Make();
  ASSERT_TRUE(Run(*g, testutil::Doc(testutil::kThreeOps)).empty());
  auto lock = lf::Load(Read(".vantorel/gen.lock"));
  ASSERT_TRUE(lock);
  EXPECT_EQ((*lock)->Management.ConfigChecksum, "");
  EXPECT_EQ((*lock)->Management.DocChecksum, "");
  EXPECT_EQ((*lock)->Management.ReleaseVersion, "3.0.0");
  EXPECT_TRUE(g->skipVersioning);
}

}  // namespace
}  // namespace generator::generate
