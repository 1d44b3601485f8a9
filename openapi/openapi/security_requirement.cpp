/*
 * Fills a security requirement from its core twin and checks that each scheme name in it can be
 * resolved. Populate turns the core's scope nodes into plain strings and then shares the core,
 * which Validate later uses to place its findings in the source. Validate takes the document from
 * the options, because the names refer to that document's components.
 */
#include "openapi/openapi/security_requirement.h"

#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/url/url.h"

namespace openapi::openapi {

namespace v = validation;
namespace rf = support::reflect;

VANTOREL_RECORD(SecurityRequirement, "openapi.SecurityRequirement",
                VANTOREL_BASE(marshaller::Model<core::SecurityRequirement>, ""), VANTOREL_EMBED(Map, ""));

support::Error SecurityRequirement::Populate(rf::AnyRef source) {
  const core::SecurityRequirement* c = source.As<core::SecurityRequirement>();
  if (!c)
    if (const auto* p = source.As<std::shared_ptr<core::SecurityRequirement>>()) c = p->get();
  if (!c)
    if (const auto* p = source.As<core::SecurityRequirement*>()) c = *p;
  // A null pointer inside an accepted pointer type also ends here. The map has not been touched
  // yet, so a refused source leaves the old entries in place.
  if (!c)
    return support::Errorf("expected *core.SecurityRequirement or core.SecurityRequirement, got %s",
                           source.Valid() ? source.Type().Name() : std::string("<nil>"));
  if (!Map || !Map->IsInitialized()) {
    Map = std::make_shared<ScopeNameMap>();
    Map->Init();
  }
  if (c->Map)
    c->Map->All()([&](const std::string& name, const marshaller::Node<core::ScopeList>& scopes) {
      // An entry whose value was not read as a list is left out.
      if (!scopes.Present) return true;
      std::vector<std::string> names;
      names.reserve(scopes.Value.size());
      for (const auto& s : scopes.Value) names.push_back(s.Value);
      Map->Set(name, std::move(names));
      return true;
    });
  ShareCore(source);
  return {};
}

std::vector<support::Error> SecurityRequirement::Validate(const support::Context&, std::span<const v::Option> opts) {
  const v::Options o = v::MakeOptions(opts);
  const OpenAPI* doc = v::GetContextObject<OpenAPI>(o);
  // A caller's misuse: reported in the list rather than stopping the process.
  if (!doc) {
    // This early return skips SetValidity, so the flag is cleared by hand.
    Valid = false;
    return {support::New("OpenAPI is required")};
  }
  detail::Findings findings;
  const core::SecurityRequirement* c = detail::CoreOf(*this);
  const SecuritySchemeMap* schemes = doc->Components ? doc->Components->SecuritySchemes.get() : nullptr;
  Keys()([&](const std::string& name) {
    if (schemes && schemes->Has(name)) return true;
    // Many plain words parse as relative references, so plainword passes undefined, while bad%zz
    // fails on its broken escape.
    if (support::url::Parse(name)) return true;
    support::Error cause = support::Errorf(
        "securityRequirement scheme %s is not defined in components.securitySchemes and is not a valid URI reference",
        name);
    // With a core, the finding points at the key itself; without one it has no node and so no
    // position.
    if (c)
      findings.push_back(
          v::NewMapKeyError(v::SeverityError, v::RuleValidationSchemeNotFound, std::move(cause), *c, *c, name));
    else
      findings.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationSchemeNotFound, std::move(cause), nullptr));
    return true;
  });
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
