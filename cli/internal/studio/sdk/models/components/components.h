// The records the studio page and the local studio server exchange as JSON.
//
// Every record is plain data described once for the reflection layer (components.cpp), so
// reading and writing go through `support::reflect::DecodeJSON` / `EncodeJSON` with no
// converter per record. `Marshal` writes compact JSON with <, > and & escaped; `Unmarshal`
// matches members exactly or else without regard to letter case and ignores unknown members.
// Optional members are left out when absent (lists and maps also when empty); `TargetResults`
// of a run event is written as null when absent and as {} when empty.
//
//   components::RunRequestBody body;
//   if (auto err = components::Unmarshal(text, body)) return err;
//   auto json = components::Marshal(event);   // Result<std::string>
//
// Each field has a `Get<Field>` accessor returning its value or the zero value.
//
// Thread-safety: plain values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"

namespace cli::studio::components {

// The step a run event reports: one of the twelve texts below. Reading checks the value;
// writing does not.
struct Step : support::reflect::NamedText<Step> {
  using VantorelCapabilities = support::reflect::Capabilities<support::reflect::JSONDecoder>;
  using NamedText::NamedText;
  support::Error UnmarshalJSON(std::string_view json);
  std::optional<Step> ToPointer() const { return *this; }
};
inline const support::reflect::TypeInfo& VantorelTypeOf(const Step*) {
  static const auto& t = support::reflect::detail::DescribeText<Step>("components.Step");
  return t;
}
inline std::string VantorelTypeName(const Step* p) { return VantorelTypeOf(p).Name(); }

inline const Step StepStarted{"Started"};
inline const Step StepExiting{"Exiting"};
inline const Step StepLinting{"Linting"};
inline const Step StepCompleted{"Completed"};
inline const Step StepCancelling{"Cancelling"};
inline const Step StepOverlaying{"Overlaying"};
inline const Step StepTransforming{"Transforming"};
inline const Step StepCompilingSDK{"Compiling SDK"};
inline const Step StepFetchingSpec{"Fetching spec"};
inline const Step StepGeneratingSDK{"Generating SDK"};
inline const Step StepUploadingSpec{"Uploading spec"};
inline const Step StepUpdatingREADME{"Updating README"};

#define VANTOREL_STUDIO_GET(F) \
  const auto& Get##F() const { return F; }

struct TargetSpecificInputs {
  std::string Config;
  VANTOREL_STUDIO_GET(Config)
};
VANTOREL_DECLARE(TargetSpecificInputs);

struct RunStreamOptions {
  bool GenSteps = false;
  bool FileStatus = false;
  VANTOREL_STUDIO_GET(GenSteps)
  VANTOREL_STUDIO_GET(FileStatus)
};
VANTOREL_DECLARE(RunStreamOptions);

struct RunRequestBody {
  std::optional<std::string> Overlay;
  std::optional<std::string> Input;
  std::optional<std::map<std::string, TargetSpecificInputs>> Targets;
  bool Disconnect = false;
  std::optional<RunStreamOptions> Stream;
  VANTOREL_STUDIO_GET(Overlay)
  VANTOREL_STUDIO_GET(Input)
  VANTOREL_STUDIO_GET(Targets)
  VANTOREL_STUDIO_GET(Disconnect)
  VANTOREL_STUDIO_GET(Stream)
};
VANTOREL_DECLARE(RunRequestBody);

struct Diagnostic {
  std::string Message;
  std::string Severity;
  std::optional<std::int64_t> Line;
  std::vector<std::string> Path;
  std::string Type;
  std::optional<std::string> HelpMessage;
  VANTOREL_STUDIO_GET(Message)
  VANTOREL_STUDIO_GET(Severity)
  VANTOREL_STUDIO_GET(Line)
  VANTOREL_STUDIO_GET(Path)
  VANTOREL_STUDIO_GET(Type)
  VANTOREL_STUDIO_GET(HelpMessage)
};
VANTOREL_DECLARE(Diagnostic);

struct SourceResponseData {
  std::string SourceID;
  std::string Input;
  std::string Overlay;
  std::string OverlayPath;
  std::string Output;
  std::vector<Diagnostic> Diagnosis;
  VANTOREL_STUDIO_GET(SourceID)
  VANTOREL_STUDIO_GET(Input)
  VANTOREL_STUDIO_GET(Overlay)
  VANTOREL_STUDIO_GET(OverlayPath)
  VANTOREL_STUDIO_GET(Output)
  VANTOREL_STUDIO_GET(Diagnosis)
};
VANTOREL_DECLARE(SourceResponseData);

struct FileData {
  std::string Name;
  std::string Path;
  std::string Content;
  VANTOREL_STUDIO_GET(Name)
  VANTOREL_STUDIO_GET(Path)
  VANTOREL_STUDIO_GET(Content)
};
VANTOREL_DECLARE(FileData);

struct TargetRunSummary {
  std::string TargetID;
  std::string SourceID;
  std::string OutputDirectory;
  std::string Language;
  std::optional<FileData> Readme;
  std::optional<FileData> GenYaml;
  VANTOREL_STUDIO_GET(TargetID)
  VANTOREL_STUDIO_GET(SourceID)
  VANTOREL_STUDIO_GET(OutputDirectory)
  VANTOREL_STUDIO_GET(Language)
  VANTOREL_STUDIO_GET(Readme)
  VANTOREL_STUDIO_GET(GenYaml)
};
VANTOREL_DECLARE(TargetRunSummary);

struct Auth {
  std::string AuthHeader;
  std::string AuthSecret;
  VANTOREL_STUDIO_GET(AuthHeader)
  VANTOREL_STUDIO_GET(AuthSecret)
};
VANTOREL_DECLARE(Auth);

struct Document {
  std::string Location;
  std::optional<components::Auth> Auth;
  VANTOREL_STUDIO_GET(Location)
  VANTOREL_STUDIO_GET(Auth)
};
VANTOREL_DECLARE(Document);

struct FallbackCodeSamples {};
VANTOREL_DECLARE(FallbackCodeSamples);
struct Publishing {};
VANTOREL_DECLARE(Publishing);

struct OverlayDocument {
  std::string Location;
  std::optional<components::Auth> Auth;
  std::optional<std::string> Contents;
  VANTOREL_STUDIO_GET(Location)
  VANTOREL_STUDIO_GET(Auth)
  VANTOREL_STUDIO_GET(Contents)
};
VANTOREL_DECLARE(OverlayDocument);

struct Overlay {
  std::optional<components::FallbackCodeSamples> FallbackCodeSamples;
  std::optional<OverlayDocument> Document;
  VANTOREL_STUDIO_GET(FallbackCodeSamples)
  VANTOREL_STUDIO_GET(Document)
};
VANTOREL_DECLARE(Overlay);

struct SourceRegistry {
  std::optional<std::string> Location;
  std::vector<std::string> Tags;
  VANTOREL_STUDIO_GET(Location)
  VANTOREL_STUDIO_GET(Tags)
};
VANTOREL_DECLARE(SourceRegistry);

struct Source {
  std::vector<Document> Inputs;
  std::vector<components::Overlay> Overlays;
  std::optional<std::string> Output;
  std::optional<std::string> Ruleset;
  std::optional<SourceRegistry> Registry;
  VANTOREL_STUDIO_GET(Inputs)
  VANTOREL_STUDIO_GET(Overlays)
  VANTOREL_STUDIO_GET(Output)
  VANTOREL_STUDIO_GET(Ruleset)
  VANTOREL_STUDIO_GET(Registry)
};
VANTOREL_DECLARE(Source);

struct CodeSamples {
  std::optional<std::string> Output;
  std::optional<SourceRegistry> Registry;
  VANTOREL_STUDIO_GET(Output)
  VANTOREL_STUDIO_GET(Registry)
};
VANTOREL_DECLARE(CodeSamples);

struct Target {
  std::string Target;
  std::string Source;
  std::optional<std::string> Output;
  std::optional<components::Publishing> Publishing;
  std::optional<components::CodeSamples> CodeSamples;
  const std::string& GetTarget() const { return Target; }
  VANTOREL_STUDIO_GET(Source)
  VANTOREL_STUDIO_GET(Output)
  VANTOREL_STUDIO_GET(Publishing)
  VANTOREL_STUDIO_GET(CodeSamples)
};
VANTOREL_DECLARE(Target);

struct Workflow {
  std::string Version;
  std::string VantorelVersion;
  std::optional<std::map<std::string, Source>> Sources;
  std::optional<std::map<std::string, components::Target>> Targets;
  VANTOREL_STUDIO_GET(Version)
  VANTOREL_STUDIO_GET(VantorelVersion)
  // A new empty map when absent.
  std::map<std::string, Source> GetSources() const { return Sources.value_or(std::map<std::string, Source>{}); }
  std::map<std::string, components::Target> GetTargets() const {
    return Targets.value_or(std::map<std::string, components::Target>{});
  }
};
VANTOREL_DECLARE(Workflow);

struct RunResponseData {
  components::Step Step;
  bool IsPartial = false;
  std::optional<std::string> LintingReportLink;
  SourceResponseData SourceResult;
  std::optional<std::map<std::string, TargetRunSummary>> TargetResults;
  components::Workflow Workflow;
  std::string WorkingDirectory;
  std::int64_t Took = 0;
  std::optional<std::string> Error;
  VANTOREL_STUDIO_GET(Step)
  VANTOREL_STUDIO_GET(IsPartial)
  VANTOREL_STUDIO_GET(LintingReportLink)
  VANTOREL_STUDIO_GET(SourceResult)
  VANTOREL_STUDIO_GET(Workflow)
  VANTOREL_STUDIO_GET(WorkingDirectory)
  VANTOREL_STUDIO_GET(Took)
  VANTOREL_STUDIO_GET(Error)
  // A new empty map when absent.
  std::map<std::string, TargetRunSummary> GetTargetResults() const {
    return TargetResults.value_or(std::map<std::string, TargetRunSummary>{});
  }
};
VANTOREL_DECLARE(RunResponseData);

struct OverlayCompareRequestBody {
  std::string Before;
  std::string After;
  VANTOREL_STUDIO_GET(Before)
  VANTOREL_STUDIO_GET(After)
};
VANTOREL_DECLARE(OverlayCompareRequestBody);

struct OverlayCompareResponse {
  std::string Overlay;
  VANTOREL_STUDIO_GET(Overlay)
};
VANTOREL_DECLARE(OverlayCompareResponse);

struct SuggestResponse {
  std::string Overlay;
  VANTOREL_STUDIO_GET(Overlay)
};
VANTOREL_DECLARE(SuggestResponse);

#undef VANTOREL_STUDIO_GET

// Compact JSON, members in field order, <, > and & escaped.
template <class T>
support::Result<std::string> Marshal(const T& value) {
  support::json::Options options;
  options.EscapeHTML = true;
  support::reflect::EncodeOptions layout;
  layout.OmitEmptyKeepsRecords = true;
  return support::reflect::EncodeJSON(value, options, layout);
}

// Reads the first JSON value of `text` into `out`; names match exactly or case-insensitively.
template <class T>
support::Error Unmarshal(std::string_view text, T& out) {
  support::reflect::DecodeOptions options;
  options.CaseInsensitiveKeys = true;
  return support::reflect::DecodeJSON(text, out, options);
}

}  // namespace cli::studio::components
