// Usage marks and include propagation: the first passes of the post-processing block.
//
// The five marking passes record on every type definition whether a request, a response, a
// webhook, a callback or a security definition reaches it (`UsedInRequest`, `UsedInResponse`,
// `UsedInWebhook`, `UsedInCallback`, `UsedInSecurity`); templates, the public exports and the
// open-enum and open-union passes read them. Roots are taken from the operations of the SDK
// tree (`WalkOperations` order) and, for webhooks, from the AST's `Webhooks` map only, so a
// type that only webhooks use carries `UsedInWebhook` alone. From each root, every type
// reachable through `Children` is marked; one visited set per pass ends cycles and keeps the
// cost linear.
//
// `PropagateIncludeExtension` copies "x-vantorel-include" (the boolean true only) from each
// listed type onto every type it reaches, creating extension records where they are missing,
// so a schema forced into the SDK takes its nested types along.
//
//   ast_post_processing::MarkUsedInRequest(*tree);
//   ast_post_processing::PropagateIncludeExtension(reg->AllTypes());
//
// The passes only ever set flags; running one twice changes nothing. They cannot fail.
//
// Thread-safety: none; run on the generation run's task while nothing else reads the AST.
#pragma once

#include <string_view>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fwd.h"

namespace generator::ast_post_processing {

inline constexpr std::string_view kIncludeExtension = "x-vantorel-include";

void MarkUsedInRequest(ast::AST& tree);
void MarkUsedInResponse(ast::AST& tree);
void MarkUsedInWebhook(ast::AST& tree);
void MarkUsedInCallback(ast::AST& tree);
void MarkUsedInSecurity(ast::AST& tree);

void PropagateIncludeExtension(const ast::TypeDefs& types);

// The root types of one operation, in the order the passes visit them: the request's field
// type, the argument types, the body type and the query, path and header parameter types
// (none without a request); and the response roots: the response type, then every content
// type of every sub-response. Absent fields and types are left out.
void AppendRequestRoots(const ast::Operation& op, ast::TypeDefs& out);
void AppendResponseRoots(const ast::Operation& op, ast::TypeDefs& out);

}  // namespace generator::ast_post_processing
