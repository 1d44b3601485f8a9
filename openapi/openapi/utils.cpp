// The whole-document resolution pass over the document walk.
#include "openapi/openapi/utils.h"

#include <concepts>
#include <optional>
#include <utility>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/walk.h"
#include "openapi/references/prefetch.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi {

namespace {

// What the pass can resolve: the nine reference wrappers and the referenceable schema. The set
// is closed at compile time, so no other kind can be handed over.
template <class R>
concept Resolvable = std::same_as<R, ReferencedPathItem> || std::same_as<R, ReferencedParameter> ||
                     std::same_as<R, ReferencedHeader> || std::same_as<R, ReferencedExample> ||
                     std::same_as<R, ReferencedRequestBody> || std::same_as<R, ReferencedResponse> ||
                     std::same_as<R, ReferencedLink> || std::same_as<R, ReferencedCallback> ||
                     std::same_as<R, ReferencedSecurityScheme> || std::same_as<R, WalkSchema>;

// `opts` carry the root document as `TargetDocument` and `SkipValidation` off: what both a
// wrapper's and a schema's `Resolve` make of the pass's options (whose `TargetDocument` is
// null), so that neither copies them for every reference.
template <Resolvable R>
references::Outcome resolveAny(const support::Context& ctx, R* object, const references::ResolveOptions& opts) {
  if (!object || !object->IsReference() || object->IsResolved()) return {};
  return object->Resolve(ctx, opts);
}

}  // namespace

std::string joinReferenceChain(const std::vector<std::string>& chain) { return references::JoinChain(chain); }

namespace {

// Whether a discriminator's mapping value is a schema name rather than a reference: no "#" or
// "/" in it, and no file name ending (a name may hold dots, but "pet.yaml" names a file).
bool IsSchemaName(std::string_view value) {
  if (value.find_first_of("#/") != std::string_view::npos) return false;
  for (std::string_view ending : {".yaml", ".yml", ".json"})
    if (value.size() > ending.size() && value.ends_with(ending)) return false;
  return true;
}

}  // namespace

references::Outcome ResolveDiscriminatorMappingValue(const support::Context& ctx, std::string_view value,
                                                     const references::ResolveOptions& opts) {
  auto probe = std::make_shared<jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>>();
  probe->Left = std::make_shared<jsonschema::oas3::Schema>();
  probe->Left->Ref.emplace(IsSchemaName(value) ? "#/components/schemas/" + std::string(value) : std::string(value));
  references::Outcome out = probe->Resolve(ctx, opts);
  if (out.Err) out.Err = support::Errorf("discriminator mapping %q: %w", std::string(value), out.Err);
  return out;
}

references::Outcome OpenAPI::ResolveAllReferences(const support::Context& ctx, const ResolveAllOptions& opts) {
  // Repeats of a resolution made in this pass are answered from its memo (see
  // `references::detail::ResolveMemo`); the options hand it to every resolution of the pass.
  const support::reflect::AnyValue root(this);
  references::detail::ResolveMemo memo(root, opts.DisableExternalRefs);
  references::ResolveOptions shared{.RootDocument = root,
                                    .TargetLocation = opts.OpenAPILocation,
                                    .TargetDocument = root,
                                    .DisableExternalRefs = opts.DisableExternalRefs,
                                    .VirtualFS = opts.VirtualFS,
                                    .HTTPClient = opts.HTTPClient,
                                    .SkipValidation = false,
                                    .Access = opts.Access,
                                    .Memo = &memo};
  references::PinAccess(shared);
  // One deadline for the whole pass, fetches included; the documents of remote references
  // fetched ahead, in parallel, each URL once.
  support::Context pass = ctx;
  std::optional<support::CancelFunc> cancel;
  if (opts.Timeout.count() > 0) {
    auto [bounded, stop] = support::WithTimeout(ctx, opts.Timeout);
    pass = std::move(bounded);
    cancel = std::move(stop);
  }
  struct CancelAtEnd {
    std::optional<support::CancelFunc>& c;
    ~CancelAtEnd() {
      if (c) (*c)();
    }
  } cancelAtEnd{cancel};
  if (!opts.DisableExternalRefs && !shared.RootDocument.IsNil()) {
    if (support::yaml::NodePtr tree = GetRootNode())
      references::PrefetchRemoteDocuments(pass, tree, shared, {.MaxParallel = opts.MaxParallelFetches});
  }
  std::vector<support::Error> findings;
  std::vector<support::Error> errors;

  // Every callback gathers and answers success, so the walk never stops at a failed reference.
  auto gather = [&]<class R>(R* object) -> support::Error {
    references::Outcome out = resolveAny(pass, object, shared);
    for (auto& f : out.Findings) findings.push_back(std::move(f));
    if (out.Err) errors.push_back(std::move(out.Err));
    return {};
  };
  Matcher m;
  m.ReferencedPathItem = gather;
  m.ReferencedParameter = gather;
  m.Schema = gather;
  m.ReferencedHeader = gather;
  m.ReferencedExample = gather;
  m.ReferencedRequestBody = gather;
  m.ReferencedResponse = gather;
  m.ReferencedLink = gather;
  m.ReferencedCallback = gather;
  m.ReferencedSecurityScheme = gather;
  m.Discriminator = [&](Discriminator* d) -> support::Error {
    if (const auto mapping = jsonschema::oas3::GetMapping(d)) {
      mapping->All()([&](const std::string&, const std::string& value) {
        if (value.empty()) return true;
        references::Outcome out = ResolveDiscriminatorMappingValue(ctx, value, shared);
        for (auto& f : out.Findings) findings.push_back(std::move(f));
        if (out.Err) errors.push_back(std::move(out.Err));
        return true;
      });
    }
    return {};
  };

  // The pass needs no locations.
  WalkObjects(pass, this, [&](const WalkItem& item) {
    (void)item.Match(m);
    return true;
  });
  return {std::move(findings), support::Join(errors)};
}

}  // namespace openapi::openapi
