// `vantorel default-code-samples -s <document> -l <language> -o <file>`: writes the default
// code-samples overlay of a document (cli/internal/defaultcodesamples).
#pragma once

#include "cli/cmd/registration.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::model::commands {
struct DefaultCodeSamplesFlags;
}

namespace cli::cmd {

support::Error defaultCodeSamplesInit(support::cli::Command& root, const RegistrationContext& rc);
support::Error defaultCodeSamples(const support::Context& ctx, const model::commands::DefaultCodeSamplesFlags& flags);

}  // namespace cli::cmd
