// Opening the registry repository that an acquired access names, with the client chain every
// registry user shares: the accessor's re-basing client, around the OCI client's
// authenticating client (the access's credential function, a fresh token cache), around a
// retrying HTTP client that logs to the caller's logger. Plain HTTP when the access is
// insecure (loopback registries only).
//
//   auto access = accessor.Acquire(ctx, host);
//   auto repo = core::ocicommon::OpenRepository(accessor, *access, host, log);
//   auto desc = (*repo)->Resolve(ctx, "latest");
//
// Thread-safety: the repository may be used from several threads at once.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "core/ocicommon/access.h"
#include "support/errors.h"
#include "support/http/retry.h"
#include "support/oci/remote.h"
#include "support/slog/slog.h"

namespace core::ocicommon {

// The reference is `registryHost` + "/" + the access's `Repository`.
support::Result<std::shared_ptr<support::oci::Repository>> OpenRepository(const OCIAccessor& accessor,
                                                                          const OCIAccess& access,
                                                                          std::string_view registryHost,
                                                                          std::optional<support::slog::Logger> logger,
                                                                          support::http::RetryClock clock = {});

}  // namespace core::ocicommon
