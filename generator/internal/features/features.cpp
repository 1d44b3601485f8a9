/*
 * Answers questions about what a target's template can do by calling functions of its features.ts
 * script, and keeps the record of which features a generation uses. FeatureExecutor sends its
 * questions through runFunctionWithCache, which caches one answer per key and turns a failed or
 * empty answer into a default; the callers then check the kind of the value and throw
 * InternalError on a mismatch. Features sits on top: RecordFeatureUsage fills a set after asking
 * the executor, and GetUsedFeatures closes that set to further recording and pairs each feature
 * with its version. New loads the script and joins the two.
 */
#include "generator/internal/features/features.h"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "generator/internal/executor/values.h"
#include "generator/internal/versioning/versioning.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"

namespace generator::features {

namespace js = support::js;

namespace {

// The warning of each feature by value; "%s" is the target name. None: recording the feature
// unsupported is an internal error.
constexpr std::array<std::optional<std::string_view>, kFeatureCount> kWarnings{{
    {"%s is not supported"},  // core
    {"request bodies are not supported for GET operations in %s clients"},  // getRequestBodies
    {}, // flattening
    {"global security is not supported in %s clients"},  // globalSecurity
    {"per operation security is not supported in %s clients"},  // methodSecurity
    {"global server urls are not supported in %s clients"},  // globalServerURLs
    {"per operation/path server urls are not supported in %s clients"},  // methodServerURLs
    {"x-vantorel-globals extension not supported in %s clients"},  // globals
    {"x-vantorel-globals-hidden extension not supported in %s clients"},  // hiddenGlobals
    {"x-vantorel-enums extension not supported in %s clients"},  // enums
    {"open enums are not supported in %s clients"},  // openEnums
    {"x-vantorel-server-id extension not supported in %s clients"},  // serverIDs
    {"x-vantorel-name-override extension not supported in %s clients"},  // nameOverrides
    {"x-vantorel-include extension not supported in %s clients"},  // includes
    {"x-vantorel-docs extensions not supported in %s clients"},  // docs
    {"x-vantorel-usage-example and x-vantorel-example extensions not supported in %s clients"},  // examples
    {"x-vantorel-group extension not supported in %s clients"},  // groups
    {"x-vantorel-deprecation-message and x-vantorel-deprecation-replacement extensions not supported in %s clients"},  // deprecations
    {"x-vantorel-retries extension not supported in %s clients"},  // retries
    {"x-vantorel-pagination extension not supported in %s clients"},  // pagination
    {"input/output models are not supported in %s clients"},  // inputOutputModels
    {"x-vantorel-ignore extension not supported in %s clients"},  // ignores
    {"x-vantorel-type-override extension not supported in %s clients"},  // typeOverrides
    {"x-vantorel-errors and x-vantorel-error-message extensions not supported in %s clients"},  // errors
    {}, // errorUnions
    {}, // acceptHeaders
    {}, // unions
    {}, // sliceUnions
    {}, // multiLevelTagging
    {}, // downloadStreams
    {"format: bigint is not supported in %s clients"},  // bigint
    {"format: decimal is not supported in %s clients"},  // decimal
    {"format: set is not supported in %s clients"},  // sets
    {"dev containers is not supported in %s clients"},  // devContainers
    {}, // constsAndDefaults
    {}, // defaultArrays
    {}, // defaultObjects
    {}, // additionalProperties
    {"tests are not supported in %s clients"},  // tests
    {"tag based ordering is not supported in %s clients"},  // tagBasedOrdering
    {}, // disallowCircularRefs
    {"server-sent events are not supported in %s clients"},  // serverEvents
    {"server-sent event sentinels are not supported in %s clients"},  // serverEventsSentinels
    {"url based pagination is not supported in %s clients"},  // urlBasedPagination
    {"response format is not supported in %s clients"},  // responseFormat
    {}, // oauth2ClientCredentials
    {}, // oauth2Password
    {}, // webhooks
    {}, // webhookHandlers
    {}, // callbacks
    {}, // sdkHooks
    {}, // additionalDependencies
    {"nullable values are not supported in %s clients"},  // nullables
    {}, // uploadStreams
    {}, // globalSecurityFlattening
    {}, // globalSecurityCallbacks
    {}, // intellisenseMarkdownSupport
    {"strings with format:int64 or format:float64 are not supported in %s clients"},  // stringNumberFormats
    {"method argument customization is not supported in %s clients"},  // methodArguments
    {}, // multipartFileContentType
    {"request body flattening is not supported in %s clients"},  // flatRequests
    {"operation timeouts are not supported in %s clients"},  // operationTimeout
    {"default enabled retries is not supported in %s clients"},  // defaultEnabledRetries
    {"deepObject style parameters is not supported in %s clients"},  // deepObjectParams
    {"env var security usage is not supported in %s clients"},  // envVarSecurityUsage
    {}, // envVarGlobals
    {}, // customSecuritySchemes
    {}, // mockServer
    {}, // enumUnions
    {}, // allowReserved
    {"react hooks are not supported in %s clients"},  // reactQueryHooks
    {"custom code regions are not supported in %s clients"},  // customCodeRegions
    {"mcp servers are not supported in %s sdks"},  // mcpServer
    {}, // jsonlResponses
    {"Configurable Module name is not supported in %s sdks"},  // configurableModuleName
    {"examples directory configuration is not supported in %s clients"},  // examplesDirectory
    {}, // transformJq
    {}, // operationPolling
    {"x-vantorel-model-namespace extension not supported in %s clients"},  // modelNamespaces
    {"x-vantorel-exports extension not supported in %s clients"},  // publicExports
    {"method signature customization is not supported in %s clients"},  // methodSignatures
    {"format: binary is not supported in %s clients"},  // formatBinary
    {"contentMediaType application/json is not supported in %s clients"},  // contentMediaTypeApplicationJSON
    {"format: uuid is not supported in %s clients"},  // uuid
    {"format: duration is not supported in %s clients"},  // duration
}};

}  // namespace

// Returns an empty string both for a value outside the table, such as Feature::Invalid, and for a
// feature whose entry is empty. RecordFeatureUsage relies on that to tell a user-facing warning
// from an internal error.
std::string UnsupportedFeatureWarning(Feature f, std::string_view targetName) {
  auto v = static_cast<std::int64_t>(f);
  if (v < 0 || v >= kFeatureCount || !kWarnings[static_cast<std::size_t>(v)]) return {};
  std::string_view format = *kWarnings[static_cast<std::size_t>(v)];
  std::string out;
  // Only the first "%s" is replaced, and each text in the table must hold one. Without it, at
  // would be npos and at + 2 would wrap to 1, so the text would be appended again from its second
  // character. For Core and "go", at is 0 and the result is "go is not supported".
  std::size_t at = format.find("%s");
  out.append(format.substr(0, at));
  out.append(targetName);
  out.append(format.substr(at + 2));
  return out;
}

// A null config is replaced by an empty one, so the script gets a config value either way. That
// value is built from the member because the parameter may be null or moved from, which requires
// baseTemplateConfig_ to be declared before baseTemplateConfigValue_.
FeatureExecutor::FeatureExecutor(std::unique_ptr<executor::Executor> script,
                                 std::shared_ptr<const TemplateConfig> baseTemplateConfig, types::Target target)
    : executor_(std::move(script)),
      baseTemplateConfig_(baseTemplateConfig ? std::move(baseTemplateConfig) : std::make_shared<const TemplateConfig>()),
      baseTemplateConfigValue_(executor::ToHostOf(*baseTemplateConfig_)),
      target_(std::move(target)) {}

// Runs a script function once per key and remembers the outcome. The arguments are not part of the
// key, so a caller must choose a key that determines them, and must give each function its own
// cache or a key no other function uses.
js::HostValue FeatureExecutor::runFunctionWithCache(const support::Context& ctx, std::string_view function, Cache& cache,
                                                    std::string_view key, const js::HostValue& fallback,
                                                    std::vector<js::HostValue> args) {
  // A hit may also be a stored fallback: a call that failed once is not tried again, even if the
  // script would answer differently now.
  if (auto hit = cache.Get(key)) return *hit;
  js::HostValue answer = fallback;
  // With no executor, the call becomes the same kind of failure as a function the script lacks, so
  // the code below has one path for both.
  auto out = executor_ ? executor_->Run(ctx, function, std::span<const js::HostValue>(args))
                       : support::Result<js::HostValue>(std::unexpected(support::Errorf(
                             "failed to find %s function %s %s", std::string(function), target_.Template, "features.ts")));
  // A failure is not passed on to the caller; it is visible only in this debug line, once per key
  // because the fallback is then cached. A script that returns null or undefined also gets the
  // fallback, but without a log entry.
  if (!out) {
    logging::From(ctx)->Debug(fmt::format("unable to run function {}, defaulting to {}", function, fallback.ToString()),
                              {logging::Err(out.error())});
  } else if (!out->IsNullish()) {
    answer = std::move(*out);
  }
  // Stored before the caller has checked its kind, so an answer of the wrong kind stays cached and
  // makes each later question with this key throw again.
  cache.Set(std::string(key), answer);
  return answer;
}

// The default is false, so a script without the function says no to the question. Truthy values
// are not converted: a string or number answer throws.
bool FeatureExecutor::AskBool(const support::Context& ctx, std::string_view function, Cache& cache, std::string_view key,
                              std::vector<js::HostValue> args) {
  js::HostValue v = runFunctionWithCache(ctx, function, cache, key, js::HostValue(false), std::move(args));
  if (v.kind() != js::HostValue::Kind::Bool) {
    throw InternalError(fmt::format("{} of {} answered a {}, not a boolean", function, target_.Template, v.TypeName()));
  }
  return v.AsBool();
}

// The function takes no arguments, so its own name serves as the key. A missing function gives an
// empty list, while a single item that is not a string rejects the whole answer.
std::vector<std::string> FeatureExecutor::AskNames(const support::Context& ctx, std::string_view function, Cache& cache) {
  js::HostValue v = runFunctionWithCache(ctx, function, cache, function, js::HostValue(js::List{}), {});
  const js::List* list = v.AsList();
  if (!list) throw InternalError(fmt::format("{} of {} answered a {}, not a list", function, target_.Template, v.TypeName()));
  std::vector<std::string> out;
  out.reserve(list->size());
  for (const js::HostValue& item : *list) {
    if (!item.IsString()) {
      throw InternalError(fmt::format("{} of {} listed a {}, not a feature name", function, target_.Template, item.TypeName()));
    }
    out.push_back(item.AsString());
  }
  return out;
}

// Values outside the enum all print as "unknown", so they share one cache entry and the script
// sees that name.
bool FeatureExecutor::IsFeatureSupported(const support::Context& ctx, Feature f) {
  std::string_view name = String(f);
  return AskBool(ctx, "isFeatureSupported", isFeatureSupportedCache_, name, {js::HostValue(name)});
}

// The config goes to the script but not into the key, which holds because it is fixed for the life
// of this executor.
bool FeatureExecutor::IsFeatureEnabled(const support::Context& ctx, Feature f) {
  std::string_view name = String(f);
  return AskBool(ctx, "isFeatureEnabled", isFeatureEnabledCache_, name, {js::HostValue(name), baseTemplateConfigValue_});
}

bool FeatureExecutor::IsFeatureIgnored(const support::Context& ctx, Feature f) {
  std::string_view name = String(f);
  return AskBool(ctx, "isFeatureIgnored", isFeatureIgnoredCache_, name, {js::HostValue(name)});
}

bool FeatureExecutor::IsUnionWrapper(const support::Context& ctx) {
  return AskBool(ctx, "isUnionWrapper", isUnionWrapperCache_, "isUnionWrapper", {});
}

// "0.0.0" stands in when the function is missing, throws or returns undefined for this feature, so
// callers get a version string in those cases too.
std::string FeatureExecutor::GetFeatureVersion(const support::Context& ctx, Feature f) {
  std::string_view name = String(f);
  js::HostValue v = runFunctionWithCache(ctx, "getFeatureVersion", getFeatureVersionCache_, name, js::HostValue("0.0.0"),
                                         {js::HostValue(name)});
  if (!v.IsString()) {
    throw InternalError(fmt::format("getFeatureVersion of {} answered a {}, not a string", target_.Template, v.TypeName()));
  }
  return v.AsString();
}

bool FeatureExecutor::IsReadmeSectionImplemented(const support::Context& ctx, std::string_view section) {
  return AskBool(ctx, "isReadmeSectionImplemented", isReadmeSectionImplementedCache_, section, {js::HostValue(section)});
}

// Shortcut templates are answered before the script is asked, so their scripts need no such
// function and no failure is logged.
bool FeatureExecutor::IsReadmeSectionIgnored(const support::Context& ctx, std::string_view section) {
  if (ShortcutTemplate()) return true;
  return AskBool(ctx, "isReadmeSectionIgnored", isReadmeSectionIgnoredCache_, section, {js::HostValue(section)});
}

// Each listed name maps to true and duplicates collapse; a name that is not listed is absent, not
// false.
std::map<std::string, bool> FeatureExecutor::GetAvailableFeatures(const support::Context& ctx) {
  std::map<std::string, bool> out;
  for (std::string& name : AskNames(ctx, "allSupportedFeatures", allSupportedFeaturesCache_)) out[std::move(name)] = true;
  return out;
}

// The script is asked once, with the placeholder as the id, and the cached header is then adapted
// to each generatedID here. This is why one key is enough for all ids. The placeholder itself
// returns the header unchanged, a real id replaces each occurrence, and an empty id drops the
// lines that hold the placeholder.
std::string FeatureExecutor::GetAutoGeneratedHeader(const support::Context& ctx, std::string_view generatedID) {
  js::HostValue v = runFunctionWithCache(ctx, "getAutoGeneratedHeader", autoGeneratedHeaderCache_, "getAutoGeneratedHeader",
                                         js::HostValue(""), {js::HostValue(kPlaceholderID)});
  if (!v.IsString()) {
    throw InternalError(fmt::format("getAutoGeneratedHeader of {} answered a {}, not a string", target_.Template, v.TypeName()));
  }
  const std::string& header = v.AsString();
  if (generatedID == kPlaceholderID) return header;
  std::string out;
  if (!generatedID.empty()) {
    std::size_t start = 0;
    // The search goes on in the header behind the last match, not in the output, so an inserted id
    // is never scanned again.
    for (std::size_t at = header.find(kPlaceholderID); at != std::string::npos; at = header.find(kPlaceholderID, start)) {
      out.append(header, start, at - start);
      out.append(generatedID);
      start = at + kPlaceholderID.size();
    }
    out.append(header, start);
    return out;
  }
  // The id lines go: every piece between "\n"s that holds the placeholder.
  std::size_t start = 0;
  // Tracks whether a piece has been kept, which an empty out can't tell: a kept blank first line
  // leaves out empty but still needs a newline after it. For "a\nID\n", with ID as the
  // placeholder, the kept pieces are "a" and the empty one after the last newline, giving "a\n".
  bool first = true;
  while (true) {
    std::size_t end = header.find('\n', start);
    std::string_view piece = std::string_view(header).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (piece.find(kPlaceholderID) == std::string_view::npos) {
      if (!first) out += '\n';
      out.append(piece);
      first = false;
    }
    // Must come before start moves on, since npos + 1 is 0 and the loop would begin again at the
    // top of the header.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// A name the enum doesn't know is kept as Feature::Invalid and not dropped, so it shows up as
// "unknown" in GetUsedFeatures.
std::vector<Feature> FeatureExecutor::GetStaticallyUsedFeatures(const support::Context& ctx) {
  std::vector<Feature> out;
  for (const std::string& name : AskNames(ctx, "getStaticallyUsedFeatures", staticallyUsedFeaturesCache_)) {
    out.push_back(FeatureFromString(name));
  }
  return out;
}

// As with README sections, a shortcut template skips each test without consulting the script.
bool FeatureExecutor::IsTestSkipped(const support::Context& ctx, Test t) {
  if (ShortcutTemplate()) return true;
  std::string_view id = String(t);
  return AskBool(ctx, "isTestSkipped", isTestSkippedCache_, id, {js::HostValue(id)});
}

bool FeatureExecutor::CollectGlobalsAndServersModels(const support::Context& ctx) {
  return AskBool(ctx, "collectGlobalsAndServersModels", collectGlobalsAndServersModelsCache_,
                 "collectGlobalsAndServersModels", {});
}

// The executor must not be null, because the methods below dereference it unchecked.
Features::Features(types::Target target, std::unique_ptr<FeatureExecutor> executor,
                   std::shared_ptr<const TemplateConfig> baseTemplateConfig)
    : target_(std::move(target)), executor_(std::move(executor)), baseTemplateConfig_(std::move(baseTemplateConfig)) {}

// The result follows the order of AllFeatures, not the enum values; "uuid", for example, comes
// before "unions". Ignored features are left out here although RecordFeatureUsage accepts them.
std::vector<Feature> Features::GetImplementedFeaturesList(const support::Context& ctx) const {
  std::vector<Feature> out;
  for (Feature f : AllFeatures()) {
    if (executor_->IsFeatureSupported(ctx, f) && !executor_->IsFeatureIgnored(ctx, f)) out.push_back(f);
  }
  return out;
}

// Has three outcomes: a supported or ignored feature joins the set, an unsupported one with a
// warning text is reported but not recorded, and an unsupported one without a text throws. In the
// second case IsFeatureUsed stays false afterwards.
void Features::RecordFeatureUsage(const support::Context& ctx, Feature f) {
  // Checked first, so even a supported or already recorded feature throws once the used features
  // have been handed out; a later addition would be missing from that result.
  if (tooLate_) throw InternalError("cannot record feature usage after GetUsedFeatures has been called");
  if (executor_->IsFeatureSupported(ctx, f) || executor_->IsFeatureIgnored(ctx, f)) {
    featureUsage_.insert(f);
    return;
  }
  std::string warning = UnsupportedFeatureWarning(f, target_.Target);
  if (warning.empty()) {
    throw InternalError(
        fmt::format("feature \"{}\" recorded but not handled likely not documented in features.ts", String(f)));
  }
  logging::LogWarning(ctx, warning, support::Error(errors::ErrUnsupportedFeature));
}

bool Features::IsFeatureUsed(Feature f) const { return featureUsage_.contains(f); }

// Holds recorded features only, each with true. Those the script declares as statically used
// appear in GetUsedFeatures instead.
std::map<std::string, bool> Features::GetFeatureUsage(const support::Context&) const {
  std::map<std::string, bool> out;
  for (Feature f : featureUsage_) out[std::string(String(f))] = true;
  return out;
}

// Only the keys count: {"uuid", false} marks uuid as used. Neither script support nor the freeze
// set by GetUsedFeatures is checked, so this also works after recording has closed. An unknown
// name is stored as Feature::Invalid.
void Features::ReinstateFeatureUsage(const support::Context&, const std::map<std::string, bool>& usage) {
  for (const auto& [name, used] : usage) featureUsage_.insert(FeatureFromString(name));
}

void Features::RegisterReadmeSectionTemplated(std::string_view, Feature) const {}

bool Features::IsFeatureSupported(const support::Context& ctx, std::string_view feature) const {
  return executor_->IsFeatureSupported(ctx, FeatureFromString(feature));
}

// An unknown name becomes Feature::Invalid, which has no warning text, so it throws unless the
// script supports or ignores "unknown".
void Features::RecordFeatureUsage(const support::Context& ctx, std::string_view feature) {
  RecordFeatureUsage(ctx, FeatureFromString(feature));
}

bool Features::IsFeatureUsed(const support::Context&, std::string_view feature) const {
  return IsFeatureUsed(FeatureFromString(feature));
}

// Calling this ends recording for good, while reads and repeated calls still work. Statically used
// features are added to the result only, not to the set, so IsFeatureUsed doesn't report them. A
// feature found in both sources gets one entry, and the version cache makes both lookups agree.
subsystem::FeatureVersions Features::GetUsedFeatures(const support::Context& ctx) {
  tooLate_ = true;
  subsystem::FeatureVersions out;
  for (Feature f : featureUsage_) out[std::string(String(f))] = executor_->GetFeatureVersion(ctx, f);
  for (Feature f : executor_->GetStaticallyUsedFeatures(ctx)) out[std::string(String(f))] = executor_->GetFeatureVersion(ctx, f);
  return out;
}

// The values are the words "true" and "false", not version numbers, although the map type is the
// one GetUsedFeatures fills with versions.
subsystem::FeatureVersions Features::GetAvailableFeatures(const support::Context& ctx) const {
  subsystem::FeatureVersions out;
  for (const auto& [name, on] : executor_->GetAvailableFeatures(ctx)) out[name] = on ? "true" : "false";
  return out;
}

support::Result<bool> Features::ShouldMockServerRegenerate(const support::Context& ctx,
                                                          const subsystem::FeatureVersions& used,
                                                          const subsystem::FeatureVersions& locked) const {
  return versioning::ShouldMockServerRegenerate(ctx, used, locked);
}

// A script that can't be loaded is returned as an error here, unlike a function missing from a
// loaded script, which only leads to defaults later.
support::Result<std::shared_ptr<Features>> New(const support::Context&, const types::Target& target,
                                               std::shared_ptr<const TemplateConfig> baseTemplateConfig) {
  auto script = executor::New(target, "features.ts");
  if (!script) return std::unexpected(script.error());
  // The config is copied here and moved only in the next statement, so both objects share it;
  // moving it here would leave Features with null.
  auto fe = std::make_unique<FeatureExecutor>(std::move(*script), baseTemplateConfig, target);
  return std::make_shared<Features>(target, std::move(fe), std::move(baseTemplateConfig));
}

}  // namespace generator::features
