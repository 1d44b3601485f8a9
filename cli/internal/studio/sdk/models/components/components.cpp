#include "cli/internal/studio/sdk/models/components/components.h"

#include <nlohmann/json.hpp>

#include <array>

namespace cli::studio::components {

namespace {
constexpr std::array<std::string_view, 12> kSteps = {
    "Started",      "Exiting",       "Linting",       "Completed",      "Cancelling",     "Overlaying",
    "Transforming", "Compiling SDK", "Fetching spec", "Generating SDK", "Uploading spec", "Updating README"};
}  // namespace

support::Error Step::UnmarshalJSON(std::string_view json) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    return support::New(e.what());
  }
  if (!value.is_string()) {
    return support::Errorf("json: cannot unmarshal %s into Go value of type string", std::string(value.type_name()));
  }
  const std::string text = value.get<std::string>();
  for (std::string_view s : kSteps) {
    if (s == text) {
      *this = Step(text);
      return {};
    }
  }
  return support::Errorf("invalid value for Step: %v", text);
}

VANTOREL_RECORD(TargetSpecificInputs, "components.TargetSpecificInputs", VANTOREL_FIELD(Config, R"(json:"config")"));
VANTOREL_RECORD(RunStreamOptions, "components.RunStreamOptions", VANTOREL_FIELD(GenSteps, R"(json:"genSteps")"),
                VANTOREL_FIELD(FileStatus, R"(json:"fileStatus")"));
VANTOREL_RECORD(RunRequestBody, "components.RunRequestBody", VANTOREL_FIELD(Overlay, R"(json:"overlay,omitempty")"),
                VANTOREL_FIELD(Input, R"(json:"input,omitempty")"),
                VANTOREL_FIELD(Targets, R"(json:"targets,omitempty")"),
                VANTOREL_FIELD(Disconnect, R"(json:"disconnect")"),
                VANTOREL_FIELD(Stream, R"(json:"stream,omitempty")"));
VANTOREL_RECORD(Diagnostic, "components.Diagnostic", VANTOREL_FIELD(Message, R"(json:"message")"),
                VANTOREL_FIELD(Severity, R"(json:"severity")"), VANTOREL_FIELD(Line, R"(json:"line,omitempty")"),
                VANTOREL_FIELD(Path, R"(json:"path,omitempty")"), VANTOREL_FIELD(Type, R"(json:"type")"),
                VANTOREL_FIELD(HelpMessage, R"(json:"helpMessage,omitempty")"));
VANTOREL_RECORD(SourceResponseData, "components.SourceResponseData", VANTOREL_FIELD(SourceID, R"(json:"sourceID")"),
                VANTOREL_FIELD(Input, R"(json:"input")"), VANTOREL_FIELD(Overlay, R"(json:"overlay")"),
                VANTOREL_FIELD(OverlayPath, R"(json:"overlayPath")"), VANTOREL_FIELD(Output, R"(json:"output")"),
                VANTOREL_FIELD(Diagnosis, R"(json:"diagnosis,omitempty")"));
VANTOREL_RECORD(FileData, "components.FileData", VANTOREL_FIELD(Name, R"(json:"name")"),
                VANTOREL_FIELD(Path, R"(json:"path")"), VANTOREL_FIELD(Content, R"(json:"content")"));
VANTOREL_RECORD(TargetRunSummary, "components.TargetRunSummary", VANTOREL_FIELD(TargetID, R"(json:"targetID")"),
                VANTOREL_FIELD(SourceID, R"(json:"sourceID")"),
                VANTOREL_FIELD(OutputDirectory, R"(json:"output_directory")"),
                VANTOREL_FIELD(Language, R"(json:"language")"), VANTOREL_FIELD(Readme, R"(json:"readme,omitempty")"),
                VANTOREL_FIELD(GenYaml, R"(json:"gen_yaml,omitempty")"));
VANTOREL_RECORD(Auth, "components.Auth", VANTOREL_FIELD(AuthHeader, R"(json:"authHeader")"),
                VANTOREL_FIELD(AuthSecret, R"(json:"authSecret")"));
VANTOREL_RECORD(Document, "components.Document", VANTOREL_FIELD(Location, R"(json:"location")"),
                VANTOREL_FIELD(Auth, R"(json:"auth,omitempty")"));
VANTOREL_RECORD(FallbackCodeSamples, "components.FallbackCodeSamples");
VANTOREL_RECORD(Publishing, "components.Publishing");
VANTOREL_RECORD(OverlayDocument, "components.OverlayDocument", VANTOREL_FIELD(Location, R"(json:"location")"),
                VANTOREL_FIELD(Auth, R"(json:"auth,omitempty")"),
                VANTOREL_FIELD(Contents, R"(json:"contents,omitempty")"));
VANTOREL_RECORD(Overlay, "components.Overlay",
                VANTOREL_FIELD(FallbackCodeSamples, R"(json:"fallbackCodeSamples,omitempty")"),
                VANTOREL_FIELD(Document, R"(json:"document,omitempty")"));
VANTOREL_RECORD(SourceRegistry, "components.SourceRegistry", VANTOREL_FIELD(Location, R"(json:"location,omitempty")"),
                VANTOREL_FIELD(Tags, R"(json:"tags,omitempty")"));
VANTOREL_RECORD(Source, "components.Source", VANTOREL_FIELD(Inputs, R"(json:"inputs,omitempty")"),
                VANTOREL_FIELD(Overlays, R"(json:"overlays,omitempty")"),
                VANTOREL_FIELD(Output, R"(json:"output,omitempty")"),
                VANTOREL_FIELD(Ruleset, R"(json:"ruleset,omitempty")"),
                VANTOREL_FIELD(Registry, R"(json:"registry,omitempty")"));
VANTOREL_RECORD(CodeSamples, "components.CodeSamples", VANTOREL_FIELD(Output, R"(json:"output,omitempty")"),
                VANTOREL_FIELD(Registry, R"(json:"registry,omitempty")"));
VANTOREL_RECORD(Target, "components.Target", VANTOREL_FIELD(Target, R"(json:"target")"),
                VANTOREL_FIELD(Source, R"(json:"source")"), VANTOREL_FIELD(Output, R"(json:"output,omitempty")"),
                VANTOREL_FIELD(Publishing, R"(json:"publishing,omitempty")"),
                VANTOREL_FIELD(CodeSamples, R"(json:"codeSamples,omitempty")"));
VANTOREL_RECORD(Workflow, "components.Workflow", VANTOREL_FIELD(Version, R"(json:"version")"),
                VANTOREL_FIELD(VantorelVersion, R"(json:"vantorelVersion")"),
                VANTOREL_FIELD(Sources, R"(json:"sources")"), VANTOREL_FIELD(Targets, R"(json:"targets")"));
VANTOREL_RECORD(RunResponseData, "components.RunResponseData", VANTOREL_FIELD(Step, R"(json:"step")"),
                VANTOREL_FIELD(IsPartial, R"(json:"isPartial")"),
                VANTOREL_FIELD(LintingReportLink, R"(json:"lintingReportLink,omitempty")"),
                VANTOREL_FIELD(SourceResult, R"(json:"sourceResult")"),
                VANTOREL_FIELD(TargetResults, R"(json:"targetResults")"),
                VANTOREL_FIELD(Workflow, R"(json:"workflow")"),
                VANTOREL_FIELD(WorkingDirectory, R"(json:"workingDirectory")"),
                VANTOREL_FIELD(Took, R"(json:"took")"), VANTOREL_FIELD(Error, R"(json:"error,omitempty")"));
VANTOREL_RECORD(OverlayCompareRequestBody, "components.OverlayCompareRequestBody",
                VANTOREL_FIELD(Before, R"(json:"before")"), VANTOREL_FIELD(After, R"(json:"after")"));
VANTOREL_RECORD(OverlayCompareResponse, "components.OverlayCompareResponse",
                VANTOREL_FIELD(Overlay, R"(json:"overlay")"));
VANTOREL_RECORD(SuggestResponse, "components.SuggestResponse", VANTOREL_FIELD(Overlay, R"(json:"overlay")"));

}  // namespace cli::studio::components
