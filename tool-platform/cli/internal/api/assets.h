// `AssetsClient`: the typed client of the tool platform's assets service.
//
// `NewAssetsClient` wires all twelve operations (uploads, fetch, list, signed URLs and the five
// serving operations) through the endpoint pipeline over the shared HTTP client, response
// bodies not restored; the serving endpoints hand the answer's body on unread (the caller owns
// and closes it) and close it on every failure. The wrapper offers the two uploads the push
// uses: the content goes from `Reader` to the connection unbuffered, with `ContentLength`
// declared when positive.
//
//   auto ac = api::NewAssetsClient({.Scheme = "https", .Host = "api.example"});
//   auto asset = ac.UploadFunctions(ctx, {.APIKey = key, .ProjectSlug = "web", .Reader = file,
//                                         .ContentType = "application/zip", .ContentLength = size});
//
// Thread-safety: immutable after construction; operations may run on several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/context.h"
#include "support/errors.h"
#include "support/http/http.h"
#include "tool-platform/cli/internal/api/pipeline.h"
#include "tool-platform/cli/internal/api/secret.h"
#include "tool-platform/server/gen/assets/assets.h"

namespace tool_platform::cli::api {

namespace assets = ::tool_platform::server::gen::assets;

struct UploadAssetForm {
  Secret APIKey{};
  std::string ProjectSlug{};
  // Becomes the request body unchanged; the request owns it from the call on.
  std::shared_ptr<support::http::BodyReader> Reader{};
  std::string ContentType{};
  std::int64_t ContentLength = 0;
};

class AssetsClient {
 public:
  explicit AssetsClient(assets::Client client) : client(std::move(client)) {}
  support::Result<assets::Asset> UploadOpenAPIv3(const support::Context& ctx, const UploadAssetForm& form) const;
  support::Result<assets::Asset> UploadFunctions(const support::Context& ctx, const UploadAssetForm& form) const;
  // The generated service client with all twelve endpoints.
  const assets::Client& Service() const { return client; }

 private:
  assets::Client client;
};

AssetsClient NewAssetsClient(const Options& options);
AssetsClient NewAssetsClientWithDoer(const Options& options, const runtime::Doer& doer);

}  // namespace tool_platform::cli::api
