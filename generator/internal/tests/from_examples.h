// Tests from operation examples: every example recorded for an operation in gen.lock becomes a
// `test` record (its parameter values, request body and expected response, taken from the
// AST's examples of the same name), gathered per operation id over the SDK tree, and an id
// for the one-step workflow it becomes in the tests document.
//
//   auto byOp = getTestsFromSDK(*tree->MainSDK, cfg, lock);    // operation id -> tests
//   auto [id, at] = generateWorkflowID(op, *doc, t, made);      // at: the workflow to replace, or -1
//
// Thread-safety: none.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "config/lockfile/lockfile.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/tests/models.h"
#include "openapi/arazzo/arazzo.h"
#include "support/errors.h"

namespace generator::tests {

support::Result<std::shared_ptr<TestsMap>> getTestsFromSDK(ast::SDK& sdk, const configuration::Config* cfg,
                                                           const config::lockfile::LockFile* lock);
support::Result<std::vector<test>> getTestsFromOp(const ast::Operation& op, const config::lockfile::Examples* examples);

// "default" is 308, "2XX"/"2xx" is 200, anything else a decimal number.
support::Result<int> getResponseCodeAsInt(std::string_view code);

// The response recorded under `code`: a media type map, or the boolean (true: no body example).
struct ResponseRead {
  std::map<std::string, NodePtr> bodies;
  bool noBody = false;
  bool found = false;
};
support::Result<ResponseRead> GetResponse(const test& t, const std::string& code);

// The id of the workflow made for `t` and the position of the document's workflow with exactly
// that id (-1 for none). An id made earlier in this run (`made`) is not given out again; the
// chosen id is added to it.
std::pair<std::string, std::int64_t> generateWorkflowID(const ast::Operation& op, const ::openapi::arazzo::Arazzo& doc,
                                                        const test& t, std::set<std::string>& made);

// The node's value only: decoded and encoded again, without comments, anchors or styles.
support::Result<NodePtr> roundTripYamlNode(const NodePtr& node);

}  // namespace generator::tests
