/*
 * Checks an info object with its contact and license, gathering problems into a list of findings
 * rather than stopping at the first. Each Validate takes the text from the object's own field, and
 * asks the core object whether the key was given at all. Info checks its own text first, then
 * appends what the contact and the license report, so the findings come out in that order.
 * SetValidity comes last in each, because it takes the finished list.
 */
#include "openapi/openapi/info.h"

#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/mail/address.h"
#include "support/url/url.h"

namespace openapi::openapi {

namespace v = validation;
using detail::AddFinding;
using detail::Findings;
using detail::Present;

VANTOREL_RECORD(Contact, "openapi.Contact", VANTOREL_BASE(marshaller::Model<core::Contact>, ""),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(URL, "key:url"), VANTOREL_FIELD(Email, "key:email"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(License, "openapi.License", VANTOREL_BASE(marshaller::Model<core::License>, ""),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(Identifier, "key:identifier"),
                VANTOREL_FIELD(URL, "key:url"), VANTOREL_FIELD(Extensions, "key:extensions"));
// The key strings are the spelling used in the document and are independent of the C++ names:
// TermsOfService pairs with `termsOfService`.
VANTOREL_RECORD(Info, "openapi.Info", VANTOREL_BASE(marshaller::Model<core::Info>, ""),
                VANTOREL_FIELD(Title, "key:title"), VANTOREL_FIELD(Version, "key:version"),
                VANTOREL_FIELD(Summary, "key:summary"), VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(TermsOfService, "key:termsOfService"), VANTOREL_FIELD(Contact, "key:contact"),
                VANTOREL_FIELD(License, "key:license"), VANTOREL_FIELD(Extensions, "key:extensions"));

namespace {
// Hands out the stored pointer when there is one, so changes made through it reach the object.
// Otherwise the new set is not stored back, and anything added to it is lost unless the caller
// assigns it to the field.
std::shared_ptr<extensions::Extensions> OrNew(const std::shared_ptr<extensions::Extensions>& e) {
  return e ? e : extensions::New();
}

// A finding when the optional text `value`, whose key the core holds as `member`, is given
// and does not parse as a URI reference.
template <class Core, class P>
void CheckURI(Findings& out, const std::optional<std::string>& value, const Core* core, P Core::*member,
              const char* format) {
  // The second test also guards the dereference of `*value` below.
  if (!Present(core, member) || !value) return;
  if (auto parsed = support::url::Parse(*value); !parsed)
    AddFinding(out, v::RuleValidationInvalidFormat, support::Errorf(format, parsed.error()), core, member);
}
}  // namespace

std::shared_ptr<extensions::Extensions> Contact::GetExtensions() const { return OrNew(Extensions); }
std::shared_ptr<extensions::Extensions> License::GetExtensions() const { return OrNew(Extensions); }
std::shared_ptr<extensions::Extensions> Info::GetExtensions() const { return OrNew(Extensions); }

std::vector<support::Error> Contact::Validate(const support::Context&, std::span<const v::Option>) {
  Findings findings;
  const core::Contact* c = detail::CoreOf(*this);
  CheckURI(findings, URL, c, &core::Contact::URL, "contact.url is not a valid uri: %w");
  if (Present(c, &core::Contact::Email) && Email)
    if (auto parsed = support::mail::ParseAddress(*Email); !parsed)
      AddFinding(findings, v::RuleValidationInvalidFormat,
                 support::Errorf("contact.email is not a valid email address: %w", parsed.error()), c,
                 &core::Contact::Email);
  detail::SetValidity(Valid, c, findings);
  return findings;
}

// Only the URL is checked. An identifier and a URL given together produce no finding.
std::vector<support::Error> License::Validate(const support::Context&, std::span<const v::Option>) {
  Findings findings;
  const core::License* c = detail::CoreOf(*this);
  CheckURI(findings, URL, c, &core::License::URL, "license.url is not a valid uri: %w");
  detail::SetValidity(Valid, c, findings);
  return findings;
}

std::vector<support::Error> Info::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  Findings findings;
  const core::Info* c = detail::CoreOf(*this);
  // Required keys given with an empty text are given: only a missing key (reported by the
  // model layer) fails them, here and in the other objects' required texts.
  CheckURI(findings, TermsOfService, c, &core::Info::TermsOfService,
           "`info.termsOfService` is not a valid uri: %w");
  if (Present(c, &core::Info::Contact) && Contact) detail::Append(findings, Contact->Validate(ctx, opts));
  if (Present(c, &core::Info::License) && License) detail::Append(findings, License->Validate(ctx, opts));
  // The list now includes the findings of the contact and the license, so a bad `contact.url` also
  // counts towards the info's own validity.
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
