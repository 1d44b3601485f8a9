#include "cli/internal/validation/validation.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "cli/internal/ci/github/summary.h"
#include "cli/internal/log/generator_adapter.h"
#include "config/lint/lint.h"
#include "core/auth/session.h"
#include "core/download/download.h"
#include "core/events/keys.h"
#include "core/events/telemetry.h"
#include "generator/internal/document/document.h"
#include "generator/internal/validation/rulesets.h"
#include "generator/internal/validation/validator.h"
#include "generator/pkg/errors/errors.h"
#include "generator/internal/subsystem/services.h"
#include "generator/pkg/generate/generator.h"
#include "openapi/openapi/openapi.h"
#include "openapi/validation/validation.h"
#include "support/text/html.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/text/strings.h"
#include "support/yaml/yaml.h"

namespace cli::validation {

namespace gen = generator::generate;
namespace gerr = generator::errors;
namespace gval = generator::validation;
using support::text::EscapeHTML;

const std::vector<std::string>& builtInRulesets() {
  // The validator's own list, so that every name accepted here runs its rules.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (std::string_view n : gval::KnownRulesetNames()) out.emplace_back(n);
    return out;
  }();
  return names;
}

namespace {

// Keeps the first `max - 1` findings and one that counts the rest, so the list holds `max`.
void Cap(std::vector<support::Error>& list, int max, const char* what) {
  if (max <= 0 || list.size() <= static_cast<std::size_t>(max)) return;
  const std::size_t left = list.size() - static_cast<std::size_t>(max) + 1;
  list.resize(static_cast<std::size_t>(max) - 1);
  list.push_back(support::Errorf("and %d more %s", left, what));
}

// The lint report: one table row per finding, in the order of the lint.
std::string HTMLReport(std::string_view schemaPath, const ValidationResult& r) {
  std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Lint report</title></head><body>\n";
  out += "<h1>Lint report</h1>\n<p>" + EscapeHTML(schemaPath) + "</p>\n<p>" + EscapeHTML(r.Status) + "</p>\n";
  out += "<table>\n<tr><th>severity</th><th>line</th><th>rule</th><th>message</th></tr>\n";
  for (const support::Error& e : r.AllErrors) {
    std::string severity = "error", rule, line;
    std::string message = e.Message();
    if (const auto* v = support::As<gerr::ValidationError>(e)) {
      severity = v->Severity;
      rule = v->Rule;
      if (v->GetLineNumber() > 0) line = std::to_string(v->GetLineNumber());
      message = v->Message;
      if (v->Cause) message += ": " + v->Cause.Message();
    } else if (const auto* u = support::As<gerr::UnsupportedError>(e)) {
      severity = "unsupported";
      if (u->GetLineNumber() > 0) line = std::to_string(u->GetLineNumber());
      message = u->Message;
    }
    out += "<tr><td>" + EscapeHTML(severity) + "</td><td>" + line + "</td><td>" + EscapeHTML(rule) + "</td><td>" +
           EscapeHTML(message) + "</td></tr>\n";
  }
  out += "</table>\n</body></html>\n";
  return out;
}

// The generation validator run on its own, for a target the generator cannot set up: the same
// rulesets, `lint.yaml` and findings as the generator's validation pass, without its target
// set-up.
support::Result<std::shared_ptr<gen::ValidationResult>> ValidatorFindings(const support::Context& ctx,
                                                                          const ValidateArgs& args) {
  auto loaded = ::openapi::openapi::UnmarshalBytes(ctx, args.Schema);
  if (!loaded) return std::unexpected(loaded.error());
  const std::string* version = ctx.Value(core::events::VersionContextKey);
  std::vector<gval::Option> opts = {gval::WithCliVersion(version ? *version : std::string())};
  if (!args.WorkingDir.empty()) opts.push_back(gval::WithWorkingDir(args.WorkingDir));
  if (!args.Ruleset.empty()) opts.push_back(gval::WithRuleset(args.Ruleset));
  if (args.ParseValidOperations) opts.push_back(gval::WithParseValidOperations());
  auto validator = gval::NewValidator(nullptr, gval::kRulesetRecommended, opts);
  if (!validator) return std::unexpected(validator.error());
  generator::document::DocumentInfo info{.Doc = loaded->first,
                                         .Schema = std::string(args.Schema),
                                         .SchemaPath = args.SchemaPath,
                                         .IsRemote = args.IsRemote,
                                         .Validator = *validator};
  const std::string target = args.Target.empty() ? "go" : args.Target;
  return std::shared_ptr<gen::ValidationResult>(
      (*validator)->ValidateDocument(ctx, info, loaded->second, target, target, ""));
}

// Whether the generator can set up a run for the target: the target catalogue knows it.
bool GeneratorKnowsTarget(std::string_view target) {
  auto catalogue = generator::subsystem::DefaultCatalogue();
  return catalogue && (target == "terraform" || catalogue->IsSupportedSDKTemplateName(target) ||
                       catalogue->IsSupportedMCPTemplateName(target));
}

}  // namespace

void sortFindings(ValidationResult& r, std::vector<support::Error> findings, std::vector<support::Error> warnings,
                  const OutputLimits* limits) {
  r.AllErrors = std::move(findings);
  for (const support::Error& e : r.AllErrors) {
    if (const auto* v = support::As<gerr::ValidationError>(e)) {
      // The typed finding itself, not whatever wrapped it.
      support::Error typed = gerr::MakeError(*v);
      if (v->Severity == gerr::SeverityWarn) {
        r.Warnings.push_back(std::move(typed));
      } else if (v->Severity == gerr::SeverityError) {
        r.Errors.push_back(std::move(typed));
      } else {
        r.Infos.push_back(std::move(typed));
      }
    } else if (const auto* u = support::As<gerr::UnsupportedError>(e)) {
      r.Warnings.push_back(gerr::MakeError(*u));
    } else {
      r.Errors.push_back(e);
    }
  }
  for (support::Error& w : warnings) r.Warnings.push_back(std::move(w));
  if (limits) {
    Cap(r.Warnings, limits->MaxWarnings, "warnings");
    Cap(r.Errors, limits->MaxErrors, "errors");
  }
  if (!r.Errors.empty()) {
    r.Status = std::string(kStatusInvalid);
  } else if (!r.Warnings.empty()) {
    r.Status = std::string(kStatusWarnings);
  } else {
    r.Status = std::string(kStatusValid);
  }
}

support::Result<std::shared_ptr<gen::ValidationResult>> generatorFindings(const support::Context& ctx,
                                                                          const ValidateArgs& args,
                                                                          ValidationResult& result);
support::Result<ValidationResultPtr> finishResult(const support::Context& ctx, const ValidateArgs& args,
                                                  const log::Logger& logger, const ValidationResultPtr& result,
                                                  const std::shared_ptr<gen::ValidationResult>& validated);

namespace {

// Whether `text` may hold a top-level key `key`: a cheap look before a full parse.
bool MayHaveKey(std::string_view text, std::string_view key) {
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    std::size_t end = at + key.size();
    if (end < text.size() && text[end] == '"') ++end;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    if (end < text.size() && text[end] == ':') return true;
  }
  return false;
}

// The text of the top-level key's scalar value, if the document's root mapping has the key.
std::optional<std::string> TopLevelValue(const support::yaml::Node* root, std::string_view key) {
  if (!root || root->Kind != support::yaml::Kind::Mapping) return std::nullopt;
  for (std::size_t i = 0; i + 1 < root->Content.size(); i += 2) {
    const support::yaml::Node* k = root->Content[i].get();
    if (!k || k->Value != key) continue;
    const support::yaml::Node* v = support::yaml::FollowAliases(root->Content[i + 1].get());
    return v && v->Kind == support::yaml::Kind::Scalar ? v->Value : std::string();
  }
  return std::nullopt;
}

}  // namespace

support::Error checkDocumentKind(std::string_view schema, std::string_view schemaPath) {
  if (!MayHaveKey(schema, "swagger") && !MayHaveKey(schema, "swaggerVersion")) return {};
  auto tree = support::yaml::Parse(schema);
  if (!tree || !*tree) return {};  // the lint reports what does not parse
  const support::yaml::Node* root = tree->get();
  if (root->Kind == support::yaml::Kind::Document) root = root->Content.empty() ? nullptr : root->Content[0].get();
  root = support::yaml::FollowAliases(root);
  if (TopLevelValue(root, "openapi")) return {};
  const std::string path = schemaPath.empty() ? std::string("<document>") : std::string(schemaPath);
  if (auto version = TopLevelValue(root, "swagger")) {
    const std::string named = version->empty() ? std::string("Swagger") : "Swagger " + *version;
    return support::Errorf(
        "this is a %s document, not OpenAPI 3.x: convert it with `vantorel openapi transform convert-swagger "
        "--schema %s --out openapi.yaml` and lint the result",
        named, path);
  }
  if (auto version = TopLevelValue(root, "swaggerVersion")) {
    const std::string named = version->empty() ? std::string("Swagger 1.x") : "Swagger " + *version;
    return support::Errorf(
        "this is a %s document, not OpenAPI 3.x: `vantorel openapi transform convert-swagger` converts Swagger 2.0 "
        "documents to OpenAPI 3.0; bring it to Swagger 2.0 or OpenAPI 3.x first, then lint the result",
        named);
  }
  return {};
}

support::Error checkRuleset(const support::Context& ctx, const ValidateArgs& args) {
  if (args.Ruleset.empty()) return {};
  const auto& builtIn = builtInRulesets();
  if (std::find(builtIn.begin(), builtIn.end(), args.Ruleset) != builtIn.end()) return {};
  // Looked for where the validator looks: the working directory, the schema's folder and the
  // folders above it, the home directory.
  gval::options where;
  where.workingDir = args.WorkingDir;
  auto found = gval::loadLintYAML(ctx, args.SchemaPath, where);
  if (!found) {
    // A pattern that does not compile is left to the validator, which reports it as a finding.
    if (support::Is(found.error(), ::config::lint::ErrInvalidPattern)) return {};
    return found.error();
  }
  if (found->Lint && found->Lint->Rulesets.contains(args.Ruleset)) return {};
  const std::string known = support::text::Join(builtIn, ", ");
  if (!found->Lint) {
    return support::Errorf("unknown ruleset %q: the built-in rulesets are %s, and no .vantorel/lint.yaml defines more",
                           args.Ruleset, known);
  }
  std::vector<std::string> own;
  for (const auto& [name, _] : found->Lint->Rulesets) own.push_back(name);
  return support::Errorf("unknown ruleset %q: the built-in rulesets are %s, and %s defines %s", args.Ruleset, known,
                         found->Path, own.empty() ? std::string("none") : support::text::Join(own, ", "));
}

namespace {

void KeepOperations(ValidationResult& r, const std::shared_ptr<gen::ValidationResult>& validated) {
  if (!validated) return;
  r.ValidOperations = validated->GetValidOperations();
  r.InvalidOperations = validated->GetInvalidOperations();
}

}  // namespace

support::Result<ValidationResultPtr> Validate(const support::Context& ctx, const ValidateArgs& args,
                                              const log::Logger& logger) {
  if (support::Error err = checkDocumentKind(args.Schema, args.SchemaPath)) return std::unexpected(err);
  if (support::Error err = checkRuleset(ctx, args)) return std::unexpected(err);
  auto result = std::make_shared<ValidationResult>();
  const std::string target = args.Target.empty() ? "go" : args.Target;
  std::shared_ptr<gen::ValidationResult> validated;
  if (!GeneratorKnowsTarget(target)) {
    // A build without the target's generator (no templates installed for it) cannot set up a
    // generation run; the document is then checked by the generation validator alone, which
    // is what that run's validation step does before anything of the target.
    auto checked = ValidatorFindings(ctx, args);
    if (!checked) return std::unexpected(checked.error());
    validated = std::move(*checked);
    sortFindings(*result, validated->GetValidationErrors(), {}, args.Limits);
  } else {
    auto checked = generatorFindings(ctx, args, *result);
    if (!checked) return std::unexpected(checked.error());
    validated = std::move(*checked);
  }
  KeepOperations(*result, validated);
  return finishResult(ctx, args, logger, result, validated);
}

support::Result<std::shared_ptr<gen::ValidationResult>> generatorFindings(const support::Context& ctx,
                                                                          const ValidateArgs& args,
                                                                          ValidationResult& result) {
  std::vector<gen::GeneratorOptions> options = {
      gen::WithDontWrite(),
      gen::WithLogger(log::GeneratorLogger(log::From(ctx).WithFormatter(log::PrefixedFormatter))),
      gen::WithRunLocation("cli"),
      gen::WithWarningLoggerDisabled(),
  };
  if (args.ParseValidOperations) options.push_back(gen::WithParseValidOperations());
  if (!args.Ruleset.empty()) options.push_back(gen::WithValidationRuleset(args.Ruleset));
  auto g = gen::New(std::move(options));
  if (!g) return std::unexpected(g.error());
  auto validated = (*g)->ValidateWithOpts(ctx, gen::ValidateOpts{.Schema = std::string(args.Schema),
                                                                 .SchemaPath = args.SchemaPath,
                                                                 .IsRemote = args.IsRemote,
                                                                 .WorkingDir = args.WorkingDir,
                                                                 .Target = args.Target});
  if (!validated) return std::unexpected(validated.error());
  sortFindings(result, *validated ? (*validated)->GetValidationErrors() : std::vector<support::Error>{},
               (*g)->GetWarnings(), args.Limits);
  return *validated;
}

support::Result<ValidationResultPtr> finishResult(const support::Context& ctx, const ValidateArgs& args,
                                                  const log::Logger& logger, const ValidationResultPtr& result,
                                                  const std::shared_ptr<gen::ValidationResult>& validated) {
  if (!core::auth::IsTelemetryDisabled(ctx) && !args.SkipReport) {
    // The validator's own linting report; the plain table for a result that has none.
    std::string page = validated ? validated->GenerateReport() : std::string();
    if (page.empty()) page = HTMLReport(args.SchemaPath, *result);
    auto report = reports::UploadReport(ctx, page, reports::kTypeLinting);
    if (report) {
      if (!report->Message.empty()) logger.Info(report->Message);
      result->Report = std::move(*report);
    } else {
      // The report could not even be written locally; the lint itself stands.
      logger.Warnf("failed to write lint report: %s", report.error().Message());
    }
  }
  if (core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctx)) {
    event->LintReportErrorCount = static_cast<std::int64_t>(result->Errors.size());
    event->LintReportWarningCount = static_cast<std::int64_t>(result->Warnings.size());
    event->LintReportInfoCount = static_cast<std::int64_t>(result->Infos.size());
  }
  return result;
}

std::pair<ValidationResultPtr, support::Error> ValidateOpenAPI(const support::Context& ctx,
                                                                const ValidateOpenAPIArgs& args) {
  const log::Logger logger = log::From(ctx);
  logger.Info("Linting OpenAPI document...\n");

  std::string bytes;
  bool isRemote = false;
  support::fs::FS& files = support::fs::OS();
  // A location that is no URL is a local file, and a missing one is reported as such rather
  // than as a download that could not start.
  if (files.Exists(args.SchemaPath) || args.SchemaPath.find("://") == std::string::npos) {
    auto read = support::fs::ReadRegularFile(files, args.SchemaPath);
    if (!read) return {nullptr, support::Errorf("failed to get schema contents: %w", read.error())};
    bytes = std::move(*read);
  } else {
    auto fetched = core::download::Fetch(ctx, args.SchemaPath, args.Header, args.Token);
    if (!fetched) return {nullptr, support::Errorf("failed to get schema contents: %w", fetched.error())};
    bytes = std::move(fetched->Body);
    isRemote = true;
  }

  std::string associated = args.SchemaPath;
  if (associated.starts_with("/repo/")) associated.erase(0, 6);
  const log::Logger findings = logger.WithAssociatedFile(associated).WithFormatter(log::PrefixedFormatter);

  auto validated = Validate(ctx,
                            ValidateArgs{.Schema = bytes,
                                         .SchemaPath = args.SchemaPath,
                                         .Limits = args.Limits,
                                         .IsRemote = isRemote,
                                         .Ruleset = args.Ruleset,
                                         .WorkingDir = args.WorkingDir,
                                         .ParseValidOperations = args.ParseValidOperations,
                                         .SkipReport = args.SkipReport,
                                         .Target = args.Target},
                            logger);
  if (!validated) return {nullptr, validated.error()};
  const ValidationResultPtr& r = *validated;

  for (const support::Error& e : r->Infos) findings.Info("", log::Err(e));
  for (const support::Error& e : r->Warnings) findings.Warn("", log::Err(e));
  for (const support::Error& e : r->Errors) findings.Error("", log::Err(e));
  logger.Infof("\nOpenAPI document linting complete. %d errors, %d warnings, %d hints\n", r->Errors.size(),
               r->Warnings.size(), r->Infos.size());
  // In GitHub Actions the findings also go to the job's step summary.
  ci::github::GenerateLintingSummary(ctx, args.Source, r->Status, r->AllErrors, r->Report ? r->Report->URL : "");

  if (r->Errors.empty()) {
    if (!r->Warnings.empty()) {
      logger.Warn(r->Status);
    } else {
      logger.Success(r->Status);
    }
    return {r, {}};
  }
  return {r, support::New(r->Status)};
}

bool LooksLikeAnOpenAPISpecContent(std::string_view content) {
  auto tree = support::yaml::Parse(content);
  if (!tree || !*tree) return false;
  const support::yaml::Node* n = tree->get();
  if (n->Kind == support::yaml::Kind::Document) n = n->Content.empty() ? nullptr : n->Content[0].get();
  n = support::yaml::FollowAliases(n);
  if (!n || n->Kind != support::yaml::Kind::Mapping) return false;
  bool openapi = false, info = false, paths = false;
  for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
    const support::yaml::Node* k = support::yaml::FollowAliases(n->Content[i].get());
    if (!k) continue;
    openapi = openapi || k->Value == "openapi";
    info = info || k->Value == "info";
    paths = paths || k->Value == "paths";
  }
  return openapi && info && paths;
}

bool LooksLikeAnOpenAPISpec(std::string_view path) {
  auto bytes = support::fs::ReadRegularFile(support::fs::OS(), path);
  return bytes && LooksLikeAnOpenAPISpecContent(*bytes);
}

}  // namespace cli::validation
