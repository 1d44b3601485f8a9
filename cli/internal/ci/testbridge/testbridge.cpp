/*
 * Turns the CI test step into one run of the test command's runner, passing "all" on as an empty
 * target.
 */
#include "cli/internal/ci/testbridge/testbridge.h"

#include "cli/internal/testcmd/testcmd.h"

namespace cli::ci::testbridge {

support::Error RunTest(const support::Context& ctx, std::string target) {
  if (target == "all") target.clear();
  auto runner = ::cli::testcmd::NewRunner(ctx, {::cli::testcmd::WithWorkflowTarget(std::move(target))});
  return runner->Run(ctx);
}

}  // namespace cli::ci::testbridge
