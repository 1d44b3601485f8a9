// The text of a `$ref` value, exactly as the document wrote it.
//
// A reference splits into its document part (before the first "#") and its fragment (between
// the first "#" and the next one, or the end): `GetURI` gives the trimmed document part,
// `GetJSONPointer` the trimmed fragment decoded as a URL query component (undecoded when the
// decoding fails). An anchor reference names a fragment without "/" ("#pet"). `Validate`
// checks the syntax: the document part parses as a URL reference, the fragment is an anchor
// or a JSON pointer, and a pointer under "/components/" names a component whose name matches
// ^[a-zA-Z0-9.\-_]+$.
//
//   references::Reference ref("other.yaml#/components/schemas/Pet");
//   ref.GetURI();          // "other.yaml"
//   ref.GetJSONPointer();  // "/components/schemas/Pet"
//   ref.Validate();        // no error
//
// The type is an immutable value; every operation may run on any number of threads.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::references {

VANTOREL_TEXT(Reference, "references.Reference");

// The document part, trimmed; empty for a reference that begins with "#".
std::string GetURI(const Reference& ref);
// The same text as a view into `ref`, without a copy.
std::string_view GetURIView(const Reference& ref);
// Whether the text holds a "#" (even with nothing after it).
bool HasJSONPointer(const Reference& ref);
// The fragment, trimmed and query-decoded (undecoded when that fails); empty without "#".
std::string GetJSONPointer(const Reference& ref);
// A "#" whose decoded fragment is non-empty and holds no "/".
bool IsAnchorReference(const Reference& ref);
// Nothing when the reference is acceptable; else the first failing check.
support::Error Validate(const Reference& ref);

}  // namespace openapi::references
