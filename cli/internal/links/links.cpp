/*
 * Trades a URL for its short form in one platform call; each early return hands back the caller's
 * own URL, so the result can be printed without a check.
 */
#include "cli/internal/links/links.h"

#include "cli/internal/log/log.h"
#include "core/auth/session.h"
#include "core/utils/ci.h"

namespace cli::links {

std::string Shorten(const support::Context& ctx, const std::string& url) {
  if (core::utils::IsRunningInCI()) return url;
  log::Logger logger = log::From(ctx);
  auto platform = core::auth::GetSDKFromContext(ctx);
  if (!platform) {
    logger.Debug(support::Sprintf("Failed to shorten link: %s", platform.error().Message()));
    return url;
  }
  auto created = (*platform)->ShortURLs->Create(ctx, {.URL = url});
  if (!created) {
    logger.Debug(support::Sprintf("Failed to shorten link: %s", created.error().Message()));
    return url;
  }
  // A successful answer may carry no record, hence this test before reading through it.
  if (created->ShortURL) return created->ShortURL->ShortURL;
  return url;
}

}  // namespace cli::links
