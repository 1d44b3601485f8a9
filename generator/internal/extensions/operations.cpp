/*
 * Turns raw extension nodes into checked values for the generator. The export, hook and rate limit
 * readers take the same path: an empty map or a missing key gives an empty optional, otherwise the
 * node is decoded into a record, checked where rules exist, and returned by value. The record
 * tables below supply the keys that decoding looks for. Callers have to tell three outcomes apart:
 * an error, no extension, and a value. The parameter switches instead fall back to a plain default
 * or to the parameter's own field.
 */
#include "generator/internal/extensions/operations.h"

#include <set>

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/naming.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

// The tag texts are the keys as they stand in the document, so editing one changes which input is
// accepted.
VANTOREL_RECORD(PublicExport, "extensions.PublicExport", VANTOREL_FIELD(Group, "yaml:group"),
                VANTOREL_FIELD(Name, "yaml:name"), VANTOREL_FIELD(Representation, "yaml:representation,omitempty"));
VANTOREL_RECORD(ReactHookQueryKey, "extensions.ReactHookQueryKey",
                VANTOREL_FIELD(IncludeRequestBody, "yaml:includeRequestBody"));
VANTOREL_RECORD(ReactHook, "extensions.ReactHook", VANTOREL_FIELD(Disabled, "yaml:disabled"),
                VANTOREL_FIELD(Name, "yaml:name"), VANTOREL_FIELD(Type, "yaml:type"),
                VANTOREL_FIELD(QueryKey, "yaml:queryKey"));
VANTOREL_RECORD(WindowStrategy, "extensions.WindowStrategy", VANTOREL_FIELD(Rate, "yaml:rate"),
                VANTOREL_FIELD(Period, "yaml:period"));
VANTOREL_RECORD(RateLimit, "extensions.RateLimit", VANTOREL_FIELD(Strategy, "yaml:strategy"),
                VANTOREL_FIELD(SlidingWindow, "yaml:sliding_window"), VANTOREL_FIELD(Identifier, "yaml:identifier"),
                VANTOREL_FIELD(Description, "yaml:description"));

namespace {

namespace yaml = support::yaml;

std::string TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  // A non-space character exists here, so the second search also succeeds. For " g " both
  // positions are 1 and the length is 1 - 1 + 1 = 1.
  return std::string(s.substr(b, s.find_last_not_of(kSpace) - b + 1));
}

}  // namespace

PublicExport PublicExport::Normalize() const {
  PublicExport out{.Group = TrimSpace(Group), .Name = TrimSpace(Name), .Representation = TrimSpace(Representation)};
  // The comparison runs on the trimmed text, so " model " is also stored as empty. Case is kept,
  // which makes "Model" fail the later representation check.
  if (out.Representation == "model") out.Representation.clear();
  return out;
}

// Representation is tested untrimmed, so call this on a normalised export. A blank entry marked
// "model" then counts as zero, while a blank entry marked "input" does not and is reported for its
// missing group.
bool PublicExport::IsZero() const { return TrimSpace(Group).empty() && TrimSpace(Name).empty() && Representation.empty(); }

// The separator keeps the parts distinct: group "a" with name "bc" and group "ab" with name "c"
// would otherwise give the same key. Fields are joined as stored, so normalise first or equal
// exports may differ.
std::string PublicExport::Key() const { return Group + '\x01' + Name + '\x01' + Representation; }

support::Result<std::optional<std::vector<PublicExport>>> Extensions::HandlePublicExportsExtension(
    const ExtensionMap* ext) const {
  using Out = std::optional<std::vector<PublicExport>>;
  if (::openapi::extensions::Len(ext) == 0) return Out();
  auto [node, found] = findExtension(ext, Extension::Exports);
  if (!found || !node) return Out();
  const std::string name(Name(Extension::Exports));
  std::vector<PublicExport> read;
  // The value may be a list or a single mapping. The list form is tried first, and its error is
  // kept because that is the one wrapped if the single form fails too.
  if (support::Error listErr = yaml::Decode(node, read)) {
    PublicExport one;
    if (yaml::Decode(node, one)) {
      return std::unexpected(Invalid("failed to unmarshal " + name, node, errors::ErrExtensionUnmarshal.Wrap(listErr)));
    }
    // Assigning replaces whatever the failed list decoding may have left behind.
    read = {std::move(one)};
  }
  std::vector<PublicExport> out;
  std::set<std::string> seen;
  for (const auto& entry : read) {
    PublicExport e = entry.Normalize();
    // Blank entries are dropped before the required checks, which would otherwise reject them.
    if (e.IsZero()) continue;
    if (e.Group.empty()) return std::unexpected(Invalid(name + ".group is required", node));
    if (e.Name.empty()) return std::unexpected(Invalid(name + ".name is required", node));
    if (!e.Representation.empty() && e.Representation != "input") {
      return std::unexpected(Invalid(name + ".representation must be \"model\" or \"input\"", node));
    }
    // The key is built before the move empties the export. The first of several equal exports is
    // kept, and document order is preserved.
    if (seen.insert(e.Key()).second) out.push_back(std::move(e));
  }
  // If every entry was blank this is a present but empty list, which differs from the empty
  // optional returned when the extension is absent.
  return Out(std::move(out));
}

support::Result<std::optional<ReactHook>> Extensions::HandleReactHookExtension(
    const ::openapi::openapi::Operation* op) const {
  const ExtensionMap* ext = op ? op->Extensions.get() : nullptr;
  if (::openapi::extensions::Len(ext) == 0) return std::optional<ReactHook>();
  auto [node, found] = findExtension(ext, Extension::ReactHook);
  if (!found || !node) return std::optional<ReactHook>();
  const std::string name(Name(Extension::ReactHook));
  ReactHook hook;
  if (support::Error err = yaml::Decode(node, hook)) return std::unexpected(Invalid("failed to unmarshal " + name, node, err));
  // The default has to be set before the check below, which would refuse an empty type.
  if (hook.Type.empty()) hook.Type = "infer";
  if (hook.Type != "infer" && hook.Type != "query" && hook.Type != "mutation") {
    return std::unexpected(Invalid(name + ": react hook type must be either 'infer' or 'query' or 'mutation'", node));
  }
  // Only an explicit "mutation" conflicts with the flag. "infer" passes, since the kind of hook is
  // not settled at this point.
  if (hook.Type == "mutation" && hook.QueryKey && hook.QueryKey->IncludeRequestBody) {
    return std::unexpected(Invalid(name + ": queryKey.includeRequestBody only applies to query hooks", node));
  }
  return std::optional<ReactHook>(std::move(hook));
}

support::Result<std::optional<std::vector<RateLimit>>> Extensions::HandleDocsRateLimitExtension(
    const ::openapi::openapi::Operation* op) const {
  using Out = std::optional<std::vector<RateLimit>>;
  const ExtensionMap* ext = op ? op->Extensions.get() : nullptr;
  if (::openapi::extensions::Len(ext) == 0) return Out();
  auto [node, found] = findExtension(ext, Extension::DocsRateLimits);
  if (!found || !node) return Out();
  std::vector<RateLimit> limits;
  // Only a list is accepted here, with no single-mapping form as for exports. Strategy and period
  // texts are taken as written.
  if (support::Error err = yaml::Decode(node, limits)) {
    return std::unexpected(Invalid("failed to unmarshal " + std::string(Name(Extension::DocsRateLimits)), node, err));
  }
  return Out(std::move(limits));
}

support::Result<std::optional<bool>> Extensions::HandleResponseFilterExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<bool>();
  auto [node, found] = findExtension(ext, Extension::ResponseFilter);
  if (!found || !node) return std::optional<bool>();
  support::Error failure;
  if (node->Kind != yaml::Kind::Scalar) {
    failure = UnsupportedKind(*node);
  } else if (auto b = ParseBool(node->Value)) {
    // A present false is returned as a filled optional, so callers must test for presence before
    // they test the value.
    return std::optional<bool>(*b);
  } else {
    failure = support::Errorf("failed to parse boolean value: %w",
                              support::Errorf("parsing %q: not a boolean", node->Value));
  }
  return std::unexpected(support::Errorf("failed to parse extension value: %w", failure));
}

support::Result<std::pair<std::optional<NameOverride>, bool>> Extensions::HandleOperationParameterNameExtension(
    const ::openapi::openapi::Parameter* param) const {
  using Out = std::pair<std::optional<NameOverride>, bool>;
  if (!param) return Out{std::nullopt, false};
  auto list = handleNameOverrideExtension(param->Extensions.get(), true);
  if (!list) return std::unexpected(list.error());
  if (!*list || (*list)->empty()) return Out{std::nullopt, false};
  NameOverride o;
  o.ParameterName = param->Name;
  // Only the first override counts, paired with the parameter's current name so that the caller
  // can match the two.
  o.Name = (**list)[0].Name;
  return Out{std::move(o), true};
}

support::Result<bool> Extensions::HandleAllowEmptyQueryParameterValueExtension(
    const ::openapi::openapi::Parameter* param) const {
  return getExtensionValue<bool>(GetResolvedName(Extension::AllowEmptyValue), param ? param->Extensions.get() : nullptr,
                                 false);
}

bool Extensions::DoesParamAllowReserved(const ::openapi::openapi::Parameter* param) const {
  if (!param) return false;
  if (::openapi::extensions::Len(param->Extensions.get()) > 0) {
    auto [node, found] = findExtension(param->Extensions.get(), Extension::ParamEncodingOverride);
    // Once the extension is present it decides alone: any value other than the exact scalar
    // "allowReserved" gives false, even if the parameter itself sets allowReserved to true.
    if (found) return node && node->Kind == yaml::Kind::Scalar && node->Value == "allowReserved";
  }
  return param->GetAllowReserved();
}

}  // namespace generator::extensions
