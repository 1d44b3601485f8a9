// The callbacks of an operation: every callback operation built like an ordinary operation in
// the scope "callbacks", giving the request and response types of all of them. The callback
// operations themselves are not SDK methods, and the operations of a callback are not searched
// for callbacks of their own, so callbacks never nest here.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/schemas.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"

namespace generator::generate {

// Walks callbacks, then the single path item of each, then its operations, adding the request type
// before the response type. Null callbacks give an empty list. The first error that is not skipped
// ends the walk and becomes the result.
support::Result<ast::TypeDefs> Builder::handleCallbacks(const support::Context& ctx, std::string_view operationID,
                                                        const oas::CallbackMap* callbacks,
                                                        const std::vector<extensions::NameOverride>& overrides,
                                                        const document::DocumentInfo* info) {
  ast::TypeDefs out;
  if (!callbacks) return out;
  const auto order = config().GetSequencedMapIterationOrder();
  const extensions::Extensions& reader = *sub().Extensions;

  // Reads an object's ignore mark (recording `ignores` when set) and its error statuses
  // (recording `errors` when present).
  auto ignored = [&](const extensions::ExtensionMap* ext) -> support::Result<bool> {
    // A failed read is passed on as an error, distinct from false, so callers test the result
    // first and its value second.
    auto r = reader.Ignore(ext);
    if (!r) return r;
    if (*r) record(ctx, "ignores");
    return r;
  };
  // Having no error settings is a success holding an empty optional; only a failed read is an
  // error.
  auto errorsOf = [&](const extensions::ExtensionMap* ext) -> support::Result<std::optional<extensions::Errors>> {
    auto r = reader.HandleErrors(ext);
    if (r && *r) record(ctx, "errors");
    return r;
  };

  // One path item of a callback: its operations, each built as an operation of its own.
  auto pathItem = [&](const std::string& name, const oas::PathItem& item,
                      const std::optional<extensions::Errors>& settings) -> support::Error {
    // The visitor below can only return a bool, so an error leaves through this variable: false
    // stops the walk, true goes on to the next operation, and an unset error means success.
    support::Error failed;
    if (!item.Map) return failed;
    item.Map->AllOrdered(order)([&](const oas::HTTPMethod&, const std::shared_ptr<oas::Operation>& op) {
      if (!op) return true;
      auto skip = ignored(op->Extensions.get());
      if (!skip) {
        failed = skip.error();
        return false;
      }
      if (*skip) return true;
      auto own = errorsOf(op->Extensions.get());
      if (!own) {
        failed = own.error();
        return false;
      }
      // Settings are merged from the outside in: callback with path item first, that result with
      // the operation's own here.
      const std::optional<extensions::Errors> opSettings = extensions::MergeErrors(settings, *own);

      // With operationID "createOrder" and callback "onPaid", an operation without an ID becomes
      // "createOrder_onPaid", and one with the ID "paid" becomes "createOrder_paid".
      const std::string id = std::string(operationID) + "_" + (op->GetOperationID().empty() ? name : op->GetOperationID());
      const support::Context opCtx =
          logging::WithFields(ctx, {logging::String("operation", id), logging::String("type", "callbacks")});
      operationInputs in;
      in.OperationID = id;
      in.Location = "callbacks";
      in.Operation = op.get();
      in.RequestBody = op->RequestBody;
      in.PathItemParameters = item.Parameters;
      in.GlobalNameOverrides = overrides;
      in.ErrorsConfig = opSettings;
      in.DocInfo = info;
      auto resolved = handleOperation(opCtx, in);
      if (!resolved) {
        // When the generator agrees to skip the failure, only this operation is left out and its
        // siblings are still built; otherwise the error ends the walk.
        if (g.skip(opCtx, id, "operation", resolved.error())) return true;
        failed = resolved.error();
        return false;
      }
      for (const resolvedOperation& r : *resolved) {
        if (!r.Operation) continue;
        // Each link may be null, as for an operation without a request, and is tested before use,
        // so the list never holds a null type.
        if (r.Operation->Request && r.Operation->Request->Field && r.Operation->Request->Field->Type) {
          out.push_back(r.Operation->Request->Field->Type);
        }
        if (r.Operation->Response.Type) out.push_back(r.Operation->Response.Type);
      }
      if (!g.validationOnly) logging::From(opCtx)->Debug("operation valid");
      return true;
    });
    return failed;
  };

  support::Error failed;
  callbacks->AllOrdered(order)([&](const std::string& name, const std::shared_ptr<oas::ReferencedCallback>& ref) {
    // A reference that fails to resolve is an error, while one that resolves to null is passed
    // over.
    auto resolved = resolution::Resolve(ctx, ref.get(), info);
    if (!resolved) {
      failed = resolved.error();
      return false;
    }
    const std::shared_ptr<oas::Callback> callback = *resolved;
    if (!callback) return true;
    // Ignore marks are read before the expressions are counted, so an ignored callback with
    // several path items raises no error.
    auto skip = ignored(callback->Extensions.get());
    if (!skip) {
      failed = skip.error();
      return false;
    }
    if (*skip) return true;
    auto outer = errorsOf(callback->Extensions.get());
    if (!outer) {
      failed = outer.error();
      return false;
    }
    // A missing map counts as zero expressions. Two or more fail the whole call with an error
    // located at the callback's node.
    const std::int64_t expressions = callback->Map ? callback->Map->Len() : 0;
    if (expressions > 1) {
      failed = errors::MakeError(errors::UnsupportedError{.Message = "multiple path items in callback are not supported",
                                                          .Node = callback->GetRootNode()});
      return false;
    }
    // Has to come before First() below, which is dereferenced without a check.
    if (expressions == 0) return true;

    // Only the value of the entry is used: the expression that is its key plays no part in the
    // operation's ID, which takes the callback's name instead.
    auto item = resolution::Resolve(ctx, callback->Map->First()->Value.get(), info);
    if (!item) {
      failed = item.error();
      return false;
    }
    if (!*item) return true;
    auto itemSkip = ignored((*item)->Extensions.get());
    if (!itemSkip) {
      failed = itemSkip.error();
      return false;
    }
    if (*itemSkip) return true;
    auto inner = errorsOf((*item)->Extensions.get());
    if (!inner) {
      failed = inner.error();
      return false;
    }
    // An unset error lets the walk go on to the next callback.
    failed = pathItem(name, **item, extensions::MergeErrors(*outer, *inner));
    return !failed;
  });
  // Types gathered before the failure are dropped with the list.
  if (failed) return std::unexpected(failed);
  // Recorded only when at least one type came out, so callbacks that are all ignored, skipped or
  // without types leave no mark.
  if (!out.empty()) record(ctx, "callbacks");
  return out;
}

}  // namespace generator::generate
