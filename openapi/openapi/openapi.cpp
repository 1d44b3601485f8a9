/*
 * Loads, validates and synchronises a whole document. `Unmarshal` reads the stream into bytes and
 * hands them to `UnmarshalBytes`, which fills a new model, adds the findings of `Validate` to
 * those of reading and sorts them together. `Validate` passes the document, its version and a tag
 * index down to the children as context objects and gathers what they return. The schema registry
 * is made on demand behind a run-once flag and a mutex, so concurrent readers get the same one.
 */
#include "openapi/openapi/openapi.h"

#include <iterator>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/uniqueness.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/url/url.h"

namespace openapi::openapi {

namespace v = validation;
namespace rf = support::reflect;
namespace oas3 = jsonschema::oas3;

VANTOREL_RECORD(OpenAPI, "openapi.OpenAPI", VANTOREL_BASE(marshaller::Model<core::OpenAPI>, ""),
                VANTOREL_FIELD(OpenAPI, "key:openapi"), VANTOREL_FIELD(Self, R"(key:"$self")"),
                VANTOREL_FIELD(Info, "key:info"), VANTOREL_FIELD(ExternalDocs, "key:externalDocs"),
                VANTOREL_FIELD(Tags, "key:tags"), VANTOREL_FIELD(Servers, "key:servers"),
                VANTOREL_FIELD(Security, "key:security"), VANTOREL_FIELD(Paths, "key:paths"),
                VANTOREL_FIELD(Webhooks, "key:webhooks"), VANTOREL_FIELD(Components, "key:components"),
                VANTOREL_FIELD(JSONSchemaDialect, "key:jsonSchemaDialect"),
                VANTOREL_FIELD(Extensions, "key:extensions"), VANTOREL_FIELD(schemaRegistry, ""));

// A local static is built on the first call, and the language makes that initialisation run once
// even with several threads.
const version::Version& MinimumSupportedVersion() {
  static const version::Version v{3, 0, 0};
  return v;
}
// The patch number counts: 3.2.1 lies above this limit and is refused, while 3.0.99 lies inside
// the range.
const version::Version& MaximumSupportedVersion() {
  static const version::Version v{3, 2, 0};
  return v;
}

// The servers are shared pointers, so editing one from a non-empty list edits the document's own
// server. The default server belongs to the caller alone.
std::vector<std::shared_ptr<Server>> OpenAPI::GetServers() const {
  if (!Servers.empty()) return Servers;
  auto server = std::make_shared<Server>();
  server->URL.push_back('/');  // (an assignment from a literal trips a false -Wrestrict in GCC 12)
  return {server};
}

std::shared_ptr<extensions::Extensions> OpenAPI::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::shared_ptr<oas3::SchemaRegistryImpl> OpenAPI::GetSchemaRegistry() const {
  detail::RegistrySlot& slot = *schemaRegistry.value;
  auto make = [&] {
    std::string base = Self.value_or("");
    if (!base.empty())
      if (auto parsed = support::url::Parse(base)) base = parsed->String();
    return oas3::NewSchemaRegistry(base);
  };
  // The mutex is taken inside the run-once block because `SetSchemaRegistry` uses the mutex and
  // not the flag. A registry that was set before the first call is found here and kept.
  std::call_once(slot.once, [&] {
    std::lock_guard<std::mutex> lock(slot.mu);
    if (!slot.registry) slot.registry = make();
  });
  // The lock inside the block above has been released by now, which matters because `std::mutex`
  // cannot be locked twice by one thread.
  std::lock_guard<std::mutex> lock(slot.mu);
  // A registry set to null after the first use is made again: callers always get one.
  if (!slot.registry) slot.registry = make();
  return slot.registry;
}

// Copies of a document share the slot, so this changes the registry of the copies too. Passing
// null drops the current registry, and the next `GetSchemaRegistry` makes a fresh one.
void OpenAPI::SetSchemaRegistry(std::shared_ptr<oas3::SchemaRegistryImpl> registry) {
  std::lock_guard<std::mutex> lock(schemaRegistry.value->mu);
  schemaRegistry.value->registry = std::move(registry);
}

std::vector<support::Error> OpenAPI::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::OpenAPI* c = detail::CoreOf(*this);
  // The children see the document, its version and the tags' name index.
  const TagIndex tagIndex(Tags);
  const auto* self = this;
  // The document and the tag index go in as raw pointers to `this` and to a local, so these
  // options must not be kept beyond this call.
  const v::OptionsWith with(
      opts, {v::WithContextObject(self),
             v::WithContextObject(std::make_shared<const oas3::ParentDocumentVersion>(
                 oas3::ParentDocumentVersion{OpenAPI, std::nullopt})),
             v::WithContextObject(&tagIndex)});

  // Reports a finding about one of the document's own fields. With a core it is placed at the
  // member's value; without one there is no node to point at, so it carries none.
  auto at = [&](auto member, v::Severity severity, std::string_view rule, support::Error cause) {
    if (!c) {
      findings.push_back(v::NewNodeError(std::move(severity), rule, std::move(cause), nullptr));
      return;
    }
    findings.push_back(v::NewValueError(std::move(severity), rule, std::move(cause), *c, c->*member));
  };
  // A version that cannot be parsed gives this finding alone, as the range is compared only for a
  // parsed one. A missing version arrives here as an empty string and is reported as invalid.
  if (auto parsed = version::Parse(OpenAPI); !parsed) {
    at(&core::OpenAPI::OpenAPI, v::SeverityError, v::RuleValidationSupportedVersion,
       support::Errorf("openapi.openapi invalid OpenAPI version %s: %w", OpenAPI, parsed.error()));
  } else if (*parsed < MinimumSupportedVersion() || *parsed > MaximumSupportedVersion()) {
    at(&core::OpenAPI::OpenAPI, v::SeverityError, v::RuleValidationSupportedVersion,
       support::Errorf("openapi.openapi only OpenAPI versions between %s and %s are supported",
                       MinimumSupportedVersion().String(), MaximumSupportedVersion().String()));
  }
  // `Info` is held by value, so it is validated even when the document has no such key; the
  // pointer children are tested for null first.
  detail::Append(findings, Info.Validate(ctx, with));
  if (ExternalDocs) detail::Append(findings, ExternalDocs->Validate(ctx, with));
  for (const auto& t : Tags)
    if (t) detail::Append(findings, t->Validate(ctx, with));
  for (const auto& s : Servers)
    if (s) detail::Append(findings, s->Validate(ctx, with));
  for (const auto& r : Security)
    if (r) detail::Append(findings, r->Validate(ctx, with));
  if (Paths) detail::Append(findings, Paths->Validate(ctx, with));
  ValidateEntries(Webhooks.get(), ctx, with, findings);
  if (Components) detail::Append(findings, Components->Validate(ctx, with));
  // An absent `$self` is fine. A relative reference such as `openapi.yaml` also passes, since the
  // check asks just that the text parses.
  if (detail::Present(c, &core::OpenAPI::Self) && Self)
    if (auto parsed = support::url::Parse(*Self); !parsed)
      at(&core::OpenAPI::Self, v::SeverityError, v::RuleValidationInvalidFormat,
         support::Errorf("openapi.$self is not a valid uri reference: %w", parsed.error()));
  if (detail::Present(c, &core::OpenAPI::JSONSchemaDialect) && JSONSchemaDialect)
    if (auto parsed = support::url::Parse(*JSONSchemaDialect); !parsed)
      at(&core::OpenAPI::JSONSchemaDialect, v::SeverityError, v::RuleValidationInvalidFormat,
         support::Errorf("`openapi.jsonSchemaDialect` is not a valid uri: %w", parsed.error()));
  // Uniqueness is checked on the whole document and not inside one child, so both checks take
  // `*this` and run after the children.
  detail::Append(findings, detail::CheckOperationIDsUnique(ctx, *this));
  detail::Append(findings, detail::CheckParametersUnique(ctx, *this));
  // Comes last because the validity depends on the complete list, the children's findings
  // included.
  detail::SetValidity(Valid, c, findings);
  return findings;
}

UnmarshalOption WithSkipValidation() {
  return [](UnmarshalOptions& o) { o.skipValidation = true; };
}

support::Result<Loaded> UnmarshalBytes(const support::Context& ctx, std::string_view bytes,
                                       std::span<const UnmarshalOption> opts) {
  UnmarshalOptions options;
  // An empty `std::function` is skipped, since calling one would throw.
  for (const auto& o : opts)
    if (o) o(options);
  if (bytes.empty()) return std::unexpected(support::New("empty document"));
  RegisterTypes();
  // Made as the models below it are, so that its release starts with its core (see
  // `marshaller::Model`).
  auto doc = rf::detail::MakeShared<OpenAPI>();
  doc->InitCache();
  marshaller::ReadResult read = marshaller::UnmarshalBytes(ctx, bytes, rf::AnyRef::Of(*doc));
  if (!read) return std::unexpected(read.error());
  // The test for a hard error stands before this, so broken YAML still fails when validation is
  // skipped.
  if (options.skipValidation) return Loaded{doc, {}};
  std::vector<support::Error> findings = std::move(*read);
  detail::Append(findings, doc->Validate(ctx));
  // Reading and validation each add their own run of findings, so the joined list has to be sorted
  // to follow the document.
  v::SortValidationErrors(findings);
  return Loaded{doc, std::move(findings)};
}

support::Result<Loaded> Unmarshal(const support::Context& ctx, std::istream& in,
                                  std::span<const UnmarshalOption> opts) {
  std::string bytes = marshaller::ReadAll(in);
  // End of input sets other stream flags, so `bad` picks out real read failures. A stream with
  // nothing in it passes this test and fails later as an empty document.
  if (in.bad()) return std::unexpected(support::Errorf("failed to read document: %w", support::New("read error")));
  return UnmarshalBytes(ctx, bytes, opts);
}

// An empty error means success, so a caller treats a true result as failure.
support::Error Sync(const support::Context& ctx, OpenAPI& doc) {
  auto synced = marshaller::SyncValue(ctx, rf::AnyRef::Of(doc), rf::AnyRef::Of(*doc.GetCore()), doc.GetRootNode(),
                                      false);
  return synced ? support::Error() : synced.error();
}

}  // namespace openapi::openapi
