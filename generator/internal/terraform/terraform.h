// Naming rules of the Terraform target and the one value conversion its templates need.
//
// The provider model built over the AST takes the provider, type and attribute names from here
// and checks resource names and schema versions here, and
// the template function `JSONToHCLExpression` turns an example value written as JSON into the
// HCL expression that the generated examples and documentation show:
//
//   terraform::TypeName("mycloud", "UserGroup");               // "mycloud_user_group"
//   terraform::AttributeName("createdAt");                     // "created_at"
//   terraform::IsResourceNameValid("my resource-1");          // true
//   terraform::JSONToHCLExpression(R"({"b": 1, "a": "x"})");
//   // jsonencode({
//   //   a = "x"
//   //   b = 1
//   // })
//   terraform::JSONToHCLExpression("hello");                   // "\"hello\"" (not JSON)
//
// Thread-safety: every function may be called from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::terraform {

// Operation-type kinds: the provider model compares operation names with these.
inline constexpr std::string_view ManagedResourceOperationType = "resource";
inline constexpr std::string_view DataResourceOperationType = "datasource";
inline constexpr std::string_view EphemeralResourceOperationType = "ephemeral";
inline constexpr std::string_view ActionOperationType = "action";

// The provider's type name from the target's language section of gen.yaml: the first non-empty
// text of "providerTypeNameOverride" and "packageName", sanitised and in kebab case ("My Cloud"
// gives "my-cloud"); the empty text when neither holds one (a value of another type counts as
// absent).
std::string ProviderTypeName(const std::map<std::string, support::reflect::AnyValue>& languageConfig);

// The Terraform type name of a resource, data source, ephemeral resource or action: the prefix
// (the provider type name), "_" and the sanitised name in snake case ("mycloud", "UserGroup"
// gives "mycloud_user_group").
std::string TypeName(std::string_view prefix, std::string_view name);

// The attribute name of a field: its name in snake case, not sanitised, less the one trailing
// "_" that a name ending in a separator leaves ("createdAt" gives "created_at", "name_" gives
// "name").
std::string AttributeName(std::string_view name);

// Whether the whole name is an ASCII letter followed by one or more ASCII letters, digits,
// blanks, "_" or "-".
bool IsResourceNameValid(std::string_view name);

// Whether a resource schema version is zero or more.
bool IsResourceSchemaVersionValid(std::int64_t version);

// Limits on the JSON that `ConvertJSONToHCL` accepts: example values come from documents, so
// their size and nesting are outside input. Deeper nesting would also give an expression the
// HCL reader refuses.
inline constexpr std::size_t kMaxJSONBytes = std::size_t{8} << 20;
inline constexpr int kMaxJSONDepth = 100;

// The JSON text as the call `jsonencode(<value>)` in the canonical HCL layout. Fails on text
// that is not JSON, on JSON larger than `kMaxJSONBytes` and on nesting deeper than
// `kMaxJSONDepth`.
support::Result<std::string> ConvertJSONToHCL(std::string_view json);

// `ConvertJSONToHCL`, or the text itself as a quoted HCL literal when it cannot be converted.
// Never fails.
std::string JSONToHCLExpression(std::string_view json);

// The text as a double-quoted literal: quote and backslash escaped, control characters as \n,
// \t and the like, other non-printable characters as \u or \U escapes and bytes that are not
// UTF-8 as \x escapes.
std::string QuoteLiteral(std::string_view text);

}  // namespace generator::terraform
