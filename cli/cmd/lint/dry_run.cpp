#include <string>
#include <vector>

#include "cli/cmd/lint/lint.h"
#include "cli/internal/log/generator_adapter.h"
#include "core/openapi/openapi.h"
#include "generator/pkg/generate/generator.h"

namespace cli::cmd::lint {
namespace gen = generator::generate;

support::Result<std::vector<support::Error>> runDryRunGeneration(const support::Context& ctx,
                                                                 const std::string& schemaPath,
                                                                 const std::string& targetLanguage,
                                                                 const std::string& projectDir) {
  // The lint's own header and token are not sent: a document behind authentication is
  // skipped by the callers.
  auto contents = core::openapi::GetSchemaContents(ctx, schemaPath, "", "");
  if (!contents) return std::unexpected(support::Errorf("failed to get schema contents: %w", contents.error()));

  // Nothing of the run reaches the terminal: the generator and anything that takes its logger
  // from the context write into a logger without a writer.
  const log::Logger quiet = log::From(ctx).WithWriter({}).WithFormatter(log::PrefixedFormatter);
  const generator::logging::LoggerPtr generatorLogger = log::GeneratorLogger(quiet);
  const support::Context runCtx = generator::logging::WithLogger(log::WithLogger(ctx, quiet), generatorLogger);

  auto g = gen::New({gen::WithDontWrite(), gen::WithLogger(generatorLogger), gen::WithRunLocation("cli")});
  if (!g) return std::unexpected(support::Errorf("failed to create generator: %w", g.error()));
  // A run that fails part-way still leaves the warnings recorded until then.
  (void)(*g)->Generate(runCtx, contents->Contents, schemaPath, contents->Downloaded, targetLanguage, projectDir,
                       false);
  return (*g)->GetWarnings();
}

}  // namespace cli::cmd::lint
