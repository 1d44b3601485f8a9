// Comparison of the responses of one method in two SDK generations: once for the success
// responses, once for the error responses. Responses are matched by status code, then by
// content type, and matching bodies are compared with the type comparison (typedefs.h) under
// the path [(response_status, code), (response_content_type, type)].
//
//   auto errors = changes::diffResponsesInner(oldOp, newOp, true);
//
// A new success status code is breaking, a new error status code is not; a removed status code
// or content type always is; an added content type never is.
//
// Thread-safety: reads the operations only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/pkg/changes/typedefs.h"

namespace generator::ast {
struct BaseOperation;
struct SubResponse;
struct ResponseBodyContent;
}  // namespace generator::ast

namespace generator::changes {

TypeDefDiffResult diffResponsesInner(const ast::BaseOperation* oldOp, const ast::BaseOperation* newOp, bool errors);
// Status code → sub-response of the group, in first-seen order (a repeated code keeps its
// position and holds the later sub-response).
std::vector<std::pair<std::string, const ast::SubResponse*>> getStatusCodes(const ast::BaseOperation* op, bool errors);
std::vector<std::pair<std::string, const ast::ResponseBodyContent*>> buildContentTypeMap(const ast::SubResponse& r);
TypeDefDiffResult diffContentTypes(const std::string& code, const ast::SubResponse& oldResponse,
                                   const ast::SubResponse& newResponse);

}  // namespace generator::changes
