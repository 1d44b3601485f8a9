#include "generator/pkg/errors/errors.h"
#include "generator/internal/env/env.h"
#include "generator/pkg/generate/generator.h"

namespace generator::generate {

namespace {

constexpr std::string_view kGenerationRuleset = "vantorel-generation";
constexpr std::string_view kRecommendedRuleset = "vantorel-recommended";

}  // namespace

support::Result<Generator::LoadedDocument> Generator::loadOpenAPIDoc(const support::Context& ctx,
                                                                    const document::DocumentInfo& doc) {
  auto loaded = ::openapi::openapi::UnmarshalBytes(ctx, doc.Schema);
  if (!loaded) {
    return std::unexpected(errors::MakeError(errors::ValidationError{.Message = "failed to load document",
                                                                     .Node = nullptr,
                                                                     .Cause = loaded.error(),
                                                                     .Severity = errors::SeverityError,
                                                                     .Rule = ""}));
  }
  return LoadedDocument{std::move(loaded->first), std::move(loaded->second)};
}

support::Result<std::pair<ValidationResultPtr, bool>> Generator::validateDoc(const support::Context& ctx,
                                                                             document::DocumentInfo& doc,
                                                                             std::string_view workingDir,
                                                                             const std::vector<support::Error>& findings) {
  ValidatorOptions options;
  options.CliVersion = cliVersion;
  if (!workingDir.empty()) options.WorkingDir = std::string(workingDir);
  if (!validationRuleset.empty()) options.Ruleset = validationRuleset;
  options.UniformSeverity = validationOnly;
  options.ParseValidOperations = parseValidOperations;
  std::string_view defaultRuleset = validationOnly ? kRecommendedRuleset : kGenerationRuleset;
  if (!services.Validator) return std::unexpected(support::New("the generation validator is not available"));
  auto validator = services.Validator->NewValidator(*subsystem, defaultRuleset, options);
  if (!validator) return std::unexpected(validator.error());
  doc.Validator = *validator;
  ValidationResultPtr res = (*validator)->ValidateDocument(ctx, doc, findings, target);
  if (!res) return std::unexpected(support::New("validation result is nil"));
  auto rulesets = (*validator)->GetRulesets();
  bool used = (*validator)->AreRulesUsed(rulesets[std::string(kGenerationRuleset)]);
  if (!used && !validationOnly) {
    return std::unexpected(support::New("generation must validate against the generation ruleset"));
  }
  return std::make_pair(res, used || env::DebugInferDiscriminators());
}

support::Result<validationResult> Generator::LoadAndValidateDoc(const support::Context& ctx, document::DocumentInfo& doc,
                                                                AnalyticsData* analytics, std::string_view workingDir,
                                                                bool validationOnlyFlag) {
  auto loaded = loadOpenAPIDoc(ctx, doc);
  if (!loaded) return std::unexpected(loaded.error());
  doc.Doc = loaded->Doc;
  if (validationOnlyFlag) validationOnly = true;
  auto validated = validateDoc(ctx, doc, workingDir, loaded->Findings);
  if (!validated) return std::unexpected(validated.error());
  openAPIVersion = doc.Doc->GetOpenAPI();
  if (analytics) {
    analytics->OpenAPIVersion = openAPIVersion;
    analytics->DocTitle = doc.Doc->GetInfo().GetTitle();
    for (const auto& server : doc.Doc->GetServers()) {
      if (server) {
        analytics->ServerURL = server->GetURL();
        break;
      }
    }
    if (const auto& contact = doc.Doc->GetInfo().GetContact()) {
      analytics->SupportEmail = contact->GetEmail();
      analytics->SupportURL = contact->GetURL();
    }
  }
  return validationResult{.RunGenerator = validated->second, .Result = validated->first};
}

Generator::ValidateStep Generator::loadAndValidateDocument(const support::Context& ctx, std::string_view schema,
                                                           std::string_view schemaPath, bool isRemote,
                                                           AnalyticsData& analytics) {
  ValidateStep out;
  out.Doc.Schema = std::string(schema);
  out.Doc.SchemaPath = std::string(schemaPath);
  out.Doc.IsRemote = isRemote;
  support::Error stepErr = withStep(ctx, StepValidate, [&](const support::Context& c) -> support::Error {
    auto outcome = LoadAndValidateDoc(c, out.Doc, &analytics, outDir, false);
    if (!outcome) {
      out.Errs = {outcome.error()};
      return outcome.error();
    }
    result = outcome->Result;
    if (result->HasFatalErrors()) {
      out.Errs = result->GetValidationErrors();
      return support::New("validation errors");
    }
    for (const support::Error& finding : result->GetValidationErrors()) log->Info(finding.Message());
    out.RunGenerator = outcome->RunGenerator;
    if (out.RunGenerator) out.Checksum = getSchemaChecksum(schema);
    return {};
  });
  if (stepErr && out.Errs.empty()) out.Errs = {stepErr};
  return out;
}

support::Result<ValidationResultPtr> Generator::Validate(const support::Context& ctx, std::string_view schema,
                                                         std::string_view schemaPath, bool isRemote,
                                                         std::string_view workingDir) {
  return ValidateWithOpts(ctx, ValidateOpts{.Schema = std::string(schema),
                                            .SchemaPath = std::string(schemaPath),
                                            .IsRemote = isRemote,
                                            .WorkingDir = std::string(workingDir),
                                            .Target = ""});
}

support::Result<ValidationResultPtr> Generator::ValidateWithOpts(const support::Context& parent, const ValidateOpts& opts) {
  ValidationResultPtr* resultSlot = &result;
  warningLogger = std::make_shared<logging::WarningLogger>(
      validationOnly,
      [resultSlot](const support::Error& err) {
        if (*resultSlot && support::As<errors::ValidationError>(err)) (*resultSlot)->Insert(err);
      },
      !warningLoggerDisabled);
  support::Context ctx = logging::WithWarningLogger(logging::WithLogger(parent, log), warningLogger);

  std::string targetName = opts.Target.empty() ? "go" : opts.Target;
  if (support::Error err = Init(ctx, targetName, "")) return std::unexpected(err);
  validationOnly = true;
  AnalyticsData analytics;
  document::DocumentInfo doc{.Doc = nullptr, .Schema = opts.Schema, .SchemaPath = opts.SchemaPath,
                             .IsRemote = opts.IsRemote, .Validator = nullptr};
  auto outcome = LoadAndValidateDoc(ctx, doc, &analytics, opts.WorkingDir, true);
  if (!outcome) {
    recordUsage(ctx, "validate", {outcome.error()}, analytics);
    return std::unexpected(outcome.error());
  }
  result = outcome->Result;
  Errors runErrors;
  if (!result->HasFatalErrors() && outcome->RunGenerator) {
    std::string docChecksum = getSchemaChecksum(opts.Schema);
    std::string configChecksum;
    if (auto c = config::GetConfigChecksum(outDir, std::vector<config::Option>{config::WithFileSystem(&Files())})) {
      configChecksum = *c;
    }
    subsystem::VersionInputs inputs = versionInputs(doc, docChecksum, configChecksum);
    auto ran = startGenerate(ctx, "validate", doc, analytics, inputs);
    if (!ran) {
      result->AppendError(ran.error());
      runErrors.push_back(ran.error());
    }
  }
  recordUsage(ctx, "validate", runErrors, analytics);
  return result;
}

}  // namespace generator::generate
