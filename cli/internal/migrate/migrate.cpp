/*
 * Turns the inputs of an action-only generation workflow into a workflow description with one
 * source and a target per language, and rewrites the GitHub workflow files to match. Migrate
 * drives it: it finds the old files by a text they contain, hands their contents to the two build
 * functions, encodes the results and then writes. The generation builder checks input types first,
 * because later steps dereference values without testing them again. The builders write no files,
 * so a failure in either leaves the project as it was.
 */
#include "cli/internal/migrate/migrate.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/log/log.h"
#include "cli/internal/prompts/github_workflows.h"
#include "config/internal/yamlfile/yamlfile.h"
#include "config/workspace/workspace.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace cli::migrate {

namespace wf = config::workflow;
namespace sr = support::reflect;

namespace {

// `.` does not match a newline, so the capture is the rest of the line after "- ". From "- go\n-
// python: ./py\n" come "go" and "python: ./py".
constexpr std::string_view kLanguagesPattern = R"(\s*?- (.*))";

// The first capture group of every match of `re` in `text`.
support::Result<std::vector<std::string>> getAllSubmatches(const re2::RE2& re, std::string_view text) {
  std::vector<std::string> out;
  std::string_view rest = text;
  std::string capture;
  if (re.NumberOfCapturingGroups() < 1) {
    return std::unexpected(support::Errorf("missing submatch. Regex %s, matching against: %s", re.pattern(), std::string(text)));
  }
  // FindAndConsume moves `input` past each match. A match of the languages pattern takes at least
  // the two characters "- ", so the loop ends.
  re2::StringPiece input(rest.data(), rest.size());
  while (!input.empty() && re2::RE2::FindAndConsume(&input, re, &capture)) out.push_back(capture);
  if (out.empty()) {
    return std::unexpected(support::Errorf("could not find match. Regex: %s, matching against: %s", re.pattern(), std::string(text)));
  }
  return out;
}

// Null stands for a missing key and for an empty value alike. The pointer leads into `job.With`
// and is good only while that map keeps the entry.
const sr::AnyValue* WithValue(const config::Job& job, const std::string& key) {
  auto it = job.With.find(key);
  return it == job.With.end() || it->second.Empty() ? nullptr : &it->second;
}

const std::string* TextValue(const sr::AnyValue* v) { return v ? v->As<std::string>() : nullptr; }

std::string Title(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::string KindOf(const sr::AnyValue& v) { return v.Type() ? std::string(v.Type()->Name()) : std::string("nothing"); }

// The legacy inputs the migration reads must have the types it can use; checked before any
// question is asked and before anything is written.
support::Error CheckInputTypes(const config::Job& job) {
  const sr::AnyValue* languages = WithValue(job, "languages");
  if (!languages) return support::New("the legacy generation workflow has no languages input: nothing to migrate");
  if (!TextValue(languages)) return support::Errorf("the languages input must be text, not %s", KindOf(*languages));
  for (const char* key : {"openapi_docs", "openapi_doc_auth_header"}) {
    if (const sr::AnyValue* v = WithValue(job, key); v && !TextValue(v)) {
      return support::Errorf("the %s input must be text, not %s", key, KindOf(*v));
    }
  }
  for (const auto& [key, value] : job.With) {
    // As gives a pointer, so this tests the type and not the setting: `false` passes, the text
    // "yes" does not. A publish_ key is checked even when its language is not listed.
    if (key.starts_with("publish_") && !value.Empty() && !value.As<bool>()) {
      return support::Errorf("the %s input must be a boolean, not %s", key, KindOf(value));
    }
  }
  return {};
}

}  // namespace

// Migrate searches for this anywhere in a file, so a version after the path makes no difference.
// The current generation workflow calls another file, workflow-executor.yaml, which is how a
// replaced file is told from a legacy one.
std::string GenerationRecognitionText() { return std::string(prompts::kActionRepository) + "/.github/workflows/sdk-generation.yaml"; }
std::string PublishingRecognitionText() { return std::string(prompts::kActionRepository) + "/.github/workflows/sdk-publish.yaml"; }

// An item is a language alone or "language: directory". "typescript" has no colon and gets no
// directory; "python: ./py" splits at ": " into two parts; "python:./py" gives one part and "go:
// a: b" three, and both are errors. A language listed twice keeps its last entry.
support::Result<std::map<std::string, std::optional<std::string>>> parseLanguages(std::string_view text) {
  static const re2::RE2 re{std::string(kLanguagesPattern)};
  auto items = getAllSubmatches(re, text);
  if (!items) return std::unexpected(items.error());
  std::map<std::string, std::optional<std::string>> out;
  for (const std::string& item : *items) {
    if (item.find(':') == std::string::npos) {
      out[item] = std::nullopt;
      continue;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
      std::size_t at = item.find(": ", start);
      parts.push_back(item.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + 2;
    }
    if (parts.size() != 2) return std::unexpected(support::Errorf("incorrectly formatted language in workflow file. Culprit: %s", item));
    out[parts[0]] = parts[1];
  }
  return out;
}

// Publishing needs the input publish_<language> to be true. A missing, empty or false input gives
// nullopt, and so does a language without a branch below, such as go. The credentials are `$NAME`
// references written as text; no secret is read here.
std::optional<wf::Publishing> getPublishing(const std::string& language, const config::GenerateWorkflow& legacy) {
  const sr::AnyValue* v = WithValue(legacy.Jobs.Generate, "publish_" + language);
  const bool* on = v ? v->As<bool>() : nullptr;
  if (!on || !*on) return std::nullopt;
  wf::Publishing p;
  if (language == "typescript" || language == "mcp-typescript") {
    p.NPM = wf::NPM{.Token = "$NPM_TOKEN"};
  } else if (language == "python") {
    p.PyPi = wf::PyPi{.Token = "$PYPI_TOKEN", .UseTrustedPublishing = std::nullopt};
  } else if (language == "php") {
    p.Packagist = wf::Packagist{.Username = "$PACKAGIST_USERNAME", .Token = "$PACKAGIST_TOKEN"};
  } else if (language == "java") {
    p.Java = wf::Java{.OSSRHUsername = "$OSSRH_USERNAME", .OSSHRPassword = "$OSSRH_PASSWORD", .GPGSecretKey = "$JAVA_GPG_SECRET_KEY",
                      .GPGPassPhrase = "$JAVA_GPG_PASSPHRASE", .UseSonatypeLegacy = true};
  } else if (language == "ruby") {
    p.RubyGems = wf::RubyGems{.Token = "$RUBYGEMS_AUTH_TOKEN"};
  } else if (language == "csharp") {
    p.Nuget = wf::Nuget{.APIKey = "$NUGET_API_KEY"};
  } else {
    return std::nullopt;
  }
  return p;
}

support::Result<std::string> promptForTargetName(const std::string& language, const std::vector<std::string>& chosen) {
  std::string name;
  auto input = charm::WithInline(charm::NewInput(&name));
  input->Title("Choose a name to identify your " + language + " generation target")
      .Placeholder("My " + Title(language) + " Target");
  input->Validate([chosen](const std::string& v) -> support::Error {
    std::string t = v;
    // Spaces and tabs at the ends do not count in the comparison: once "go-sdk" is chosen, "
    // go-sdk" is refused too.
    t.erase(0, t.find_first_not_of(" \t"));
    t.erase(t.find_last_not_of(" \t") + 1);
    if (std::find(chosen.begin(), chosen.end(), t) != chosen.end()) return support::New("target name must be unique within this workflow");
    return {};
  });
  if (support::Error err = charm::Execute(input)) return std::unexpected(err);
  return name;
}

// Types, locations and the language list are all settled before the loop that asks for names, so a
// bad input in this file costs the user no answers.
support::Result<GenerationFiles> buildGenerationWorkflowFiles(std::string_view text) {
  config::GenerateWorkflow legacy;
  if (support::Error err = config::yamlfile::Decode("generation workflow", text, legacy)) return std::unexpected(err);
  const config::Job& job = legacy.Jobs.Generate;
  if (support::Error err = CheckInputTypes(job)) return std::unexpected(err);

  GenerationFiles out;
  config::GenerateWorkflow& gen = out.Generation;
  // Only these three inputs stay in the GitHub workflow; documents, languages and publishing move
  // to the workflow description. Nil and empty text count as not set.
  for (const char* key : {"force", "vantorel_version", "mode"}) {
    const sr::AnyValue* v = WithValue(job, key);
    if (!v || v->IsNil()) continue;
    if (const std::string* s = v->As<std::string>(); s && s->empty()) continue;
    gen.Jobs.Generate.With[key] = *v;
  }
  // Has to follow the loop: a mode that was missing, nil or empty text becomes "pr", while
  // "direct" is kept.
  if (!gen.Jobs.Generate.With.contains("mode")) gen.Jobs.Generate.With["mode"] = sr::AnyValue(std::string("pr"));
  gen.Name = legacy.Name;
  gen.Permissions = legacy.Permissions;
  gen.On = legacy.On;
  gen.Jobs.Generate.Uses = prompts::GenerationJobReference();
  gen.Jobs.Generate.Secrets = job.Secrets;

  std::vector<std::string> locations;
  // openapi_docs is text that itself holds a YAML list, so it is parsed a second time. It wins
  // over openapi_doc_location, which is read only when openapi_docs is missing or empty.
  if (const sr::AnyValue* docs = WithValue(job, "openapi_docs")) {
    std::vector<std::string> list;
    auto parsed = support::yaml::Parse(*TextValue(docs));
    support::Error err = parsed ? sr::DecodeNode(**parsed, list) : parsed.error();
    if (err) return std::unexpected(support::Errorf("openapi_docs must be an array: %w", err));
    locations = std::move(list);
  } else if (const sr::AnyValue* loc = WithValue(job, "openapi_doc_location")) {
    // CheckInputTypes does not cover this input, so its type is tested here.
    const std::string* s = TextValue(loc);
    if (!s) return std::unexpected(support::New("openapi_doc_location must be a string"));
    locations.push_back(*s);
  }
  std::optional<wf::Auth> auth;
  // The secret decides: a header name without it gives no authentication, and the secret without a
  // header name gives an empty header.
  if (job.Secrets.contains("openapi_doc_auth_token")) {
    const std::string* header = TextValue(WithValue(job, "openapi_doc_auth_header"));
    auth = wf::Auth{.Header = header ? *header : std::string(), .Secret = "$openapi_doc_auth_token"};
  }
  wf::Source source;
  for (const std::string& l : locations) {
    wf::Document d;
    d.Location = wf::LocationString(l);
    // The legacy header was sent to remote documents only; a local file with authentication
    // would not validate.
    if (d.IsRemote()) d.Auth = auth;
    source.Inputs.push_back(std::move(d));
  }
  auto languages = parseLanguages(*TextValue(WithValue(job, "languages")));
  if (!languages) return std::unexpected(languages.error());

  out.Workflow.Version = "1.0.0";
  out.Workflow.Sources["my-source"] = std::move(source);
  std::vector<std::string> chosen;
  // The map yields the languages in name order, and the questions follow it. `chosen` carries the
  // names so far to the validator, since a repeated key would overwrite the earlier target.
  for (const auto& [language, directory] : *languages) {
    auto name = promptForTargetName(language, chosen);
    if (!name) return std::unexpected(name.error());
    chosen.push_back(*name);
    wf::Target t;
    t.Target = language;
    t.Source = "my-source";
    t.Output = directory;
    t.Publishing = getPublishing(language, legacy);
    out.Workflow.Targets[*name] = std::move(t);
  }
  return out;
}

// Empty text stands for no publishing file: `legacy` keeps its defaults and a result is still
// built, which Migrate writes only when it found a file. Name, triggers and secrets carry over and
// dotnet_version is the one input kept, but the permissions are set anew instead of copied.
support::Result<config::PublishWorkflow> buildNewPublishingWorkflow(std::string_view text) {
  config::PublishWorkflow legacy;
  if (!text.empty()) {
    if (support::Error err = config::yamlfile::Decode("publishing workflow", text, legacy)) return std::unexpected(err);
  }
  config::PublishWorkflow pub;
  if (const sr::AnyValue* v = WithValue(legacy.Jobs.Publish, "dotnet_version")) {
    const std::string* s = v->As<std::string>();
    if (!(s && s->empty()) && !v->IsNil()) pub.Jobs.Publish.With["dotnet_version"] = *v;
  }
  pub.Name = legacy.Name;
  pub.On = legacy.On;
  pub.Permissions = {.Checks = "write", .Contents = "write", .PullRequests = "write", .Statuses = "write", .IDToken = "write"};
  pub.Jobs.Publish.Uses = prompts::PublishingJobReference();
  pub.Jobs.Publish.Secrets = legacy.Jobs.Publish.Secrets;
  return pub;
}

support::Error Migrate(const support::Context& ctx, const std::string& dir, support::fs::FS* fsys) {
  support::fs::FS& fs = fsys ? *fsys : support::fs::OS();
  const log::Logger logger = log::From(ctx);
  const std::string workflowPath = dir + "/.vantorel/workflow.yaml";
  if (fs.ReadFile(workflowPath)) {
    return support::New("a workflow.yaml file already exists in the .vantorel directory. Aborting migration");
  }
  const std::string workflowsDir = dir + "/.github/workflows";
  auto entries = fs.ReadDir(workflowsDir);
  if (!entries) return entries.error();
  std::string genName, genText, pubName, pubText;
  bool haveGen = false, havePub = false;
  for (const auto& entry : *entries) {
    if (haveGen && havePub) break;
    if (entry.IsDir()) continue;
    auto text = fs.ReadFile(workflowsDir + "/" + entry.Name);
    if (!text) continue;
    // The generation text is tested first, so a file holding both texts counts as the generation
    // workflow.
    if (text->find(GenerationRecognitionText()) != std::string::npos) {
      logger.Infof("Found the current generation workflow file: %s\n", entry.Name);
      genName = entry.Name;
      genText = *text;
      haveGen = true;
    } else if (text->find(PublishingRecognitionText()) != std::string::npos) {
      logger.Infof("Found the current publishing workflow file: %s\n", entry.Name);
      pubName = entry.Name;
      pubText = *text;
      havePub = true;
    }
  }
  // Lies in the same directory as its target, so the last step is a rename within one file system.
  const std::string stagedPath = workflowPath + ".migrating";
  // Both conditions matter: while a legacy generation file is present, a staged file is only a
  // leftover, and the run goes on and overwrites it.
  if (!haveGen && fs.Exists(stagedPath)) {
    // An earlier run replaced the GitHub files and stopped before `workflow.yaml` was in place.
    if (support::Error err = fs.Rename(stagedPath, workflowPath)) return err;
    logger.Info("Completed an earlier migration: its workflow file is now in place.");
    return {};
  }
  if (!haveGen) return support::New("could not find the existing generation workflow file");
  if (!havePub) logger.Info("Could not find the existing publishing workflow file. Assuming generation workflow is in direct mode.");

  auto built = buildGenerationWorkflowFiles(genText);
  if (!built) return built.error();
  auto pub = buildNewPublishingWorkflow(pubText);
  if (!pub) return pub.error();

  auto workflowText = config::yamlfile::Encode(std::nullopt, sr::AnyRef::Of(built->Workflow), 4);
  if (!workflowText) return workflowText.error();
  auto genOut = config::yamlfile::Encode(std::nullopt, sr::AnyRef::Of(built->Generation), 4);
  if (!genOut) return genOut.error();
  auto pubOut = config::yamlfile::Encode(std::nullopt, sr::AnyRef::Of(*pub), 4);
  if (!pubOut) return pubOut.error();

  // The staged file goes into .vantorel, so the directory has to be there before the first write.
  if (support::Error err = config::workspace::EnsureVantorelDir(dir, &fs)) return err;
  // A later run is stopped by `workflow.yaml` and finds the project by its legacy generation
  // file. So the workflow file is staged first, then the publishing and the generation files
  // are replaced, and the staged file is renamed into place last. A run that fails before the
  // rename finds the legacy generation file again and starts over; one that fails at the rename
  // finds the staged file and completes.
  if (support::Error err = fs.WriteFileAtomic(stagedPath, *workflowText, 0644)) return err;
  if (havePub) {
    if (support::Error err = fs.WriteFileAtomic(workflowsDir + "/" + pubName, *pubOut, 0644)) return err;
  }
  if (support::Error err = fs.WriteFileAtomic(workflowsDir + "/" + genName, *genOut, 0644)) return err;
  if (support::Error err = fs.Rename(stagedPath, workflowPath)) return err;

  std::vector<std::string> lines{"Vantorel workflow written to - " + dir + "/.vantorel/workflow.yaml",
                                 "GitHub action (generate) written to - " + dir + "/.github/workflows/" + genName};
  if (havePub) lines.push_back("GitHub action (publish) written to - " + dir + "/.github/workflows/" + pubName);
  lines.push_back("The following openapi specs are currently included:");
  for (const wf::Document& d : built->Workflow.Sources["my-source"].Inputs) lines.push_back("\t• " + d.Location.str());
  lines.push_back("The following languages are configured:");
  for (const auto& [_, t] : built->Workflow.Targets) lines.push_back("\t• " + t.Target);
  lines.push_back("Try out vantorel run to regenerate your SDK locally!");
  // The message goes in as an argument, so a percent sign in a path is not taken for a format.
  logger.Printf("%s", charm::styles::RenderInstructionalMessage(charm::styles::CurrentScreen(),
                                                                "Successfully migrated to the new workflow format!", lines));
  return {};
}

}  // namespace cli::migrate
