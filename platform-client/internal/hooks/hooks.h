// Hook lists of the platform client: SDK-init once in `New`, before-request before every
// attempt, after-success and after-error around the responses (see the call sequence in
// vantorel.h). The lists are filled before the client is used and only read afterwards, so
// the runners need no lock; hooks with state of their own must allow concurrent calls.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform-client/pkg/utils/utils.h"

namespace platform_client::hooks {

using HTTPClient = utils::HTTPClient;

struct HookContext {
  std::string BaseURL{};
  support::Context Context{};  // the caller's, without the operation's deadline
  std::string OperationID{};
  std::vector<std::string> OAuth2Scopes{};
  const utils::SecuritySource* SecuritySource = nullptr;
};
struct BeforeRequestContext : HookContext {};
struct AfterSuccessContext : HookContext {};
struct AfterErrorContext : HookContext {};

// Returned by an after-error hook to end the after-error chain at once with `Cause`.
struct FailEarly {
  support::Error Cause;
  std::string Message() const { return Cause.Message(); }
};

class sdkInitHook {
 public:
  virtual ~sdkInitHook() = default;
  virtual std::pair<std::string, std::shared_ptr<HTTPClient>> SDKInit(std::string baseURL,
                                                                      std::shared_ptr<HTTPClient> client) = 0;
};
class beforeRequestHook {
 public:
  virtual ~beforeRequestHook() = default;
  virtual support::Result<utils::Request> BeforeRequest(BeforeRequestContext ctx, utils::Request req) = 0;
};
class afterSuccessHook {
 public:
  virtual ~afterSuccessHook() = default;
  virtual support::Result<utils::ResponsePtr> AfterSuccess(AfterSuccessContext ctx, utils::ResponsePtr res) = 0;
};
class afterErrorHook {
 public:
  virtual ~afterErrorHook() = default;
  virtual std::pair<utils::ResponsePtr, support::Error> AfterError(AfterErrorContext ctx, utils::ResponsePtr res,
                                                                   support::Error err) = 0;
};

class Hooks {
 public:
  void registerSDKInitHook(std::shared_ptr<sdkInitHook> h) { sdkInitHooks.push_back(std::move(h)); }
  void registerBeforeRequestHook(std::shared_ptr<beforeRequestHook> h) { beforeRequestHook_.push_back(std::move(h)); }
  void registerAfterSuccessHook(std::shared_ptr<afterSuccessHook> h) { afterSuccessHook_.push_back(std::move(h)); }
  void registerAfterErrorHook(std::shared_ptr<afterErrorHook> h) { afterErrorHook_.push_back(std::move(h)); }

  std::pair<std::string, std::shared_ptr<HTTPClient>> SDKInit(std::string baseURL,
                                                              std::shared_ptr<HTTPClient> client) const;
  // On a hook's error: (that hook's request, the error); later hooks do not run.
  std::pair<utils::Request, support::Error> BeforeRequest(const HookContext& ctx, utils::Request req) const;
  std::pair<utils::ResponsePtr, support::Error> AfterSuccess(const HookContext& ctx, utils::ResponsePtr res) const;
  std::pair<utils::ResponsePtr, support::Error> AfterError(const HookContext& ctx, utils::ResponsePtr res,
                                                           support::Error err) const;

 private:
  std::vector<std::shared_ptr<sdkInitHook>> sdkInitHooks;
  std::vector<std::shared_ptr<beforeRequestHook>> beforeRequestHook_;
  std::vector<std::shared_ptr<afterSuccessHook>> afterSuccessHook_;
  std::vector<std::shared_ptr<afterErrorHook>> afterErrorHook_;
};

}  // namespace platform_client::hooks
