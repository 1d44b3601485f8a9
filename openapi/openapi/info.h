// The description of the API (`Info`) with its `Contact` and `License`.
//
//   doc->GetInfo().GetTitle();
//   AbsentOr(doc->GetInfo().GetContact()).GetEmail();   // "" without a contact
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "openapi/openapi/core/contact.h"
#include "openapi/openapi/core/info.h"
#include "openapi/openapi/core/license.h"

namespace openapi::openapi {

// All texts are optional, which keeps a missing key apart from an empty one. The getters drop that
// difference and return "" for both, so code that needs it must read the fields.
struct Contact : marshaller::Model<core::Contact> {
  std::optional<std::string> Name;
  std::optional<std::string> URL;
  std::optional<std::string> Email;
  // May be null; GetExtensions never passes that null on.
  std::shared_ptr<extensions::Extensions> Extensions;

  std::string GetName() const { return Name.value_or(""); }
  std::string GetURL() const { return URL.value_or(""); }
  std::string GetEmail() const { return Email.value_or(""); }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Not const, because it records the outcome in the object as well as returning the findings. The
  // contact's own checks use neither `ctx` nor `opts`.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Contact);

struct License : marshaller::Model<core::License> {
  // A plain string, so a missing name and an empty one look the same here; only the core can tell
  // them apart.
  std::string Name;
  std::optional<std::string> Identifier;
  std::optional<std::string> URL;
  std::shared_ptr<extensions::Extensions> Extensions;

  // Returns a reference into this object, which must outlive it. The getters of optional texts
  // return a copy, since value_or builds a new string.
  const std::string& GetName() const { return Name; }
  std::string GetIdentifier() const { return Identifier.value_or(""); }
  std::string GetURL() const { return URL.value_or(""); }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(License);

struct Info : marshaller::Model<core::Info> {
  std::string Title;
  std::string Version;
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  std::optional<std::string> TermsOfService;
  // The type is written with its full name because the member `Contact` hides it inside this
  // struct; the same goes for `License` below.
  std::shared_ptr<::openapi::openapi::Contact> Contact;
  std::shared_ptr<::openapi::openapi::License> License;
  std::shared_ptr<extensions::Extensions> Extensions;

  const std::string& GetTitle() const { return Title; }
  const std::string& GetVersion() const { return Version; }
  std::string GetSummary() const { return Summary.value_or(""); }
  std::string GetDescription() const { return Description.value_or(""); }
  std::string GetTermsOfService() const { return TermsOfService.value_or(""); }
  // Refers to the member itself, so it follows a later assignment to `Contact`. The pointer can be
  // null: test it, or go through AbsentOr as in the example at the top.
  const std::shared_ptr<::openapi::openapi::Contact>& GetContact() const { return Contact; }
  const std::shared_ptr<::openapi::openapi::License>& GetLicense() const { return License; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Passes `opts` on to the contact and the license.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Info);

}  // namespace openapi::openapi
