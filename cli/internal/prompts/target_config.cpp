/*
 * Builds the generation configuration of one target from defaults or an existing configuration,
 * the user's answers and a few derived values. `PromptForTargetConfig` sets the order: a first
 * form settles the class name, `TargetSpecificForms` uses it to build the language questions, and
 * `saveLanguageConfigValues` copies the answers into the target's language entry after the second
 * form has run. A non-null `Quickstart` marks the guided set-up and changes which questions appear
 * and which values are derived. The services behind the defaults and setting descriptions sit in
 * one process-wide object that can be swapped.
 */
#include "cli/internal/prompts/target_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/prompts/naming.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/text/expand.h"

namespace cli::prompts {

namespace term = support::term;
namespace wf = config::workflow;
namespace sr = support::reflect;

namespace {

// A row both selects the settings and fixes their question order. A type without a row gets no
// language questions in the guided set-up. `std::less<>` lets a `string_view` be looked up without
// building a string.
const std::map<std::string, std::vector<std::string>, std::less<>>& QuickstartTable() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> table{
      {"cli", {"packageName", "cliName", "envVarPrefix"}},
      {"go", {"modulePath", "sdkPackageName"}},
      {"mcp-typescript", {"cloudflareEnabled", "packageName"}},
      {"typescript", {"packageName"}},
      {"python", {"packageName"}},
      {"java", {"groupID", "artifactID"}},
      {"terraform", {"packageName"}},
      {"csharp", {"packageName"}},
      {"unity", {"packageName"}},
      {"php", {"packageName", "namespace"}},
      {"ruby", {"packageName", "module"}},
  };
  return table;
}

const std::vector<std::string>& FurtherSettings() {
  static const std::vector<std::string> further{"maxMethodParams", "author"};
  return further;
}

std::string TypeDisplayName(std::string_view type) {
  if (type == "cli") return "CLI";
  if (type == "mcp-typescript") return "MCP Server";
  if (type == "terraform") return "Terraform Provider";
  return std::string(type);
}

TargetConfigServices DefaultServices() {
  TargetConfigServices s;
  // The generator is created inside the call, so a failure to build it reaches the caller as an
  // ordinary error result.
  s.LanguageDefaults = [](const std::string& lang, bool isNew) -> support::Result<config::LanguageConfig> {
    auto gen = generator::generate::New({});
    if (!gen) return std::unexpected(gen.error());
    return (*gen)->GetLanguageConfigDefaults(lang, isNew);
  };
  s.ConfigFields = [](const std::string& type) -> support::Result<std::vector<config::SDKGenConfigField>> {
    auto target = generator::templates::GetTargetFromTargetString(type);
    if (!target) return std::unexpected(target.error());
    return generator::templates::GetLanguageConfigFields(*target, true);
  };
  return s;
}

TargetConfigServices& Installed() {
  static TargetConfigServices s = DefaultServices();
  return s;
}

bool Contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::vector<charm::FormOption> Titles(std::string_view type, std::string_view name) {
  return {charm::WithTitle(getFormTitle(type, name)), charm::WithDescription(getFormSubtitle(type))};
}

}  // namespace

// Returns the previous services so that a caller can restore them. Passing a value without
// `LanguageDefaults` reinstates the built-in pair, and a `ConfigFields` given with it is dropped.
TargetConfigServices SetTargetConfigServices(TargetConfigServices services) {
  TargetConfigServices old = std::move(Installed());
  Installed() = services.LanguageDefaults ? std::move(services) : DefaultServices();
  return old;
}

const std::vector<std::string>* quickstartSettings(std::string_view targetType) {
  auto it = QuickstartTable().find(targetType);
  return it == QuickstartTable().end() ? nullptr : &it->second;
}

std::string getFormTitle(std::string_view type, std::string_view name) {
  return "Let's configure your " + TypeDisplayName(type) + " target (" + std::string(name) + ")";
}

std::string getFormSubtitle(std::string_view type) {
  return "This will configure a config file that defines parameters for how your " + TypeDisplayName(type) +
         " is generated. \nDefault config values have been provided. You only need to edit values that you want to modify.";
}

std::shared_ptr<term::Input> createSDKNamePrompt(std::string* className, std::vector<std::string> suggestions) {
  auto input = term::NewInput();
  input->Value(className);
  input->Prompt("");
  input->Title("Name your SDK")
      .Description("This should be PascalCase. Your users will access SDK methods with myCompanySDK.doThing()\n")
      .Placeholder("MyCompanySDK")
      .Suggestions(std::move(suggestions));
  // Text made only of spaces, tabs or line breaks counts as empty. PascalCase is advice in the
  // description and is not checked.
  input->Validate([](const std::string& v) -> support::Error {
    if (v.find_first_not_of(" \t\n\r") == std::string::npos) return support::New("SDK name must not be empty");
    return {};
  });
  return input;
}

std::shared_ptr<term::Input> createBaseServerURLPrompt(std::string* url) {
  auto input = term::NewInput();
  input->Value(url);
  input->Inline(true).Prompt(" ");
  input->Title("Provide a base server URL for your SDK to use:")
      .Placeholder("You must do this if a server URL is not defined in your OpenAPI spec");
  return input;
}

// Works in two passes: first a record for each selected setting, then the questions in the order
// of the name lists, because the descriptions arrive in no fixed order. The records are shared
// with the caller, who reads the answers from them after the form has run.
support::Result<TargetSpecificResult> TargetSpecificForms(std::string_view type, const config::Configuration* cfg,
                                                          const std::vector<config::SDKGenConfigField>& settings,
                                                          const Quickstart* quickstart, std::string_view className) {
  const config::LanguageConfig* existing = nullptr;
  if (cfg) {
    if (auto it = cfg->Languages.find(std::string(type)); it != cfg->Languages.end()) existing = &it->second;
  }
  TargetSpecificResult out{.Groups = {}, .Fields = std::make_shared<TargetFormFields>()};
  const std::vector<std::string>* row = quickstartSettings(type);
  for (const config::SDKGenConfigField& field : settings) {
    if (field.Name == "version") continue;
    // For `go`, the guided set-up keeps `modulePath` and drops `maxMethodParams`; outside it the
    // choice is the other way round.
    if (quickstart && !(row && Contains(*row, field.Name))) continue;
    if (!quickstart && !Contains(FurtherSettings(), field.Name)) continue;
    auto rec = out.Fields->Add(existing, type, className, quickstart, field);
    if (!rec) return std::unexpected(rec.error());
  }
  if (quickstart && quickstart->SkipInteractive) {
    // No form runs: the values other answers derive (a Go package name from the module path,
    // a prefix from the binary name) are taken as the form would have started them.
    for (const auto& [_, rec] : out.Fields->All()) {
      // The function receives all the fields because a derived value may depend on another answer.
      // `Groups` stays empty on this path, so the caller opens no second form and goes on to
      // saving.
      if (rec->ValueFunc) rec->Value = rec->ValueFunc(*out.Fields);
    }
    return out;
  }
  if (quickstart && row) {
    const bool packageGiven = quickstart->Defaults.PackageName && !quickstart->Defaults.PackageName->empty();
    for (const std::string& name : *row) {
      auto rec = out.Fields->GetField(name);
      if (!rec) continue;
      // A package name from the command line removes these questions but not their records, so
      // their values are still saved. For `go` no question is left, while `java` still asks for
      // `groupID` and `artifactID`.
      if (packageGiven && (name == "modulePath" || name == "packageName" || name == "sdkPackageName")) continue;
      auto field = rec->HuhField(*out.Fields);
      if (!field) return std::unexpected(support::Errorf("field %s is not valid", name));
      out.Groups.push_back(term::NewGroup({field}));
    }
  }
  // Adds nothing in the guided set-up: no row of the table lists these names, so they have no
  // record there.
  for (const std::string& name : FurtherSettings()) {
    auto rec = out.Fields->GetField(name);
    if (!rec) continue;
    auto field = rec->HuhField(*out.Fields);
    if (!field) return std::unexpected(support::Errorf("field %s is not valid", name));
    out.Groups.push_back(term::NewGroup({field}));
  }
  return out;
}

// Does nothing when the configuration has no entry for the type, which is why
// `PromptForTargetConfig` creates one first. A null pointer in a record leaves the setting as it
// was.
void saveLanguageConfigValues(std::string_view type, config::Configuration& cfg, const TargetFormFields& fields) {
  auto lang = cfg.Languages.find(std::string(type));
  if (lang == cfg.Languages.end()) return;
  for (const auto& [name, rec] : fields.All()) {
    if (const auto* flag = std::get_if<std::shared_ptr<bool>>(&rec->Value); flag && *flag) {
      lang->second.Cfg[name] = sr::AnyValue(**flag);
    } else if (const auto* text = std::get_if<std::shared_ptr<std::string>>(&rec->Value); text && *text) {
      const std::string& t = **text;
      std::int64_t n = 0;
      const char* begin = t.data();
      const char* end = t.data() + t.size();
      // `from_chars` accepts a leading minus but no plus, so the plus is stepped over by hand.
      if (begin != end && *begin == '+') ++begin;
      auto [ptr, ec] = std::from_chars(begin, end, n);
      // Text is stored as a number only if all of it fits an `int64`: "42" and "+42" give 42,
      // while "4x", an empty text and a number out of range stay text. The last condition keeps
      // "+-5" as text, which would otherwise parse as -5 once the plus is skipped.
      const bool digitsOnly = begin != end && ptr == end && ec == std::errc() && !(t.size() > 1 && t[0] == '+' && t[1] == '-');
      if (digitsOnly) {
        lang->second.Cfg[name] = sr::AnyValue(n);
      } else {
        lang->second.Cfg[name] = sr::AnyValue(t);
      }
    } else if (const auto* i = std::get_if<std::int64_t>(&rec->Value)) {
      lang->second.Cfg[name] = sr::AnyValue(*i);
    }
  }
}

// Points the dev container at the file the target is generated from: the source's output if it has
// one, otherwise its first input with environment variables expanded, or as written if that fails.
// An unknown source, or one with neither, leaves the configuration alone.
void setDevContainerDefaults(config::Configuration& cfg, const wf::Workflow& workflow, const wf::Target& target) {
  if (target.Target != "go" && target.Target != "typescript" && target.Target != "python") return;
  auto it = workflow.Sources.find(target.Source);
  if (it == workflow.Sources.end()) return;
  const wf::Source& src = it->second;
  std::string path;
  if (src.Output) {
    path = *src.Output;
  } else if (!src.Inputs.empty()) {
    const std::string loc = src.Inputs[0].Location.str();
    auto expanded = support::text::ExpandEnv(loc);
    path = expanded ? *expanded : loc;
  } else {
    return;
  }
  // Starts from the settings already present so that only these two fields change.
  config::DevContainers dc = cfg.Generation.DevContainers.value_or(config::DevContainers{});
  dc.Enabled = true;
  dc.SchemaPath = path;
  cfg.Generation.DevContainers = std::move(dc);
}

void setEnvVarPrefixDefaults(config::Configuration& cfg, const wf::Target& target, std::string_view className) {
  const std::string& t = target.Target;
  if (t != "go" && t != "typescript" && t != "python" && t != "mcp-typescript") return;
  auto lang = cfg.Languages.find(t);
  if (lang == cfg.Languages.end()) return;
  // "MyCompanySDK" becomes "MYCOMPANYSDK", with no separators between words. The cast matters
  // because `toupper` is undefined for negative `char` values.
  std::string upper(className);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  lang->second.Cfg["envVarPrefix"] = sr::AnyValue(upper);
}

support::Result<config::Configuration> PromptForTargetConfig(const std::string& targetName, const wf::Workflow& workflow,
                                                             const wf::Target& target, const config::Configuration* existing,
                                                             const Quickstart* quickstart) {
  const std::string& type = target.Target;
  config::Configuration cfg;
  // A configuration without languages is treated like none at all: the defaults replace it and its
  // other settings are not carried over.
  if (existing && !existing->Languages.empty()) {
    cfg = *existing;
  } else {
    auto made = config::GetDefaultConfig(true, Installed().LanguageDefaults, {{type, true}});
    if (!made) {
      return std::unexpected(support::Errorf("error generating config for target %s of type %s: %w", targetName, type, made.error()));
    }
    cfg = std::move(*made);
  }
  // An existing configuration without this type's entry still needs one for the answers.
  if (!cfg.Languages.contains(type)) cfg.Languages[type] = config::LanguageConfig{};

  std::string className;
  std::vector<std::string> suggestions{"MyCompanySDK"};
  if (!quickstart && !cfg.Generation.SDKClassName.empty()) {
    className = cfg.Generation.SDKClassName;
    suggestions = {className};
  }
  std::vector<std::shared_ptr<term::Field>> fields;
  if (quickstart && !quickstart->SDKName.empty()) {
    className = UpperCamelCase(quickstart->SDKName);
  } else {
    fields.push_back(createSDKNamePrompt(&className, suggestions));
  }
  // The value is written back at the end whether or not it was asked. A guided run therefore
  // stores an empty URL, and a `postman` target keeps the one it had.
  std::string baseURL = quickstart ? std::string() : cfg.Generation.BaseServerURL;
  if (!quickstart && type != "postman") fields.push_back(createBaseServerURLPrompt(&baseURL));
  // The inputs write through pointers to the locals above, so the form must finish before
  // `className` is passed on below. It is skipped when a guided run already has an SDK name.
  if (!fields.empty()) {
    auto opts = Titles(type, targetName);
    auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{term::NewGroup(std::move(fields))}), opts);
    if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  }

  auto settings = Installed().ConfigFields(type);
  if (!settings) return std::unexpected(settings.error());
  auto specific = TargetSpecificForms(type, &cfg, *settings, quickstart, className);
  if (!specific) return std::unexpected(specific.error());
  if (!specific->Groups.empty()) {
    auto opts = Titles(type, targetName);
    auto form = charm::NewForm(std::make_shared<term::Form>(specific->Groups), opts);
    if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  }
  saveLanguageConfigValues(type, cfg, *specific->Fields);
  cfg.Generation.SDKClassName = className;
  cfg.Generation.BaseServerURL = baseURL;
  // Runs after the answers are saved because the prefix overwrites `envVarPrefix`. No answer is
  // lost: of the guided rows only `cli` asks for it, and the function leaves that type out.
  if (quickstart) {
    setDevContainerDefaults(cfg, workflow, target);
    setEnvVarPrefixDefaults(cfg, target, className);
  }
  return cfg;
}

// Each target starts from fresh defaults, as no existing configuration is passed. Results are
// keyed by target name, so two targets of one language stay apart. The first error stops the loop,
// and configurations stored before it remain.
support::Result<int> configBaseForm(const support::Context&, Quickstart& quickstart) {
  for (const auto& [name, target] : quickstart.WorkflowFile->Targets) {
    wf::Target copy = target;
    auto cfg = PromptForTargetConfig(name, *quickstart.WorkflowFile, copy, nullptr, &quickstart);
    if (!cfg) return std::unexpected(cfg.error());
    quickstart.LanguageConfigs[name] = std::make_shared<config::Configuration>(std::move(*cfg));
  }
  return 0;
}

}  // namespace cli::prompts
