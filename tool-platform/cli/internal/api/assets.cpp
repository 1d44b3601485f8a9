/*
 * Builds the client of the assets service and narrows it to two upload calls. The constructors
 * turn one generated HTTP client into a set of endpoints held by an AssetsClient; an upload then
 * copies the caller's form into the operation's own form type, passes the body reader beside it
 * and returns just the asset from the answer.
 */
#include "tool-platform/cli/internal/api/assets.h"

#include <utility>

#include "tool-platform/server/gen/http/assets/client/client.h"

namespace tool_platform::cli::api {

namespace ac = ::tool_platform::server::gen::http::assets::client;

AssetsClient NewAssetsClientWithDoer(const Options& options, const runtime::Doer& doer) {
  ac::Client http = ac::NewClient(options.Scheme, options.Host, doer, runtime::JSONEncoderMaker(),
                                  runtime::JSONDecoderMaker(), /*restoreBody=*/false);
  assets::Client svc;
  // NewEndpoint takes copies of the scheme, host, doer and coders, so the endpoints stay valid
  // once the local http is gone.
  TOOL_PLATFORM_ASSETS_OPERATIONS(TOOL_PLATFORM_API_WIRE_, http, svc, ac)
  return AssetsClient(std::move(svc));
}

AssetsClient NewAssetsClient(const Options& options) { return NewAssetsClientWithDoer(options, SharedHTTPClient()); }

namespace {

// The two upload forms are distinct types with the same field names, so one template fills both.
// Reader is left out because the service call takes it as a separate argument.
template <class Form>
Form ServiceForm(const UploadAssetForm& form) {
  Form f;
  f.ApikeyToken = form.APIKey.Reveal();
  f.ProjectSlugInput = form.ProjectSlug;
  f.ContentType = form.ContentType;
  f.ContentLength = form.ContentLength;
  return f;
}

}  // namespace

support::Result<assets::Asset> AssetsClient::UploadOpenAPIv3(const support::Context& ctx,
                                                             const UploadAssetForm& form) const {
  auto out = client.UploadOpenAPIv3(ctx, ServiceForm<assets::UploadOpenAPIv3Form>(form), form.Reader);
  if (!out) return std::unexpected(support::Errorf("failed to upload OpenAPI source: %w", out.error()));
  return std::move(out->Asset);
}

support::Result<assets::Asset> AssetsClient::UploadFunctions(const support::Context& ctx,
                                                             const UploadAssetForm& form) const {
  auto out = client.UploadFunctions(ctx, ServiceForm<assets::UploadFunctionsForm>(form), form.Reader);
  if (!out) return std::unexpected(support::Errorf("failed to upload Functions source: %w", out.error()));
  return std::move(out->Asset);
}

}  // namespace tool_platform::cli::api
