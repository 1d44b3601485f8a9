/*
 * Parses an OpenAPI document, validates it and decides whether the generator may run on it.
 * LoadAndValidateDoc is the core of both ways in: loadAndValidateDocument wraps it in the validate
 * step, while Validate and ValidateWithOpts serve a validation-only run, which may still start the
 * generator and add its error to the result. Findings from parsing are first adjusted by
 * ReportOperationReferences, then passed to the validator together with the document. The members
 * validationOnly and result are shared: the first picks the default ruleset and so has to be set
 * before validateDoc, the second receives what the validator found.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "generator/pkg/errors/errors.h"
#include "generator/internal/env/env.h"
#include "generator/pkg/generate/generator.h"
#include "openapi/openapi/openapi.h"
#include "openapi/validation/validation.h"
#include "support/yaml/node.h"

namespace generator::generate {

namespace {

// The default ruleset is the recommended one when only validating and the generation one
// otherwise; validateDoc also looks up the generation ruleset by this name to learn whether its
// rules are in use.
constexpr std::string_view kGenerationRuleset = "vantorel-generation";
constexpr std::string_view kRecommendedRuleset = "vantorel-recommended";

namespace ya = support::yaml;
namespace ov = ::openapi::validation;

// The value of `key` in a mapping node, or null.
ya::NodePtr MappingValue(const ya::NodePtr& mapping, std::string_view key, ya::NodePtr* keyNode = nullptr) {
  // Null in gives null out, so lookups can be chained without checks, as with the operation and
  // its `$ref` below.
  if (!mapping || mapping->Kind != ya::Kind::Mapping) return nullptr;
  // Content alternates keys and values, so i moves by two; the first of two equal keys wins.
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    if (mapping->Content[i] && mapping->Content[i]->Value == key) {
      if (keyNode) *keyNode = mapping->Content[i];
      return mapping->Content[i + 1];
    }
  }
  return nullptr;
}

// A `$ref` where an Operation Object belongs (`paths./pets.get: {$ref: ...}`) is no reference
// OpenAPI knows: the loader takes the mapping for an operation without `responses`. Each such
// place becomes one finding that says so, in place of the missing-`responses` finding at the
// same mapping, which names no cause.
void ReportOperationReferences(const ::openapi::openapi::OpenAPI& doc, std::vector<support::Error>& findings) {
  // Other keys of a path item are not visited, so a `$ref` to the whole item, which OpenAPI
  // allows, yields no finding.
  static constexpr std::string_view kMethods[] = {"get", "put", "post", "delete", "options", "head", "patch", "trace", "query"};
  ya::NodePtr root = doc.GetRootNode();
  // The root may be a document node that wraps the mapping.
  if (root && root->Kind == ya::Kind::Document && !root->Content.empty()) root = root->Content[0];
  const ya::NodePtr paths = MappingValue(root, "paths");
  if (!paths || paths->Kind != ya::Kind::Mapping) return;
  std::vector<std::pair<int, int>> places;  // line and column of each operation mapping
  for (std::size_t i = 0; i + 1 < paths->Content.size(); i += 2) {
    const ya::NodePtr& item = paths->Content[i + 1];
    for (std::string_view method : kMethods) {
      const ya::NodePtr op = MappingValue(item, method);
      ya::NodePtr refKey;
      const ya::NodePtr ref = MappingValue(op, "$ref", &refKey);
      if (!ref) continue;
      // The position of the operation's mapping, not of the `$ref` key, because the
      // missing-`responses` finding is compared with it below.
      places.emplace_back(op->Line, op->Column);
      findings.push_back(ov::MakeError(ov::Error{
          .UnderlyingError = support::Errorf(
              "`$ref` is not allowed in place of an Operation Object (%s %s refers to %q): OpenAPI allows a reference "
              "to a whole path item only; bundle the document first, so that each operation is written in place",
              std::string(method), paths->Content[i] ? paths->Content[i]->Value : std::string(), ref->Value),
          .Node = refKey ? refKey : op,
          .Severity = ov::SeverityError,
          .Rule = std::string(ov::RuleValidationInvalidReference),
          .Fix = nullptr,
          .DocumentLocation = ""}));
    }
  }
  if (places.empty()) return;
  // Both text and position must match, so an operation elsewhere that simply lacks `responses`
  // keeps its finding. The text has to equal the wording of the incoming finding: if that changes,
  // both findings appear for one place.
  std::erase_if(findings, [&](const support::Error& e) {
    const auto* f = support::As<ov::Error>(e);
    if (!f || e.Message().find("`operation.responses` is required") == std::string::npos) return false;
    const std::pair<int, int> at{f->GetLineNumber(), f->GetColumnNumber()};
    return std::find(places.begin(), places.end(), at) != places.end();
  });
}

}  // namespace

// Findings do not make the load fail; they come back beside the document for the validator.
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

// The bool in the result says whether the generator may run. As a side effect doc.Validator is
// set, before the document is validated.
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
  // With a custom ruleset that uses no generation rules, a generation stops here with an error,
  // while a validation-only run goes on and returns false, unless the debug switch below turns it
  // to true.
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
  MemoryMark("loaded");
  // Has to come before validateDoc, which receives the adjusted findings.
  if (doc.Doc) ReportOperationReferences(*doc.Doc, loaded->Findings);
  // The flag can only switch validationOnly on; passing false leaves the member as it was.
  if (validationOnlyFlag) validationOnly = true;
  auto validated = validateDoc(ctx, doc, workingDir, loaded->Findings);
  if (!validated) return std::unexpected(validated.error());
  openAPIVersion = doc.Doc->GetOpenAPI();
  if (analytics) {
    analytics->OpenAPIVersion = openAPIVersion;
    analytics->DocTitle = doc.Doc->GetInfo().GetTitle();
    // The first server that is not null gives the URL.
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

// A failure is told by a non-empty Errs in the returned value. Checksum is filled only when the
// generator is to run.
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
    // The caller gets the whole list through Errs; the short error returned here only marks the
    // step as failed.
    if (result->HasFatalErrors()) {
      out.Errs = result->GetValidationErrors();
      return support::New("validation errors");
    }
    for (const support::Error& finding : result->GetValidationErrors()) log->Info(finding.Message());
    out.RunGenerator = outcome->RunGenerator;
    if (out.RunGenerator) out.Checksum = getSchemaChecksum(schema);
    return {};
  });
  // Covers a step that failed without filling Errs, so that its error still reaches the caller.
  if (stepErr && out.Errs.empty()) out.Errs = {stepErr};
  return out;
}

support::Result<ValidationResultPtr> Generator::Validate(const support::Context& ctx, std::string_view schema,
                                                         std::string_view schemaPath, bool isRemote,
                                                         std::string_view workingDir) {
  // The empty Target makes ValidateWithOpts use go.
  return ValidateWithOpts(ctx, ValidateOpts{.Schema = std::string(schema),
                                            .SchemaPath = std::string(schemaPath),
                                            .IsRemote = isRemote,
                                            .WorkingDir = std::string(workingDir),
                                            .Target = ""});
}

support::Result<ValidationResultPtr> Generator::ValidateWithOpts(const support::Context& parent, const ValidateOpts& opts) {
  // The callback needs the address of the member, since result is assigned only after
  // LoadAndValidateDoc returns; through the pointer it then sees the new value. It must not be
  // called once this generator is gone.
  ValidationResultPtr* resultSlot = &result;
  warningLogger = std::make_shared<logging::WarningLogger>(
      validationOnly,
      [resultSlot](const support::Error& err) {
        // Other kinds of error are not added, and nothing is added while there is no result.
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
    // Usage is recorded for a document that failed to load as well, but not when Init fails.
    recordUsage(ctx, "validate", {outcome.error()}, analytics);
    return std::unexpected(outcome.error());
  }
  result = outcome->Result;
  Errors runErrors;
  if (!result->HasFatalErrors() && outcome->RunGenerator) {
    std::string docChecksum = getSchemaChecksum(opts.Schema);
    std::string configChecksum;
    // A failed config checksum does not stop the run; the string just stays empty.
    if (auto c = config::GetConfigChecksum(outDir, std::vector<config::Option>{config::WithFileSystem(&Files())})) {
      configChecksum = *c;
    }
    subsystem::VersionInputs inputs = versionInputs(doc, docChecksum, configChecksum);
    auto ran = startGenerate(ctx, "validate", doc, analytics, inputs);
    if (!ran) {
      // A generator failure does not become the return value: the caller gets a result and has to
      // look for errors in it.
      result->AppendError(ran.error());
      runErrors.push_back(ran.error());
    }
  }
  recordUsage(ctx, "validate", runErrors, analytics);
  return result;
}

}  // namespace generator::generate
