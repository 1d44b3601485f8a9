/*
 * Checks what Declare builds against expectations written out by hand, both as plain data and by
 * running commands through the support::cli framework. Declared supplies one fixed Startup, so
 * texts that embed start-up lists have known wording. The data tests read flag lists, switches and
 * help texts directly or compare them with kFlagTable, while Decode mounts a single command under
 * a fresh root, executes it and hands back the record its handler received. The services in
 * cli::model are process-wide state, so the runs that reach a handler or the required-flag check
 * hold a WithoutServices for their duration. A change to a flag, its default or its marks normally
 * needs a matching change to the table here.
 */
#include "cli/internal/model/commands/declarations.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/cli/command.h"

namespace model = cli::model;
namespace cmds = cli::model::commands;
namespace fw = support::cli;

namespace {

// Runs a test without the CLI's services (no run wrapper, so no login, pinning or events),
// whatever other tests of this executable installed before it.
class WithoutServices {
 public:
  // The current services are copied into saved_ before the empty set replaces them. The member
  // initializer runs ahead of the constructor body, and reversing the two would save the empty set
  // and lose what was installed.
  WithoutServices() : saved_(model::GetServices()) { model::SetServices({}); }
  // Restoring in the destructor also covers early returns, such as the one in Decode when Init
  // fails, so tests that run later in the same process find the services they had.
  ~WithoutServices() { model::SetServices(saved_); }
  // A copy would write saved_ back a second time when it is destroyed, possibly after someone else
  // has installed other services, so one object owns one restore.
  WithoutServices(const WithoutServices&) = delete;
  WithoutServices& operator=(const WithoutServices&) = delete;

 private:
  model::Services saved_;
};

// With an empty RenderMarkdown the long texts stay raw Markdown, which is why tests can look for
// prefixes such as "# Run". The three name lists differ on purpose in content: a text that reads
// "go, typescript" can only have come from UsageSnippetLanguages, and one with "python" only from
// SupportedTargets.
cmds::Declarations Declared() {
  return cmds::Declare({.RenderMarkdown = {},
                        .SupportedTargets = {"go", "python", "typescript"},
                        .TemplateNames = {"mcp-typescript", "go", "typescript"},
                        .UsageSnippetLanguages = {"go", "typescript"}});
}

// Runs `declaration` under a root that has the persistent logLevel flag and returns the
// record its plain handler received.
template <class F>
F Decode(model::ExecutableCommand<F> declaration, std::vector<std::string> args, std::string* notices = nullptr) {
  // Declared first so that it is destroyed last: both Init and Execute below happen while the
  // services are empty.
  const WithoutServices offline;
  // The command hangs directly under this root without its groups, so `configure tests` is run
  // here simply as `tests`.
  fw::Command root("vantorel");
  root.PersistentFlags().String("logLevel", "", "info", "the log level");
  std::ostringstream out, err;
  root.SetOut(out);
  root.SetErr(err);
  root.SilenceErrors = true;
  root.SilenceUsage = true;
  // Value-initialised, so a failed Init or a handler that never ran gives the caller an empty
  // record together with a recorded test failure, not indeterminate values.
  F got{};
  // The declaration was passed by value, so setting Run here leaves the caller's Declarations
  // untouched and one set can be decoded many times. The lambda holds `got` by reference, which is
  // sound because Execute finishes before this function returns. The default-constructed Error
  // means success.
  declaration.Run = [&](const model::Context&, F record) {
    got = record;
    return support::Error();
  };
  auto cmd = declaration.Init();
  // EXPECT is used with a separate return because the fatal ASSERT macros of GoogleTest work only
  // in functions that return void.
  EXPECT_TRUE(cmd) << cmd.error().Message();
  if (!cmd) return got;
  // The name has to be read before the move below, which hands the command over to the root and
  // leaves nothing usable in `cmd`.
  std::string name = (*cmd)->Name();
  root.AddCommand(std::move(*cmd));
  // Callers pass only what follows the command name. For ConfigureTests, {"--rebuild"} becomes
  // {"tests", "--rebuild"} before the root dispatches it.
  args.insert(args.begin(), name);
  support::Error e = root.Execute(args);
  EXPECT_FALSE(e) << e.Message();
  // Collects what the run wrote to the error stream, where the framework prints deprecation
  // notices. It is copied out here because `err` ends with this function.
  if (notices) *notices = err.str();
  return got;
}

// One line per flag: command path | flag | type | shorthand | default | marks.
// Marks: r required, h hidden, d deprecated, f completes OpenAPI files.
const char* const kFlagTable[] = {
    "agent context|grep|string|g||",
    "agent context|regex|bool|e|false|",
    "agent context|context|int|C|2|",
    "agent context|after|int|A|0|",
    "agent context|before|int|B|0|",
    "agent context|list|bool|l|false|",
    "agent context|json|bool||false|",
    "agent feedback|message|string|m||r",
    "agent feedback|type|string|t|agent_context|",
    "agent feedback|context-path|string|||",
    "agent setup-skills|auto|bool||false|",
    "status|output|string|o|summary|",
    "quickstart|skip-compile|bool||false|",
    "quickstart|schema|string|s||f",
    "quickstart|out-dir|string|o||",
    "quickstart|target|string|t||",
    "quickstart|from|string|f||",
    "quickstart|output|string||summary|",
    "quickstart|name|string|n||",
    "quickstart|package-name|string|p||",
    "quickstart|init-git|bool||false|",
    "quickstart|skip-interactive|bool||false|",
    "quickstart|mcp|bool||false|h",
    "run|target|string|t||",
    "run|source|string|s||",
    "run|installationURL|string|i||",
    "run|installationURLs|string||{}|",
    "run|debug|bool|d|false|",
    "run|repo|string|r||",
    "run|repo-subdir|string|b||",
    "run|repo-subdirs|string||{}|",
    "run|skip-compile|bool||false|",
    "run|skip-testing|bool||false|",
    "run|skip-versioning|bool||false|",
    "run|skip-upload-spec|bool||false|",
    "run|frozen-workflow-lockfile|bool||false|h",
    "run|force|bool||false|d",
    "run|output|string|o|summary|",
    "run|pinned|bool||false|h",
    "run|verbose|bool||false|",
    "run|registry-tags|strings||[]|",
    "run|set-version|string|||",
    "run|watch|bool|w|false|",
    "run|github|bool||false|",
    "run|github-repos|string|||",
    "run|minimal|bool||false|",
    "run|dependent|string|||h",
    "run|source-location|string|||h",
    "run|auto-yes|bool|y|false|",
    "run|parallel|bool||false|",
    "configure sources|id|string|i||",
    "configure sources|new|bool|n|false|",
    "configure sources|location|string|l||",
    "configure sources|source-name|string|s||",
    "configure sources|auth-header|string|||",
    "configure sources|output|string|o||",
    "configure sources|non-interactive|bool||false|",
    "configure targets|id|string|i||",
    "configure targets|new|bool|n|false|",
    "configure targets|target-type|string|t||",
    "configure targets|source|string|s||",
    "configure targets|target-name|string|||",
    "configure targets|sdk-class-name|string|||",
    "configure targets|package-name|string|||",
    "configure targets|base-server-url|string|||",
    "configure targets|output|string|o||",
    "configure targets|non-interactive|bool||false|",
    "configure github|workflow-directory|string|d||",
    "configure publishing|workflow-directory|string|d||",
    "configure publishing|pypi-trusted-publishing|bool||false|",
    "configure tests|workflow-directory|string|d||",
    "configure tests|rebuild|string||*|",
    "configure local-workflow|workflow-directory|string|d||",
    "configure generation check|target|string|t||",
    "configure generation check|all|bool|a|false|",
    "configure generation check|format|string|f|markdown|",
    "migrate|directory|string|d|.|",
    "overlay compare|before|string|b||rf",
    "overlay compare|after|string|a||rf",
    "overlay compare|out|string|||",
    "overlay validate|overlay|string|o||r",
    "overlay apply|overlay|string|o||r",
    "overlay apply|schema|string|s||f",
    "overlay apply|strict|bool||false|",
    "overlay apply|out|string|||",
    "suggest operation-ids|schema|string|s||rf",
    "suggest operation-ids|out|string|o||r",
    "suggest operation-ids|overlay|bool||true|",
    "suggest error-types|schema|string|s||rf",
    "suggest error-types|out|string|o||r",
    "suggest error-types|overlay|bool||true|",
    "test|disable-mockserver|bool||false|",
    "test|pinned|bool||false|h",
    "test|target|string|t||",
    "test|verbose|bool||false|",
    "default-code-samples|schema|string|s||r",
    "default-code-samples|language|string|l||r",
    "default-code-samples|out|string|o||r",
    "tag promote|sources|strings|s|[]|",
    "tag promote|code-samples|strings|c|[]|",
    "tag promote|tags|strings|t|[]|r",
    "tag apply|namespace-name|string|n||r",
    "tag apply|revision-digest|string|r||r",
    "tag apply|tags|strings|t|[]|r",
    "clean|global|bool||false|",
    "ask|message|string|m||",
    "repro|directory|string|d||",
    "repro|use-raw-workflow|bool||false|",
    "repro|yes|bool|y|false|",
    "diff files|old|string|||r",
    "diff files|new|string|||r",
    "diff files|output-dir|string|o|/tmp/vantorel-diff|",
    "diff files|lang|string|l|go|",
    "diff files|format-to-yaml|bool||true|",
    "diff from-pr|output-dir|string|o|/tmp/vantorel-diff|",
    "diff from-pr|format-to-yaml|bool||true|",
    "diff from-pr|verbose|bool|v|false|",
    "diff registry|org|string|||",
    "diff registry|workspace|string|||",
    "diff registry|namespace|string|||r",
    "diff registry|old|string|||r",
    "diff registry|new|string|||r",
    "diff registry|output-dir|string|o|/tmp/vantorel-diff|",
    "diff registry|lang|string|l|go|",
    "diff registry|format-to-yaml|bool||true|",
    "orphaned|directory|string|d|.|",
    "orphaned|verbose|bool|v|false|",
    "orphaned|skip-md|bool||true|",
    "orphaned|delete|bool||false|",
    "mcp deploy|target|string|t||",
    "mcp deploy|project|string|p||",
    "generate sdk|lang|string|l||r",
    "generate sdk|schema|string|s|./openapi.yaml|rf",
    "generate sdk|out|string|o||r",
    "generate sdk|header|string|H||",
    "generate sdk|token|string|||",
    "generate sdk|debug|bool|d|false|",
    "generate sdk|verbose|bool||false|",
    "generate sdk|auto-yes|bool|y|false|",
    "generate sdk|installationURL|string|i||",
    "generate sdk|published|bool|p|false|",
    "generate sdk|repo|string|r||",
    "generate sdk|repo-subdir|string|b||",
    "generate sdk|output-tests|bool|t|false|h",
    "generate sdk|force|bool||false|d",
    "generate usage|lang|string|l|go|",
    "generate usage|schema|string|s|./openapi.yaml|rf",
    "generate usage|header|string|H||",
    "generate usage|token|string|||",
    "generate usage|operation-id|string|i||",
    "generate usage|namespace|string|n||",
    "generate usage|all|bool|a|false|",
    "generate usage|out|string|o||",
    "generate usage|config-path|string|c|.|",
    "generate codeSamples|schema|string|s||rf",
    "generate codeSamples|header|string|H||",
    "generate codeSamples|token|string|||",
    "generate codeSamples|langs|strings|l|[]|r",
    "generate codeSamples|config-path|string||.|",
    "generate codeSamples|out|string|||",
    "generate codeSamples|style|string||standard|",
    "generate version|language|string|l||",
    "generate changelog|target|string|t||",
    "generate changelog|previous|string|p||",
    "generate changelog|specific|string|s||",
    "generate changelog|language|string|l||",
    "generate changelog|raw|bool|r|false|",
};

// Builds the last column of a kFlagTable row. Letters are appended in the fixed order r, h, d, f,
// so a table row must spell its marks the same way: a required flag that completes files is "rf",
// never "fr". For `r` the presence of the annotation decides, and its value is not looked at.
std::string Marks(const fw::Flag& f) {
  std::string marks;
  auto required = f.Annotations.find(std::string(fw::kRequiredAnnotation));
  if (required != f.Annotations.end()) marks += "r";
  if (f.Hidden) marks += "h";
  if (!f.Deprecated.empty()) marks += "d";
  auto files = f.Annotations.find(std::string(fw::kFileExtensionsAnnotation));
  if (files != f.Annotations.end()) {
    // The letter f stands for one particular extension list, so a flag that offers other
    // extensions fails here even though its row would still match.
    EXPECT_EQ(files->second, cmds::OpenAPIFileExtensions()) << f.Name;
    marks += "f";
  }
  return marks;
}

}  // namespace

// Renders the declared flags as text rows and compares them with the table in both directions. A
// changed default therefore shows up twice, once as the missing old row and once as the unexpected
// new one. Sets make the order of rows irrelevant; the order of flags is the concern of the next
// test. No row exists for a help flag, so finding one after Init would fail.
TEST(Declarations, EveryFlagOfEveryCommand) {
  std::set<std::string> want(std::begin(kFlagTable), std::end(kFlagTable));
  std::set<std::string> got;
  std::set<std::string> commands;
  for (const auto& d : cmds::All(Declared())) {
    auto cmd = d.Declaration.Init();
    ASSERT_TRUE(cmd) << d.Name << ": " << cmd.error().Message();
    // A root command has an empty group and keeps its bare name, such as "run". For `check` the
    // group "configure generation" yields "configure generation check", the form used in the
    // table.
    std::string path = d.Group.empty() ? d.Name : d.Group + " " + d.Name;
    commands.insert(path);
    for (const auto& f : (*cmd)->Flags().All()) {
      got.insert(path + "|" + f->Name + "|" + f->Val->Type() + "|" + f->Shorthand + "|" + f->DefValue + "|" + Marks(*f));
    }
  }
  // Counts commands, not rows. `supported-targets` has no row in the table, so its absence would
  // be noticed by this number alone.
  EXPECT_EQ(commands.size(), 37u);
  for (const auto& line : want) EXPECT_TRUE(got.contains(line)) << "missing or different: " << line;
  for (const auto& line : got) EXPECT_TRUE(want.contains(line)) << "not expected: " << line;
}

// Covers what the table comparison cannot see, because sets discard order. Other tests here rely
// on it: Flags[3] of Quickstart is taken to be `target`, and front() and back() pick flags of the
// generate commands.
TEST(Declarations, FlagsAreRegisteredInDeclarationOrder) {
  cmds::Declarations d = Declared();
  // A generic lambda, since the declarations are different instantiations of ExecutableCommand. A
  // blank follows each name, including the last, so the expected strings end in a blank too.
  auto order = [](const auto& declaration) {
    std::string names;
    for (const auto& f : declaration.Flags) names += f.GetName() + " ";
    return names;
  };
  EXPECT_EQ(order(d.Quickstart), "skip-compile schema out-dir target from output name package-name init-git skip-interactive mcp ");
  EXPECT_EQ(order(d.ConfigureTests), "workflow-directory rebuild ");
  EXPECT_EQ(order(d.AgentContext), "grep regex context after before list json ");
  // Equals the number of `run` rows in kFlagTable, so a new flag for `run` has to be added there
  // and counted here.
  EXPECT_EQ(d.Run.Flags.size(), 27u);
}

// Compares the auth, workflow-file and hidden switches with a map keyed by bare command name, then
// spot-checks usage lines and long texts. Commands absent from the map are expected to have all
// three switches off, so a new command needs an entry only when it turns one on.
TEST(Declarations, SwitchesAndTexts) {
  struct Case {
    std::string name;
    bool auth, workflow, hidden;
  };
  cmds::Declarations d = Declared();
  std::map<std::string, Case> want;
  // These names require a login but do not use the workflow file and are not hidden. Groups are
  // left out of the key, so "promote" stands for `tag promote`.
  for (const char* name : {"status", "quickstart", "sources", "targets", "github", "publishing", "tests", "operation-ids",
                           "error-types", "promote", "apply", "repro", "from-pr", "registry"}) {
    want[name] = {name, true, false, false};
  }
  want["run"] = {"run", true, true, false};
  want["test"] = {"test", true, true, false};
  want["migrate"] = {"migrate", false, false, true};
  want["default-code-samples"] = {"default-code-samples", false, false, true};
  want["orphaned"] = {"orphaned", false, false, true};
  want["sdk"] = {"sdk", true, false, false};
  want["supported-targets"] = {"supported-targets", false, false, true};
  auto check = [&](const auto& decl) {
    // Takes the first word of the usage line: "repro [repro-id]" gives "repro". Without a blank,
    // find returns npos and substr keeps the whole string.
    std::string name = decl.Usage.substr(0, decl.Usage.find(' '));
    Case c = want.contains(name) ? want[name] : Case{name, false, false, false};
    // `tag apply` and `overlay apply` share the key "apply". The map entry describes the tag
    // command, which needs auth, and the start of the short text tells the overlay one apart.
    // Rewording that text would make this line stop matching and the auth check fail.
    if (name == "apply" && decl.Short.starts_with("Given an overlay")) c = {name, false, false, false};  // overlay apply
    EXPECT_EQ(decl.RequiresAuth, c.auth) << name;
    EXPECT_EQ(decl.UsesWorkflowFile, c.workflow) << name;
    EXPECT_EQ(decl.Hidden, c.hidden) << name;
    EXPECT_FALSE(decl.Experimental) << name;
    EXPECT_TRUE(decl.Aliases.empty()) << name;
    EXPECT_FALSE(decl.Short.empty()) << name;
  };
  check(d.AgentContext), check(d.AgentFeedback), check(d.AgentSetupSkills), check(d.Status), check(d.Quickstart);
  check(d.Run), check(d.ConfigureSources), check(d.ConfigureTargets), check(d.ConfigureGithub), check(d.ConfigurePublishing);
  check(d.ConfigureTests), check(d.ConfigureLocalWorkflow), check(d.GenerationCheck), check(d.Migrate), check(d.OverlayCompare);
  check(d.OverlayValidate), check(d.OverlayApply), check(d.SuggestOperationIDs), check(d.SuggestErrorTypes), check(d.Test);
  check(d.DefaultCodeSamples), check(d.TagPromote), check(d.TagApply), check(d.Clean), check(d.Ask), check(d.Repro);
  check(d.DiffFiles), check(d.DiffFromPR), check(d.DiffRegistry), check(d.Orphaned);
  check(d.GenerateSDK), check(d.GenerateUsage), check(d.GenerateCodeSamples), check(d.GenerateVersion);
  check(d.GenerateChangelog), check(d.GenerateSupportedTargets);

  EXPECT_EQ(d.Repro.Usage, "repro [repro-id]");
  EXPECT_EQ(d.DiffFromPR.Usage, "from-pr [url]");
  EXPECT_EQ(d.AgentContext.Usage, "context [path]");
  EXPECT_EQ(d.ConfigureTests.Long, "Configure your Vantorel workflow to generate and run SDK tests..");
  EXPECT_TRUE(d.Run.Long.starts_with("# Run\n"));
  EXPECT_TRUE(d.Repro.Long.starts_with("# Reproduce a failed generation locally\n"));
  EXPECT_TRUE(d.DiffFiles.Long.starts_with("# Diff Files\n"));
  EXPECT_TRUE(d.DiffFromPR.Long.starts_with("# Diff From PR\n"));
  EXPECT_TRUE(d.DiffRegistry.Long.starts_with("# Diff Registry\n"));
  // Index 3 is `target`, the fourth flag in declaration order. The names appear in the order
  // Startup gave them.
  EXPECT_EQ(d.Quickstart.Flags[3].As<model::flag::StringFlag>()->Description, "generation target (available options: [go, python, typescript])");

  cmds::Declarations rendered = cmds::Declare({.RenderMarkdown = [](std::string_view md) { return "<" + std::string(md.substr(0, 5)) + ">"; },
                                               .SupportedTargets = {}});
  EXPECT_EQ(rendered.Run.Long, "<# Run>");
  EXPECT_EQ(rendered.Quickstart.Flags[3].As<model::flag::StringFlag>()->Description, "generation target (available options: [])");
}

// Follows the start-up lists into the texts of the generate commands. `sdk` takes TemplateNames in
// the given order, `usage` takes UsageSnippetLanguages, and the fixture keeps these lists
// different so a mix-up would show.
TEST(Declarations, GenerateTextsNameTheStartupLists) {
  cmds::Declarations d = Declared();
  EXPECT_EQ(d.GenerateSDK.Short, "One-off SDK generation from OpenAPI specs (mcp-typescript, go, typescript)");
  // The pointer refers to a flag stored inside `d`, so `d` must stay alive and its flag list
  // unchanged while it is used. As yields null when the flag is of another kind, hence the check
  // that follows.
  const model::flag::EnumFlag* lang = d.GenerateSDK.Flags.front().As<model::flag::EnumFlag>();
  ASSERT_NE(lang, nullptr);
  EXPECT_TRUE(lang->Required);
  EXPECT_EQ(lang->Description, "language to generate sdk for (available options: [mcp-typescript, go, typescript])");
  EXPECT_EQ(lang->AllowedValues, (std::vector<std::string>{"mcp-typescript", "go", "typescript"}));
  EXPECT_TRUE(d.GenerateSDK.Long.starts_with(
      "RECOMMENDED: If your project has a .vantorel/workflow.yaml file, use \"vantorel run\" instead.\n"));
  // Pins the layout of the inserted list: a tab and a dash before each name, one name per line,
  // then a blank line before the text goes on.
  EXPECT_NE(d.GenerateSDK.Long.find("The following languages are currently supported:\n\t- mcp-typescript\n\t- go\n\t- typescript\n\n"),
            std::string::npos)
      << d.GenerateSDK.Long;
  EXPECT_NE(d.GenerateSDK.Long.find("\n# Configuration\n"), std::string::npos);
  EXPECT_TRUE(d.GenerateSDK.Long.ends_with("https://www.vantorel.dev/docs/create-client-sdks"));
  // A leftover "%s" would mean that a placeholder in the help template was not filled in.
  EXPECT_EQ(d.GenerateSDK.Long.find("%s"), std::string::npos);

  EXPECT_EQ(d.GenerateUsage.Short, "Generate standalone usage snippets for SDKs in (go, typescript)");
  EXPECT_NE(d.GenerateUsage.Long.find("supported:\n\t- go\n\t- typescript\n\nYou can generate"), std::string::npos)
      << d.GenerateUsage.Long;
  // `lang` is a StringFlag here, whereas the flag of the same name on `sdk` is an EnumFlag, so
  // asking for the wrong kind would give null.
  EXPECT_EQ(d.GenerateUsage.Flags.front().As<model::flag::StringFlag>()->Description,
            "language to generate sdk for (available options: [go, typescript])");

  const model::flag::EnumFlag* style = d.GenerateCodeSamples.Flags.back().As<model::flag::EnumFlag>();
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->AllowedValues, (std::vector<std::string>{"standard", "readme"}));
  // `force` still parses but is marked as going away.
  const model::flag::BooleanFlag* force = d.GenerateSDK.Flags.back().As<model::flag::BooleanFlag>();
  ASSERT_NE(force, nullptr);
  EXPECT_EQ(force->DeprecationMessage, "as it is now the default behavior and will be removed in a future version");
}

// Compares default and allowed values with a written table whose own defaults each appear in their
// lists. The comparison of lists is sensitive to order: `quickstart` puts console before mermaid
// and `run` the reverse.
TEST(Declarations, EnumDefaultsAreAmongTheirAllowedValues) {
  cmds::Declarations d = Declared();
  struct Case {
    // Points into the Declarations local to the test, which avoids copying flag lists of different
    // commands and requires `d` to outlive the cases.
    const std::vector<model::flag::Flag>* flags;
    std::string name;
    std::string default_value;
    std::vector<std::string> allowed;
  };
  const Case cases[] = {
      {&d.Status.Flags, "output", "summary", {"summary", "console", "json"}},
      {&d.Quickstart.Flags, "output", "summary", {"summary", "console", "mermaid"}},
      {&d.Run.Flags, "output", "summary", {"summary", "mermaid", "console"}},
      {&d.GenerationCheck.Flags, "format", "markdown", {"markdown", "table", "json"}},
  };
  for (const auto& c : cases) {
    // Reset for each case, so a flag that is missing or is not an enum leaves it null and stops
    // the test, instead of reusing the previous match.
    const model::flag::EnumFlag* e = nullptr;
    for (const auto& f : *c.flags) {
      if (f.GetName() == c.name) e = f.As<model::flag::EnumFlag>();
    }
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_FALSE(e->Required);
    EXPECT_EQ(e->DefaultValue, c.default_value);
    EXPECT_EQ(e->AllowedValues, c.allowed);
  }
}

TEST(Declarations, DecodedDefaultsAndGivenValues) {
  cmds::Declarations d = Declared();

  // Rebuild tells three situations apart: flag absent gives no value, a bare `--rebuild` gives
  // "*", and `--rebuild=a,b` gives the text as written. The absent case must stay empty although
  // the table lists "*" as the flag's default, otherwise plain `tests` would look like a request
  // to rebuild everything.
  EXPECT_FALSE(Decode(d.ConfigureTests, {}).Rebuild.has_value());
  EXPECT_EQ(Decode(d.ConfigureTests, {"--rebuild"}).Rebuild, "*");
  EXPECT_EQ(Decode(d.ConfigureTests, {"--rebuild=getPets,addPet"}).Rebuild, "getPets,addPet");
  EXPECT_EQ(Decode(d.ConfigureTests, {"-d", "sdk"}).WorkflowDirectory, "sdk");

  EXPECT_TRUE(Decode(d.SuggestOperationIDs, {"-s", "a.yaml", "-o", "b.yaml"}).Overlay);
  // A boolean that defaults to true is switched off with the `=false` form.
  EXPECT_FALSE(Decode(d.SuggestErrorTypes, {"-s", "a.yaml", "-o", "b.yaml", "--overlay=false"}).Overlay);

  auto files = Decode(d.DiffFiles, {"--old", "a.yaml", "--new", "b.yaml"});
  EXPECT_EQ(files.OutputDir, "/tmp/vantorel-diff");
  EXPECT_TRUE(files.FormatToYAML);
  EXPECT_EQ(files.Lang, "go");
  auto registry = Decode(d.DiffRegistry, {"--namespace", "n", "--old", "sha256:1", "--new", "sha256:2"});
  EXPECT_EQ(registry.Lang, "go");
  EXPECT_EQ(registry.OldDigest, "sha256:1");
  auto from_pr = Decode(d.DiffFromPR, {});
  EXPECT_EQ(from_pr.OutputDir, "/tmp/vantorel-diff");
  EXPECT_TRUE(from_pr.FormatToYAML);

  auto orphaned = Decode(d.Orphaned, {});
  EXPECT_EQ(orphaned.Directory, ".");
  EXPECT_TRUE(orphaned.SkipMdFiles);
  EXPECT_EQ(Decode(d.Migrate, {}).Directory, ".");

  // Decode replaces only Run, so the hook that Declare builds for this command still executes and
  // copies the first positional argument into Path. Further arguments such as "second" do not
  // reach it, and without arguments Path stays empty.
  auto context = Decode(d.AgentContext, {"guides/a.md", "second"});
  EXPECT_EQ(context.Context, 2);
  EXPECT_EQ(context.After, 0);
  EXPECT_EQ(context.Before, 0);
  EXPECT_EQ(context.Path, "guides/a.md");
  EXPECT_EQ(Decode(d.AgentContext, {}).Path, "");

  auto run = Decode(d.Run, {});
  // The default "{}" in the table has to decode to an empty map, not to an entry or a parse error.
  EXPECT_TRUE(run.InstallationURLs.empty());
  EXPECT_TRUE(run.RepoSubdirs.empty());
  EXPECT_EQ(run.Output, "summary");
  // Shows two spellings of a map value. One is a JSON object; the other is a comma-separated list
  // of key:value pairs, so "go:sdk/go,ts:sdk/ts" yields go to sdk/go and ts to sdk/ts.
  auto urls = Decode(d.Run, {"--installationURLs", "{\"go\":\"https://example.test/go\"}", "--repo-subdirs", "go:sdk/go,ts:sdk/ts"});
  EXPECT_EQ(urls.InstallationURLs.at("go"), "https://example.test/go");
  EXPECT_EQ(urls.RepoSubdirs.at("ts"), "sdk/ts");

  std::string notices;
  auto forced = Decode(d.Run, {"--force"}, &notices);
  EXPECT_TRUE(forced.Force);
  // The framework puts "Flag --force has been deprecated, " before the flag's DeprecationMessage,
  // so that message must read as the continuation of a sentence. Comparing the whole stream also
  // proves nothing else was written to it, while the value still arrives in the record.
  EXPECT_EQ(notices, "Flag --force has been deprecated, as it is now the default behavior and will be removed in a future version\n");

  // Hiding a flag must not stop it from being parsed, as these hidden flags of `run` show.
  auto hidden = Decode(d.Run, {"--pinned", "--frozen-workflow-lockfile", "--dependent", "all", "--source-location", "local.yaml"});
  EXPECT_TRUE(hidden.Pinned);
  EXPECT_TRUE(hidden.FrozenWorkflowLock);
  EXPECT_EQ(hidden.Dependent, "all");
  EXPECT_EQ(hidden.SourceLocation, "local.yaml");
  EXPECT_TRUE(Decode(d.Quickstart, {"--mcp"}).MCP);
  EXPECT_TRUE(Decode(d.Test, {"--pinned"}).Pinned);

  // Repeating a list flag appends: "a,b" is split into two entries and the later "c" is added
  // after them, not put in their place.
  EXPECT_EQ(Decode(d.TagPromote, {"--tags", "a,b", "--tags", "c"}).Tags, (std::vector<std::string>{"a", "b", "c"}));
  // SessionID has no flag in the table, so decoding the command line leaves it empty.
  EXPECT_EQ(Decode(d.Ask, {"-m", "hello"}).SessionID, "");
  EXPECT_EQ(Decode(d.Repro, {"-d", "/tmp/x"}).ReproID, "") << "filled by the command's own pre-run hook";
}

// Both overlay commands start from one shared `overlay` flag. Editing the copy in `validate` must
// leave the one in `apply` as it was; a shared object would carry the new text over. The sizes
// confirm that both suggest commands received the full shared list.
TEST(Declarations, SharedFlagsAreIndependentCopies) {
  cmds::Declarations d = Declared();
  d.OverlayValidate.Flags[0].As<model::flag::StringFlag>()->Description = "changed";
  EXPECT_EQ(d.OverlayApply.Flags[0].As<model::flag::StringFlag>()->Description, "the overlay file to use");
  EXPECT_EQ(d.SuggestOperationIDs.Flags.size(), 3u);
  EXPECT_EQ(d.SuggestErrorTypes.Flags.size(), 3u);
}

TEST(Declarations, RequiredFlagsAreCheckedBeforeTheHandler) {
  // Without services (no missing-flag prompt as pre-run step) the framework's own check answers.
  const WithoutServices offline;
  cmds::Declarations d = Declared();
  fw::Command root("vantorel");
  root.SilenceErrors = true;
  root.SilenceUsage = true;
  std::ostringstream sink;
  root.SetOut(sink);
  root.SetErr(sink);
  bool ran = false;
  // The handler is set before Init below, as for a real command, and records whether it was
  // reached.
  d.TagApply.Run = [&](const model::Context&, cmds::tagApplyFlagsArgs) {
    ran = true;
    return support::Error();
  };
  root.AddCommand(std::move(*d.TagApply.Init()));
  // Only `-n` is given, so the message must name the two other required flags and leave out
  // namespace-name.
  EXPECT_EQ(root.Execute(std::vector<std::string>{"apply", "-n", "ns"}).Message(), "required flag(s) \"revision-digest\", \"tags\" not set");
  EXPECT_FALSE(ran);
}

// Compares a complete help page character by character, so spacing and column widths count.
// Neither command has a Run handler, and help must still succeed without one.
TEST(Declarations, HelpOfADeclaredCommand) {
  cmds::Declarations d = Declared();
  fw::Command root("vantorel");
  root.PersistentFlags().String("logLevel", "", "info", "the log level (available options: [info, warn, error])");
  std::ostringstream out;
  root.SetOut(out);
  root.AddCommand(std::move(*d.TagPromote.Init()));
  root.AddCommand(std::move(*d.ConfigureTests.Init()));
  ASSERT_FALSE(root.Execute(std::vector<std::string>{"tests", "--help"}));
  // The page opens with the long text. Flags are listed by name, not in declaration order, which
  // puts `rebuild` ahead of `workflow-directory`. The `[="*"]` part shows the value used when the
  // flag is given bare, and the root's persistent flag goes in a section aligned on its own.
  EXPECT_EQ(out.str(),
            "Configure your Vantorel workflow to generate and run SDK tests..\n"
            "\n"
            "Usage:\n"
            "  vantorel tests [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help                        help for tests\n"
            "      --rebuild string[=\"*\"]        clears out all existing tests and regenerates them from scratch or if operations "
            "are specified will rebuild the tests for those operations (multiple operations can be specified as a single comma "
            "separated value) (default \"*\")\n"
            "  -d, --workflow-directory string   directory of vantorel workflow file\n"
            "\n"
            "Global Flags:\n"
            "      --logLevel string   the log level (available options: [info, warn, error]) (default \"info\")\n");

  // A fresh stream keeps the first page out of this search. The expected line ends right after the
  // description, so the empty list default is not printed as "(default [])".
  std::ostringstream promote;
  root.SetOut(promote);
  ASSERT_FALSE(root.Execute(std::vector<std::string>{"promote", "-h"}));
  EXPECT_NE(promote.str().find("  -t, --tags strings           A list of tags to apply (comma-separated list)\n"), std::string::npos)
      << promote.str();
}
