// The document's webhooks, built by the paths walk with the webhook flag set.
#include <memory>

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/security.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"

namespace generator::generate {

support::Result<std::shared_ptr<OperationGroups>> Builder::handleWebhooks(const support::Context& ctx,
                                                                          const document::DocumentInfo& doc,
                                                                          handlePathsParams params) {
  using Out = std::shared_ptr<OperationGroups>;
  if (!doc.Doc || !doc.Doc->Webhooks || doc.Doc->Webhooks->Len() == 0) return Out();
  auto paths = std::make_shared<oas::Paths>();
  paths->Map = doc.Doc->Webhooks;
  params.Paths = paths;
  params.IsWebhooks = true;
  auto empty = std::make_shared<extensions::ExtensionMap>();
  const extensions::ExtensionMap* ext = doc.Doc->Extensions ? doc.Doc->Extensions.get() : empty.get();
  auto webhooks = sub().Extensions->HandleWebhooksExtension(ext);
  if (!webhooks) return std::unexpected(webhooks.error());
  if (*webhooks && (*webhooks)->Security) {
    params.WebhookSecurity = std::make_shared<extensions::WebhookSecurity>(*(*webhooks)->Security);
  }
  auto result = handlePaths(ctx, params);
  if (!result) return std::unexpected(result.error());
  if (*result && (*result)->Len() > 0) {
    record(ctx, "webhooks");
    if (isSupported(ctx, "webhookHandlers")) {
      record(ctx, "webhookHandlers");
    } else {
      support::yaml::NodePtr node;
      if (auto last = doc.Doc->Webhooks->Last(); last && last->Value) node = last->Value->GetRootNode();
      logging::LogWarning(ctx, "unsupported",
                          errors::MakeError(errors::UnsupportedError{
                              .Message = "webhooks is enabled but webhook handlers are not supported by this target",
                              .Node = node}));
    }
  }
  return *result;
}

}  // namespace generator::generate
