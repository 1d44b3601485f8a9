/*
 * Carries out the repairs that lint findings offer, by editing YAML nodes held in the fix or the
 * typed document passed to Apply. For a fix with prompts, the caller shows Prompts, hands the
 * answers to SetInput, which checks their number and passes them to Store, and then applies the
 * fix. The ApplyNode methods ignore their argument and work on the nodes the fix already holds. An
 * empty text answer or a node of the wrong kind mostly means that nothing is changed and no error
 * is returned.
 */
#include "openapi/openapi/linter/rules/fixes.h"

#include <charconv>
#include <string_view>

#include "openapi/openapi/info.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/server.h"
#include "support/format.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi::linter::rules {

namespace yaml = support::yaml;

// The count must match exactly. Singular or plural follows the expected number: 1 and 0 give
// "expected 1 response, got 0", 3 and 2 give "expected 3 responses, got 2".
support::Error CheckAnswerCount(std::size_t want, std::size_t got) {
  if (want == got) return {};
  return support::Errorf(want == 1 ? "expected %d response, got %d" : "expected %d responses, got %d",
                         static_cast<std::int64_t>(want), static_cast<std::int64_t>(got));
}

// The check lets Store index its answers without a bounds test. A fix that reads answers[2] must
// therefore return at least three prompts. After a wrong count Store is not called, and earlier
// answers stay as they were.
support::Error PromptedNodeFix::SetInput(std::span<const std::string> answers) {
  if (auto err = CheckAnswerCount(Prompts().size(), answers.size())) return err;
  return Store(answers);
}

// Gives fixes that edit the typed document the same guarantee about the number of answers.
support::Error PromptedModelFix::SetInput(std::span<const std::string> answers) {
  if (auto err = CheckAnswerCount(Prompts().size(), answers.size())) return err;
  return Store(answers);
}

namespace {

validation::Prompt FreeText(std::string message) {
  return validation::Prompt{PromptTypeFreeText, std::move(message), {}, {}};
}
validation::Prompt Choice(std::string message, std::vector<std::string> choices) {
  return validation::Prompt{PromptTypeChoice, std::move(message), std::move(choices), {}};
}

// A base-10 signed 64-bit integer, the whole text; the error names why not.
support::Result<std::int64_t> ParseInt64(const std::string& text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  // from_chars takes a leading minus but no plus sign and no leading blanks, so "-5" is read while
  // "+5" and " 5" are invalid syntax.
  auto [p, ec] = std::from_chars(text.data(), end, v, 10);
  // This must come before the general test below, which would report an overflow such as
  // 9223372036854775808 as invalid syntax.
  if (ec == std::errc::result_out_of_range)
    return std::unexpected(support::New("strconv.ParseInt: parsing " + support::Quote(text) + ": value out of range"));
  // Comparing `p` with `end` refuses text after the number: "12abc" stops at the "a".
  if (ec != std::errc() || p != end || text.empty())
    return std::unexpected(support::New("strconv.ParseInt: parsing " + support::Quote(text) + ": invalid syntax"));
  return v;
}

// Gives null when the target holds no OpenAPI document, so callers test the result before using
// it.
OpenAPI* DocumentOf(const support::reflect::AnyRef& target) { return target.As<OpenAPI>(); }

}  // namespace

// Names the type that was passed, or "<nil>" when the target holds nothing.
support::Error NotADocument(const support::reflect::AnyRef& target) {
  return support::Errorf("expected *openapi.OpenAPI, got %s",
                         target.Valid() ? "*" + target.Type().Name() : std::string("<nil>"));
}

// 1. error responses

support::Error addErrorResponseFix::ApplyNode(const NodePtr&) {
  // A response already present for this status code is kept, so applying the fix twice adds
  // nothing more.
  if (!IsMapping(responsesNode) || HasKey(responsesNode, statusCode)) return {};
  NodePtr response = NewMapping();
  SetKey(response, "description", NewString(description));
  SetKey(responsesNode, statusCode, response);
  return {};
}

// 2. Retry-After

support::Error addRetryAfterHeaderFix::ApplyNode(const NodePtr&) {
  if (!IsMapping(responseNode)) return {};
  NodePtr headers = ValueOf(responseNode, "headers");
  if (!headers) {
    headers = NewMapping();
    // The new mapping is attached before it is filled. That works because the tree and `headers`
    // share one node, so the header set below shows up in the document.
    SetKey(responseNode, "headers", headers);
  }
  // An existing Retry-After header is kept, whatever its content.
  if (HasKey(headers, "Retry-After")) return {};
  NodePtr schema = NewMapping();
  SetKey(schema, "type", NewString("integer"));
  NodePtr header = NewMapping();
  SetKey(header, "description", NewString("Number of seconds to wait before retrying"));
  SetKey(header, "schema", schema);
  SetKey(headers, "Retry-After", header);
  return {};
}

// 3. descriptions

std::vector<validation::Prompt> addDescriptionFix::Prompts() const {
  return {FreeText("Enter description for " + targetLabel)};
}
support::Error addDescriptionFix::Store(std::span<const std::string> answers) {
  description = answers[0];
  return {};
}
// An empty answer is accepted by Store and means no change here. The node written to may belong to
// another object than the reported one, as when a reference is repaired in its target.
support::Error addDescriptionFix::ApplyNode(const NodePtr&) {
  if (IsMapping(targetNode) && !description.empty()) SetKey(targetNode, "description", NewString(description));
  return {};
}

// 4. contact

std::vector<validation::Prompt> addContactFix::Prompts() const {
  return {FreeText("Contact name"), FreeText("Contact URL"), FreeText("Contact email")};
}
// The indexes follow the order of the prompts: name, URL, email. Reordering one list without the
// other would mix up the fields.
support::Error addContactFix::Store(std::span<const std::string> answers) {
  name = answers[0];
  url = answers[1];
  email = answers[2];
  return {};
}
support::Error addContactFix::ApplyNode(const NodePtr&) {
  if (!IsMapping(infoNode)) return {};
  NodePtr contact = NewMapping();
  if (!name.empty()) SetKey(contact, "name", NewString(name));
  if (!url.empty()) SetKey(contact, "url", NewString(url));
  if (!email.empty()) SetKey(contact, "email", NewString(email));
  // Attached only when at least one answer was given, so three empty answers leave no empty
  // `contact: {}` behind.
  if (!contact->Content.empty()) SetKey(infoNode, "contact", contact);
  return {};
}
support::Error addContactFix::Apply(const support::reflect::AnyRef& target) {
  OpenAPI* doc = DocumentOf(target);
  // Tested before a Contact is created, for the same reason as in ApplyNode. A target that is no
  // document is passed over without an error.
  if (!doc || (name.empty() && url.empty() && email.empty())) return {};
  // Bound by reference so that a newly made Contact lands in the document and not in a local
  // pointer. Fields of an existing Contact keep their values where the answer is empty.
  auto& contact = doc->GetInfo().Contact;
  if (!contact) contact = std::make_shared<Contact>();
  if (!name.empty()) contact->Name = name;
  if (!url.empty()) contact->URL = url;
  if (!email.empty()) contact->Email = email;
  return {};
}

// 5. license

std::vector<validation::Prompt> addLicenseFix::Prompts() const {
  return {Choice("License type", {"MIT", "Apache-2.0", "BSD-3-Clause", "Other"})};
}
support::Error addLicenseFix::Store(std::span<const std::string> answers) {
  // The chosen text itself becomes the license name, for example "Apache-2.0".
  licenseName = answers[0];
  return {};
}
support::Error addLicenseFix::ApplyNode(const NodePtr&) {
  if (!IsMapping(infoNode) || licenseName.empty()) return {};
  NodePtr license = NewMapping();
  SetKey(license, "name", NewString(licenseName));
  SetKey(infoNode, "license", license);
  return {};
}
support::Error addLicenseFix::Apply(const support::reflect::AnyRef& target) {
  OpenAPI* doc = DocumentOf(target);
  if (!doc || licenseName.empty()) return {};
  // An existing License is kept and just its name changes; a new one is made only where there is
  // none.
  auto& license = doc->GetInfo().License;
  if (!license) license = std::make_shared<License>();
  license->Name = licenseName;
  return {};
}

// 6. license URL

std::vector<validation::Prompt> addLicenseURLFix::Prompts() const { return {FreeText("License URL")}; }
support::Error addLicenseURLFix::Store(std::span<const std::string> answers) {
  url = answers[0];
  return {};
}
support::Error addLicenseURLFix::ApplyNode(const NodePtr&) {
  if (IsMapping(licenseNode) && !url.empty()) SetKey(licenseNode, "url", NewString(url));
  return {};
}
support::Error addLicenseURLFix::Apply(const support::reflect::AnyRef& target) {
  OpenAPI* doc = DocumentOf(target);
  // A URL alone creates no License: without an existing one the document stays unchanged.
  if (!doc || url.empty() || !doc->GetInfo().License) return {};
  doc->GetInfo().License->URL = url;
  return {};
}

// 7. operation tag

std::vector<validation::Prompt> addOperationTagFix::Prompts() const { return {FreeText("Tag for this operation")}; }
support::Error addOperationTagFix::Store(std::span<const std::string> answers) {
  tag = answers[0];
  return {};
}
support::Error addOperationTagFix::ApplyNode(const NodePtr&) {
  if (!IsMapping(operationNode) || tag.empty()) return {};
  NodePtr tags = ValueOf(operationNode, "tags");
  // A missing list is created and attached first, so the append below reaches the document in both
  // cases. With `tags: [a]` and the answer `b`, the result is `[a, b]`.
  if (!tags) {
    tags = NewSequence();
    SetKey(operationNode, "tags", tags);
  }
  // A `tags` value that is no sequence is left alone: appending would turn it into one.
  if (tags->Kind == yaml::Kind::Sequence) tags->Content.push_back(NewString(tag));
  return {};
}

// 8. contact property

std::vector<validation::Prompt> addContactPropertyFix::Prompts() const { return {FreeText("Contact " + property)}; }
support::Error addContactPropertyFix::Store(std::span<const std::string> answers) {
  value = answers[0];
  return {};
}
support::Error addContactPropertyFix::ApplyNode(const NodePtr&) {
  if (IsMapping(contactNode) && !value.empty()) SetKey(contactNode, property, NewString(value));
  return {};
}
support::Error addContactPropertyFix::Apply(const support::reflect::AnyRef& target) {
  OpenAPI* doc = DocumentOf(target);
  // Unlike the fix for a whole contact, this one needs an existing Contact and makes none.
  if (!doc || value.empty() || !doc->GetInfo().Contact) return {};
  Contact& c = *doc->GetInfo().Contact;
  // The typed Contact has separate fields, so the property name is mapped by hand; a name other
  // than these three changes nothing here.
  if (property == "url") c.URL = value;
  else if (property == "name") c.Name = value;
  else if (property == "email") c.Email = value;
  return {};
}

// 9. server URL

std::vector<validation::Prompt> replaceServerURLFix::Prompts() const { return {FreeText("New server URL")}; }
support::Error replaceServerURLFix::Store(std::span<const std::string> answers) {
  newURL = answers[0];
  return {};
}
support::Error replaceServerURLFix::ApplyNode(const NodePtr&) {
  // Changes the text of the scalar in place, so no parent mapping is needed.
  if (urlNode && !newURL.empty()) urlNode->Value = newURL;
  return {};
}

// 10. server

std::vector<validation::Prompt> addServerFix::Prompts() const { return {FreeText("Server URL")}; }
support::Error addServerFix::Store(std::span<const std::string> answers) {
  url = answers[0];
  return {};
}
support::Error addServerFix::Apply(const support::reflect::AnyRef& target) {
  // Tested before the target, so an empty answer succeeds even when the target is no document.
  if (url.empty()) return {};
  OpenAPI* d = DocumentOf(target);
  // Here a wrong target is an error, while the contact and license fixes pass over it.
  if (!d) return NotADocument(target);
  auto server = std::make_shared<Server>();
  server->URL = url;
  // The new server goes last, so the order of the existing servers is kept.
  d->Servers.push_back(std::move(server));
  return {};
}

// 11. integer format

std::vector<validation::Prompt> setIntegerFormatFix::Prompts() const {
  return {Choice("Integer format", {"int32", "int64"})};
}
support::Error setIntegerFormatFix::Store(std::span<const std::string> answers) {
  format = answers[0];
  return {};
}
// Both the schema mapping and a chosen format are needed; otherwise the schema is left alone.
support::Error setIntegerFormatFix::ApplyNode(const NodePtr&) {
  if (IsMapping(schemaNode) && !format.empty()) SetKey(schemaNode, "format", NewString(format));
  return {};
}

// 12. one numeric keyword

std::vector<validation::Prompt> setNumericPropertyFix::Prompts() const { return {FreeText(label)}; }
support::Error setNumericPropertyFix::Store(std::span<const std::string> answers) {
  auto v = ParseInt64(answers[0]);
  // On a bad number the method returns before the assignment, so `value` keeps its former content.
  // The message holds the answer and the parser's reason.
  if (!v) return support::Errorf("invalid number %q: %w", answers[0], v.error());
  value = *v;
  return {};
}
support::Error setNumericPropertyFix::ApplyNode(const NodePtr&) {
  // An integer has no empty state to test for, so the stored value is written as it stands.
  // SetInput must have succeeded before.
  if (IsMapping(schemaNode)) SetKey(schemaNode, property, NewInt(value));
  return {};
}

// 13. integer limits

std::vector<validation::Prompt> setIntegerLimitsFix::Prompts() const {
  return {FreeText("Minimum value"), FreeText("Maximum value")};
}
support::Error setIntegerLimitsFix::Store(std::span<const std::string> answers) {
  auto lo = ParseInt64(answers[0]);
  if (!lo) return support::Errorf("invalid minimum %q: %w", answers[0], lo.error());
  // Both answers are parsed before either is stored, so a bad maximum does not leave a new minimum
  // beside an old maximum.
  auto hi = ParseInt64(answers[1]);
  if (!hi) return support::Errorf("invalid maximum %q: %w", answers[1], hi.error());
  minVal = *lo;
  maxVal = *hi;
  return {};
}
support::Error setIntegerLimitsFix::ApplyNode(const NodePtr&) {
  // As with the single keyword, the limits are written without a test for missing answers, so they
  // must have been stored first.
  if (!IsMapping(schemaNode)) return {};
  SetKey(schemaNode, "minimum", NewInt(minVal));
  SetKey(schemaNode, "maximum", NewInt(maxVal));
  return {};
}

// 14. unused component

std::vector<validation::Prompt> removeUnusedComponentFix::Prompts() const {
  return {Choice("Remove unused component " + componentRef + "?", {"Yes", "No"})};
}
support::Error removeUnusedComponentFix::Store(std::span<const std::string> answers) {
  // The comparison is exact: "yes" and "YES" count as a refusal. Each call sets the flag anew, so
  // a later "No" withdraws an earlier "Yes".
  confirmed = answers[0] == "Yes";
  return {};
}
support::Error removeUnusedComponentFix::ApplyNode(const NodePtr&) {
  // Removal goes by the plain key and not by the reference shown to the user: the key `a/b`
  // appears there as `#/components/schemas/a~1b`.
  if (confirmed && IsMapping(parentMapNode)) RemoveKey(parentMapNode, componentName);
  return {};
}

// 15. path parameter

std::string addPathParameterFix::Description() const {
  // The format part appears only when there is one: "(type: integer, format: int64)" as against
  // "(type: string)".
  std::string out = "Add missing path parameter '" + paramName + "' (type: " + schemaType;
  if (!schemaFormat.empty()) out += ", format: " + schemaFormat;
  return out + ")";
}
support::Error addPathParameterFix::ApplyNode(const NodePtr&) {
  if (!IsMapping(operationNode)) return {};
  NodePtr params = ValueOf(operationNode, "parameters");
  // A `parameters` value that is no sequence is replaced by a new one, since the loop and the
  // append below need a list.
  if (!params || params->Kind != yaml::Kind::Sequence) {
    params = NewSequence();
    SetKey(operationNode, "parameters", params);
  }
  for (const NodePtr& item : params->Content) {
    if (!IsMapping(item)) continue;
    NodePtr name = ValueOf(item, "name"), in = ValueOf(item, "in");
    // Name and location must both match. A query parameter `id` does not stop the path parameter
    // `id` from being added, and an item that is only a `$ref` has neither key and is passed over.
    if (name && in && name->Value == paramName && in->Value == "path") return {};
  }
  NodePtr schema = NewMapping();
  SetKey(schema, "type", NewString(schemaType));
  if (!schemaFormat.empty()) SetKey(schema, "format", NewString(schemaFormat));
  NodePtr param = NewMapping();
  SetKey(param, "name", NewString(paramName));
  SetKey(param, "in", NewString("path"));
  // OpenAPI demands `required: true` for path parameters. The explicit tag makes the value a
  // boolean and not the string "true".
  SetKey(param, "required", NewScalar("true", "!!bool"));
  SetKey(param, "schema", schema);
  // Added last and fully built, so the existing parameters keep their order.
  params->Content.push_back(std::move(param));
  return {};
}

}  // namespace openapi::openapi::linter::rules
