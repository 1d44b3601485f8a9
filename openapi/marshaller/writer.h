// Writing documents: a loaded, possibly edited, high-level model back to YAML or JSON text.
//
// `Marshal` syncs the model's edits into the kept node tree (syncer.h) and writes that tree
// from its source: unedited parts as they were read, byte for byte, edited ones in the layout
// around them (support/yaml/source.h, openapi/json/keep_layout.h); a `Config` whose layout
// differs from the source's (openapi/yml/config.h) has the whole document laid out anew.
//
//   std::ostringstream out;
//   if (support::Error err = marshaller::Marshal(ctx, support::reflect::AnyRef::Of(doc), out)) ...
//
// A document read from JSON and written as YAML first has its node styles reset (block layout,
// the configured text styles), and that reset is for good: the kept nodes lose their flow and
// quoted styles, so a later JSON write of the same model lays every object and array out over
// several lines. The reset follows aliases without entering a node that is already on the
// current path and within an alias budget, so cyclic or exploding alias graphs end.
//
// Thread-safety: none; writing changes the model's nodes.
#pragma once

#include <iosfwd>

#include "openapi/yml/config.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::marshaller {

// Syncs `model` (a handle to a high-level model, or to a reference to one) and writes it to
// `out`. An absent model writes nothing and is no error.
support::Error Marshal(const support::Context& ctx, support::reflect::AnyRef model, std::ostream& out);

// Gives `node` and the nodes below it the styles of a YAML document: text scalars the key or
// value text style of `config` (`key` tells which `node` is), everything else the default.
void resetNodeStylesForYAMLRecursive(const support::yaml::NodePtr& node, const yml::Config& config, bool key);

// Before a tree is written: an alias whose anchored node is no longer in the tree (its
// component was removed) takes that node's place, so that the text reads back.
void adoptRemovedAnchors(const support::yaml::NodePtr& root);

}  // namespace openapi::marshaller
