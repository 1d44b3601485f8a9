#include "platform-client/internal/hooks/hooks.h"

namespace platform_client::hooks {

std::pair<std::string, std::shared_ptr<HTTPClient>> Hooks::SDKInit(std::string baseURL,
                                                                   std::shared_ptr<HTTPClient> client) const {
  for (const auto& h : sdkInitHooks) std::tie(baseURL, client) = h->SDKInit(std::move(baseURL), std::move(client));
  return {std::move(baseURL), std::move(client)};
}

std::pair<utils::Request, support::Error> Hooks::BeforeRequest(const HookContext& ctx, utils::Request req) const {
  for (const auto& h : beforeRequestHook_) {
    auto next = h->BeforeRequest(BeforeRequestContext{ctx}, req);
    if (!next) return {std::move(req), next.error()};
    req = std::move(*next);
  }
  return {std::move(req), support::Error()};
}

std::pair<utils::ResponsePtr, support::Error> Hooks::AfterSuccess(const HookContext& ctx, utils::ResponsePtr res) const {
  for (const auto& h : afterSuccessHook_) {
    auto next = h->AfterSuccess(AfterSuccessContext{ctx}, res);
    if (!next) return {res, next.error()};
    res = std::move(*next);
  }
  return {std::move(res), support::Error()};
}

std::pair<utils::ResponsePtr, support::Error> Hooks::AfterError(const HookContext& ctx, utils::ResponsePtr res,
                                                                support::Error err) const {
  for (const auto& h : afterErrorHook_) {
    std::tie(res, err) = h->AfterError(AfterErrorContext{ctx}, std::move(res), std::move(err));
    if (const auto* fail = support::As<FailEarly>(err)) return {nullptr, fail->Cause};
  }
  return {std::move(res), std::move(err)};
}

}  // namespace platform_client::hooks
