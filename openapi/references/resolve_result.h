// The outcome of resolving one reference: the object it leads to and where that object was
// found. Callers use `AbsoluteDocumentPath` and `ResolvedDocument` as the base location and
// the document for references found inside the object.
//
//   references::ResolveResult<Pet> r;
//   r.Object = pet;                                  // the target
//   r.AbsoluteDocumentPath = "/specs/common.yaml";
//   r.AbsoluteReference = references::Reference("/specs/common.yaml#/components/schemas/Pet");
//
// Ownership: `Object` owns the target when the resolution built it (a new object read from a
// node, as a whole document or an external file gives); a target that lives in a tree owned
// elsewhere (a schema found in a registry, a node of the same document) is held through a
// non-owning handle made with `Borrowed`, and that tree must outlive the result.
// `ResolvedDocument` holds what the resolution handed it (a document or a borrowed pointer).
// A result whose `Object` is null is a context prepared for a later resolution: it carries
// only where to start.
//
// Thread-safety: a plain value; written by one task, then read by any number.
#pragma once

#include <memory>
#include <string>

#include "openapi/references/reference.h"
#include "support/reflect/reflect.h"

namespace openapi::references {

template <class T>
struct ResolveResult {
  // The object the reference leads to.
  std::shared_ptr<T> Object;
  // The location of the document (or schema resource) that holds the object.
  std::string AbsoluteDocumentPath;
  // `AbsoluteDocumentPath`, "#" and the decoded fragment or anchor; the path alone without one.
  Reference AbsoluteReference;
  // The document tree the object was found in.
  support::reflect::AnyValue ResolvedDocument;
};
VANTOREL_TEMPLATE_RECORD((template <class T>), (ResolveResult<T>),
                         support::reflect::GenericName("references.ResolveResult", {&support::reflect::TypeOf<T>()}),
                         VANTOREL_FIELD(Object, ""), VANTOREL_FIELD(AbsoluteDocumentPath, ""),
                         VANTOREL_FIELD(AbsoluteReference, ""), VANTOREL_FIELD(ResolvedDocument, ""));

// A handle to `object` that does not keep it alive (for targets owned by their document).
template <class T>
std::shared_ptr<T> Borrowed(T* object) {
  return std::shared_ptr<T>(std::shared_ptr<T>(), object);
}

}  // namespace openapi::references
