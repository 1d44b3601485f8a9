#include "cli/cmd/default_code_samples.h"

#include "cli/internal/defaultcodesamples/defaultcodesamples.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/declarations.h"
#include "support/format.h"

namespace cli::cmd {

support::Error defaultCodeSamples(const support::Context& ctx, const model::commands::DefaultCodeSamplesFlags& flags) {
  log::Logger logger = log::From(ctx);
  if (support::Error err = defaultcodesamples::DefaultCodeSamples(ctx, flags.SchemaPath, flags.Language, flags.Out)) {
    support::Error wrapped = support::Errorf("failed to generate default code samples: %w", err);
    logger.Error(wrapped.Message());
    return wrapped;
  }
  logger.Successf("Successfully generated default code samples for %s output to %s", flags.SchemaPath, flags.Out);
  return {};
}

support::Error defaultCodeSamplesInit(support::cli::Command& root, const RegistrationContext& rc) {
  auto command = rc.Declarations.DefaultCodeSamples;
  command.Run = [](const model::Context& ctx, const model::commands::DefaultCodeSamplesFlags& flags) {
    return defaultCodeSamples(ctx, flags);
  };
  return AddCommand(root, command);
}

}  // namespace cli::cmd
