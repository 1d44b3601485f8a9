/*
 * Builds a repository handle by stacking three clients from the inside out: retrying transport,
 * authentication, then the accessor's wrapper, which the repository receives as its one client.
 */
#include "core/ocicommon/repository.h"

#include <string>
#include <utility>

namespace core::ocicommon {

support::Result<std::shared_ptr<support::oci::Repository>> OpenRepository(const OCIAccessor& accessor,
                                                                          const OCIAccess& access,
                                                                          std::string_view registryHost,
                                                                          std::optional<support::slog::Logger> logger,
                                                                          support::http::RetryClock clock) {
  // Logger and clock arrive by value and are moved on, so neither may be used below this line.
  auto transport = std::make_shared<support::oci::HTTPClient>(NewRetryingClient(std::move(logger), std::move(clock)));
  auto auth = std::make_shared<support::oci::AuthClient>(transport, access.CredentialFunc);
  support::oci::ClientPtr chain = accessor.WrapClient(auth);
  return support::oci::Repository::New(std::string(registryHost) + "/" + access.Repository, std::move(chain),
                                       access.Insecure);
}

}  // namespace core::ocicommon
