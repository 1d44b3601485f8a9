// The inner steps of the transforms, for their tests and the fuzz target.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cli/pkg/transform/reorder.h"
#include "cli/pkg/transform/transform.h"
#include "openapi/openapi/snip.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace cli::transform {

// The node tree of a loaded document: its document node, or its root when it has none.
support::yaml::NodePtr treeOf(const ::openapi::openapi::OpenAPI& doc);

// --- removing unused components ------------------------------------------------------------
// `RemoveOrphans` for a document read from `location`: references that name the document by
// that location count as local.
support::Result<Document> removeOrphansAt(const support::Context& ctx, Document doc, std::string_view location);

// --- cleanup and format ---------------------------------------------------------------------
void improveMultilineStrings(const support::Context& ctx, const support::yaml::NodePtr& node);
// --- snipping -------------------------------------------------------------------------------
support::Result<std::vector<::openapi::openapi::OperationIdentifier>> invertOperationList(
    const support::Context& ctx, const ::openapi::openapi::OpenAPI& doc,
    std::span<const ::openapi::openapi::OperationIdentifier> keep);

// --- normalize ------------------------------------------------------------------------------
// Walks the schema positions of an OpenAPI document tree (a document node or its root
// mapping) and, with `prefixItems`, rewrites each tuple schema met there.
void walkAndNormalizeDocument(const support::yaml::NodePtr& node, bool prefixItems);
void normalizePrefixItems(const support::yaml::NodePtr& mapping);
void removeKeys(const support::yaml::NodePtr& mapping, const std::set<std::string, std::less<>>& keys);
void addKeyValue(const support::yaml::NodePtr& mapping, std::string_view key, std::string_view value);

}  // namespace cli::transform
