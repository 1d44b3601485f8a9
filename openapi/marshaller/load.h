// Loading documents into high-level models.
//
// `Unmarshal` reads a whole YAML or JSON text, parses it into one node tree, detects its
// formatting (`yml::Config`, kept in the top core model so the document is written back in the
// shape it was read) and hands the tree to `UnmarshalNode`, which reads the node into the
// model's core (unmarshaller.h) and fills the high-level model from it (populator.h).
//
//   openapi::OpenAPI doc;
//   std::ifstream in("openapi.yaml");
//   auto findings = marshaller::Unmarshal(ctx, in, &doc);
//   if (!findings) return std::unexpected(findings.error());   // unreadable, unparsable, ...
//   for (const auto& f : *findings) ...                          // what is wrong in the text
//
// A text without any document (only comments or blanks) reads as an empty top node, which the
// top model reports as a finding ("expected `object`, got `unknown`"). The bytes are not kept;
// the tree lives on in the models.
//
// Thread-safety: several documents may load at once; each load runs in its caller's task.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "openapi/marshaller/node.h"
#include "support/context.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::marshaller {

// `out` refers to a high-level model (its type offers `CoreAccessor`, as every `Model<Core>`
// does); an invalid or null `out` fails with "out parameter cannot be nil".
ReadResult Unmarshal(const support::Context& ctx, std::istream& in, support::reflect::AnyRef out);

// Every byte left in `in`, read in blocks straight from its buffer, as a character iterator over
// the buffer would read them (the stream's state flags are left as they are).
std::string ReadAll(std::istream& in);
ReadResult UnmarshalBytes(const support::Context& ctx, std::string_view bytes, support::reflect::AnyRef out);
ReadResult UnmarshalNode(const support::Context& ctx, std::string_view parent, const support::yaml::NodePtr& node,
                         support::reflect::AnyRef out);

template <class T>
ReadResult Unmarshal(const support::Context& ctx, std::istream& in, T* out) {
  return Unmarshal(ctx, in, out ? support::reflect::AnyRef::Of(*out) : support::reflect::AnyRef());
}
template <class T>
ReadResult UnmarshalNode(const support::Context& ctx, std::string_view parent, const support::yaml::NodePtr& node,
                         T* out) {
  return UnmarshalNode(ctx, parent, node, out ? support::reflect::AnyRef::Of(*out) : support::reflect::AnyRef());
}

}  // namespace openapi::marshaller
