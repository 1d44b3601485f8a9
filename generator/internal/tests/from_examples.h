// Tests from operation examples: every example recorded for an operation in gen.lock becomes a
// `test` record (its parameter values, request body and expected response, taken from the
// AST's examples of the same name), gathered per operation id over the SDK tree, and an id
// for the one-step workflow it becomes in the tests document.
//
//   auto byOp = getTestsFromSDK(*tree->MainSDK, cfg, lock);    // operation id -> tests
//   auto [id, at] = generateWorkflowID(op, *doc, t, made);      // at: the workflow to replace, or -1
//   workflowsFromTests(ctx, *tree, *byOp, flags, *doc, lock, cfg);   // adds and rebuilds workflows
//
// Which generated workflows are written: one whose id the document already holds is replaced
// only when that workflow carries `x-vantorel-test-rebuild: true`; a workflow without the flag
// (hand-written, or generated and then taken over by hand) is never replaced. A new id is
// added when `tests.generateNewTests` is on and the id is not yet in `generatedTests`.
//
// Thread-safety: none.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "config/lockfile/lockfile.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/tests/models.h"
#include "openapi/arazzo/arazzo.h"
#include "support/context.h"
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

// The document's workflow ids, for many lookups: the first position and the count of each id,
// and the count of each id lowered. Kept up to date by the caller as workflows are added.
struct WorkflowIDIndex {
  std::map<std::string, std::pair<std::int64_t, std::int64_t>, std::less<>> exact;  // position, count
  std::map<std::string, std::int64_t, std::less<>> lowered;
  explicit WorkflowIDIndex(const ::openapi::arazzo::Arazzo& doc);
  void Add(const std::string& id, std::int64_t position);
};
// As above, with the document's ids from `index`.
std::pair<std::string, std::int64_t> generateWorkflowID(const ast::Operation& op, const WorkflowIDIndex& index,
                                                        const test& t, std::set<std::string>& made);

// Workflow id -> its rebuild flag, for the document's workflows that have extensions: true
// exactly when `x-vantorel-test-rebuild` holds true.
using RebuildFlags = std::map<std::string, bool, std::less<>>;

// What the rebuild rule decides for a generated test whose workflow id is `id` and whose
// document position is `position` (-1: none there).
enum class RebuildDecision { Skip, Append, Replace };
RebuildDecision decideRebuild(const config::lockfile::LockFile& lock, const RebuildFlags& flags, const std::string& id,
                              std::int64_t position, bool generateNewTests);

// Adds the workflows of the gathered tests to `doc` and rebuilds those the rule allows; each
// workflow written is recorded in the lock file's `generatedTests`. Fails only when a value
// cannot be copied or a response body cannot be written as JSON; the workflows made until then
// stay in `doc`.
support::Error workflowsFromTests(const support::Context& ctx, ast::AST& tree, const TestsMap& tests,
                                  const RebuildFlags& flags, ::openapi::arazzo::Arazzo& doc,
                                  config::lockfile::LockFile& lock, const configuration::Config* cfg);

// The clock of the `generatedTests` times; replaceable (tests fix it), set before any task
// starts.
extern std::function<std::chrono::system_clock::time_point()> Now;
// `t` in RFC 3339 with seconds and the local zone's offset ("Z" for UTC).
std::string FormatRFC3339(std::chrono::system_clock::time_point t);
// Records `key` in `generatedTests` (made when absent) with the current time, unless present.
void recordGeneratedTest(config::lockfile::LockFile& lock, const std::string& key);

// The node's value only: decoded and encoded again, without comments, anchors or styles.
support::Result<NodePtr> roundTripYamlNode(const NodePtr& node);

}  // namespace generator::tests
