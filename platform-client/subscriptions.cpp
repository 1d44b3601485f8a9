// The operations of the `Subscriptions` group (rows in operations.cpp).
#include <utility>

#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

// Answers such as a 204 bring no record, so there is no member to decode into and the response
// type has to be named in the template argument.
support::Result<op::ActivateSubscriptionNamespaceResponse> Subscriptions::ActivateSubscriptionNamespace(
    const support::Context& ctx, std::string namespaceName, std::string subscriptionID, CallOptions options) const {
  // Both parameters are strings, so swapping them would still compile; naming the members keeps
  // them apart. The path has them the other way round: ("pets", "s/1") requests
  // /v1/subscriptions/s%2F1/pets/activate.
  op::ActivateSubscriptionNamespaceRequest request{.NamespaceName = std::move(namespaceName),
                                                   .SubscriptionID = std::move(subscriptionID)};
  return Invoke<op::ActivateSubscriptionNamespaceResponse>(
      sdkConfiguration_, ctx, *FindOperation("activateSubscriptionNamespace"), rf::AnyRef::Of(request), rf::AnyRef(),
      options);
}

// Takes its arguments in the same order as the activation.
support::Result<op::IgnoreSubscriptionNamespaceResponse> Subscriptions::IgnoreSubscriptionNamespace(
    const support::Context& ctx, std::string namespaceName, std::string subscriptionID, CallOptions options) const {
  op::IgnoreSubscriptionNamespaceRequest request{.NamespaceName = std::move(namespaceName),
                                                 .SubscriptionID = std::move(subscriptionID)};
  return Invoke<op::IgnoreSubscriptionNamespaceResponse>(
      sdkConfiguration_, ctx, *FindOperation("ignoreSubscriptionNamespace"), rf::AnyRef::Of(request), rf::AnyRef(),
      options);
}

}  // namespace platform_client
