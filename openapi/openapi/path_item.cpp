/*
 * Compares HTTP method names and validates the operations kept under them. EqualFold walks two
 * texts by code point through Next and Fold, while IsStandardHTTPMethod lowers ASCII letters only
 * and searches a fixed table; lookup of an operation uses neither and passes the text on as
 * written. Validate gathers the findings of operations, servers and parameters, then adds the
 * rules that depend on the document's version, and sets the item's validity last, from the
 * complete list.
 */
#include "openapi/openapi/path_item.h"

#include <algorithm>
#include <cstdint>

#include "openapi/internal/version/version.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi {

namespace v = validation;

VANTOREL_RECORD(PathItem, "openapi.PathItem", VANTOREL_BASE(marshaller::Model<core::PathItem>, ""),
                VANTOREL_EMBED(Map, ""), VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Servers, "key:servers"),
                VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(AdditionalOperations, "key:additionalOperations"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

namespace {

// Entries must stay lower case: IsStandardHTTPMethod lowers its argument but not the table, so an
// entry with a capital would never match.
constexpr std::string_view kStandardMethods[] = {HTTPMethodGet,     HTTPMethodPut,  HTTPMethodPost,
                                                 HTTPMethodDelete,  HTTPMethodOptions, HTTPMethodHead,
                                                 HTTPMethodPatch,   HTTPMethodTrace, HTTPMethodQuery};

// Unicode simple case folding for the scripts with case that method names may plausibly use:
// ranges of code points that fold by adding `delta`, every `stride`-th one from `lo`.
struct FoldRange {
  char32_t lo, hi;
  // Signed, because some folds go down: U+0178 has -121 and lands on U+00FF.
  std::int32_t delta;
  // With 2, capital and small letters alternate: U+0100 folds to U+0101, which sits at offset 1
  // and stays. Must not be zero, since Fold divides by it.
  char32_t stride;
};
constexpr FoldRange kFolds[] = {
    {0x41, 0x5A, 32, 1},        {0xB5, 0xB5, 0x3BC - 0xB5, 1}, {0xC0, 0xD6, 32, 1},
    {0xD8, 0xDE, 32, 1},        {0x100, 0x12F, 1, 2},         {0x132, 0x137, 1, 2},
    {0x139, 0x148, 1, 2},       {0x14A, 0x177, 1, 2},         {0x178, 0x178, 0xFF - 0x178, 1},
    {0x179, 0x17E, 1, 2},       {0x17F, 0x17F, 0x73 - 0x17F, 1}, {0x386, 0x386, 38, 1},
    {0x388, 0x38A, 37, 1},      {0x38C, 0x38C, 64, 1},        {0x38E, 0x38F, 63, 1},
    {0x391, 0x3A1, 32, 1},      {0x3A3, 0x3AB, 32, 1},        {0x3C2, 0x3C2, 1, 1},
    {0x400, 0x40F, 80, 1},      {0x410, 0x42F, 32, 1},        {0x460, 0x481, 1, 2},
    {0x48A, 0x4BF, 1, 2},       {0x531, 0x556, 48, 1},        {0x1E00, 0x1E95, 1, 2},
    {0x1EA0, 0x1EFF, 1, 2},     {0x212A, 0x212A, 0x6B - 0x212A, 1}, {0x212B, 0x212B, 0xE5 - 0x212B, 1},
    {0xFF21, 0xFF3A, 32, 1},
};

// Does not fold its result again, so each target in the table has to be a final form: U+03A3 and
// U+03C2 both go straight to U+03C3.
char32_t Fold(char32_t c) {
  for (const FoldRange& r : kFolds)
    if (c >= r.lo && c <= r.hi && (c - r.lo) % r.stride == 0) return static_cast<char32_t>(c + r.delta);
  return c;
}

// The next code point of `s` at `i` (advanced); a byte that starts no valid sequence stands
// for itself, offset past the code points so it only equals the same byte.
char32_t Next(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The bound is tested before the byte is read, so a sequence cut off at the end of the text
  // fails here and its lead byte is taken alone.
  auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  char32_t c;
  if (b < 0x80) {
    c = b;
    i += 1;
  } else if ((b & 0xE0) == 0xC0 && b >= 0xC2 && cont(1)) {
    // The bytes C3 84 give (0x03 << 6) | 0x04 = 0xC4, which Fold then takes to 0xE4.
    c = (static_cast<char32_t>(b & 0x1F) << 6) | at(1);
    i += 2;
  } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    c = (static_cast<char32_t>(b & 0x0F) << 12) | (at(1) << 6) | at(2);
    i += 3;
  } else if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    c = (static_cast<char32_t>(b & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
    i += 4;
  } else {
    // Byte 0xFF becomes 0x1100FF, which no range of kFolds covers, so Fold returns it unchanged.
    c = 0x110000 + b;
    i += 1;
  }
  return c;
}

// ASCII only: "poſt" equals "post" for EqualFold, yet stays as it is here and so is no standard
// method.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  // Each text has its own index because equal letters can differ in byte length: the Kelvin sign
  // takes three bytes, `k` one.
  while (i < a.size() && j < b.size())
    if (Fold(Next(a, i)) != Fold(Next(b, j))) return false;
  return i == a.size() && j == b.size();
}

bool HTTPMethod::Is(std::string_view other) const { return EqualFold(str(), other); }

std::span<const std::string_view> StandardHTTPMethods() { return kStandardMethods; }

bool IsStandardHTTPMethod(std::string_view method) {
  const std::string lower = Lower(method);
  return std::find(std::begin(kStandardMethods), std::end(kStandardMethods), lower) != std::end(kStandardMethods);
}

std::shared_ptr<Operation> PathItem::GetOperation(const HTTPMethod& method) const {
  if (!Map || !Map->IsInitialized()) return nullptr;
  return Map->GetOrZero(method);
}

// Without stored extensions, every call returns a new object that is not attached to the item, so
// additions to it are lost.
std::shared_ptr<extensions::Extensions> PathItem::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> PathItem::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::PathItem* c = detail::CoreOf(*this);
  const v::Options o = v::MakeOptions(opts);
  const OpenAPI* doc = v::GetContextObject<OpenAPI>(o);
  const std::string docVersion = doc ? doc->OpenAPI : std::string("3.2.0");
  All()([&](const HTTPMethod&, const std::shared_ptr<Operation>& op) {
    if (op) detail::Append(findings, op->Validate(ctx, opts));
    return true;
  });
  for (const auto& s : Servers)
    if (s) detail::Append(findings, s->Validate(ctx, opts));
  // Null operations and servers are skipped, whereas a null parameter yields the error "reference
  // is nil".
  for (const auto& p : Parameters) detail::Append(findings, ValidateReference(p.get(), ctx, opts));
  // Three outcomes: a version that cannot be parsed, such as 3.1, adds its error and skips the
  // method rules altogether; otherwise the answer picks the 3.2 rules or the check for older
  // documents.
  auto atLeast32 = version::IsGreaterOrEqual(docVersion, "3.2.0");
  if (!atLeast32) {
    findings.push_back(atLeast32.error());
  } else if (*atLeast32) {
    if (AdditionalOperations)
      AdditionalOperations->All()([&](const std::string& method, const std::shared_ptr<Operation>& op) {
        if (op) detail::Append(findings, op->Validate(ctx, opts));
        if (IsStandardHTTPMethod(method)) {
          support::Error cause = support::Errorf(
              "pathItem.additionalOperations method [%s] is a standardized HTTP method and must be defined in its own "
              "field",
              method);
          // Without a core there is no key to point at, so the finding is still reported, with a
          // null node.
          findings.push_back(c ? v::NewMapKeyError(v::SeverityError, v::RuleValidationAllowedValues, std::move(cause),
                                                   *c, c->AdditionalOperations, method)
                               : v::NewNodeError(v::SeverityError, v::RuleValidationAllowedValues, std::move(cause),
                                                 nullptr));
        }
        return true;
      });
    Keys()([&](const HTTPMethod& method) {
      if (IsStandardHTTPMethod(method.str())) return true;
      support::Error cause = support::Errorf(
          "pathItem method [%s] is not a standardized HTTP method and must be listed under additionalOperations",
          method.str());
      findings.push_back(c ? v::NewMapKeyError(v::SeverityError, v::RuleValidationAllowedValues, std::move(cause), *c,
                                               *c, method.str())
                           : v::NewNodeError(v::SeverityError, v::RuleValidationAllowedValues, std::move(cause),
                                             nullptr));
      return true;
    });
  } else if (c && c->AdditionalOperations.Present) {
    // Older documents get this one finding for the field; the operations inside it are not
    // validated.
    findings.push_back(v::NewValueError(
        v::SeverityError, v::RuleValidationSupportedVersion,
        support::Errorf("pathItem.additionalOperations is not supported in OpenAPI version %s", docVersion), *c,
        c->AdditionalOperations));
  }
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
