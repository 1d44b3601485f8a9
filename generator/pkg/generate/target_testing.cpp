// Target testing: the generated SDK's own tests, run in its output folder by the test runner of
// the target's `config.ts`, with the SDK's mock server started beside them when it has one.
//
// A mock server that cannot be started, whose URL cannot be read or that does not shut down
// cleanly fails the run with its error line; whatever was started is stopped first. The URL
// reaches the test commands through their own environment (TEST_SERVER_URL and TEST_URL),
// not this process's, which other threads read.

#include <functional>
#include <string>
#include <utility>

#include "generator/internal/env/env.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/mockserver_process.h"
#include "support/fs/fs.h"

namespace generator::generate {

namespace fs = support::fs;

namespace {

constexpr std::string_view kMockServerEntryFile = "main.go";

}  // namespace

support::Error Generator::RunTargetTesting(const support::Context& parent, std::string_view targetName,
                                           std::string_view dir) {
  ValidationResultPtr* resultSlot = &result;
  warningLogger = std::make_shared<logging::WarningLogger>(
      validationOnly,
      [resultSlot](const support::Error& err) {
        if (*resultSlot && support::As<errors::ValidationError>(err)) (*resultSlot)->Insert(err);
      },
      true);
  support::Context ctx = logging::WithWarningLogger(logging::WithLogger(parent, log), warningLogger);

  std::function<void(const support::Context&)> shutdownTracing;
  if (tracer && verboseOutput) {
    auto shutdown = instrument::SetupOTelSDK(ctx, instrument::ExporterFromEnvironment("stdout"));
    if (shutdown) shutdownTracing = std::move(*shutdown);
  }
  struct Shutdown {
    std::function<void(const support::Context&)>& fn;
    const support::Context& ctx;
    ~Shutdown() {
      if (fn) fn(ctx);
    }
  } shutdown{shutdownTracing, ctx};
  instrument::ScopedSpan span(tracer.get(), "Generator.RunTargetTesting");

  if (!targetConfig) {
    if (support::Error err = Init(ctx, targetName, dir)) return err;
  }
  return logging::WithStepCtx(ctx, "Run Target Testing", [&](const support::Context& c) { return runTargetTesting(c); });
}

bool Generator::shouldRunTargetTesting(const support::Context& ctx) {
  bool supported = env::IsDebug() || (subsystem->Features && subsystem->Features->IsFeatureSupported(ctx, "tests"));
  return supported && targetConfig && targetConfig->Testing && targetConfig->Testing->Runner;
}

support::Error Generator::runTargetTesting(const support::Context& ctx) {
  if (!shouldRunTargetTesting(ctx)) return {};
  instrument::ScopedSpan span(tracer.get(), "Generator.testTarget");
  support::Error err = testTarget(ctx);
  span.RecordError(err);
  return err;
}

support::Error Generator::testTarget(const support::Context& ctx) {

  std::string serverDir;
  if (auto found = getMockServerDirectory(ctx, target.Target, target.Template, target.Maturity); !found) {
    log->Error(support::Sprintf("Could not get mock server directory: %s", found.error()));
  } else if (!found->empty()) {
    serverDir = fs::Join(outDir, *found);
  }
  const config::Generation& gen = subsystem->Config->Generation;
  const bool wanted = !(gen.MockServer && gen.MockServer->Disabled);

  // The commands get the server's address in their own environment.
  processrunner::Runner runner = *targetConfig->Testing->Runner;
  MockServerProcessPtr server;
  auto shutDown = [&]() -> support::Error {
    if (!server) return {};
    log->Info("Shutting down mock server");
    support::Error err = server->Close(ctx);
    server.reset();
    if (err) {
      log->Error(support::Sprintf("Could not shut down mock server cleanly: %s", err));
      return support::Errorf("could not shut down mock server cleanly: %w", err);
    }
    return {};
  };

  if (!serverDir.empty() && wanted && !disableMockServer && Files().Exists(fs::Join(serverDir, std::string(kMockServerEntryFile)))) {
    log->Info("Starting mock server");
    auto started = newMockServerProcess(ctx, serverDir, mockServerOptions);
    if (!started) {
      log->Error(support::Sprintf("Could not start mock server: %s", started.error()));
      return support::Errorf("could not start mock server: %w", started.error());
    }
    server = std::move(*started);
    auto url = server->URL(ctx);
    if (!url) {
      log->Error(support::Sprintf("Could not get mock server URL: %s", url.error()));
      support::Error closed = shutDown();
      support::Error err = support::Errorf("could not get mock server URL: %w", url.error());
      return closed ? support::Join({err, closed}) : err;
    }
    for (processrunner::Command& cmd : runner.Commands) {
      cmd.EnvironmentVariables["TEST_SERVER_URL"] = *url;
      cmd.EnvironmentVariables["TEST_URL"] = *url;
    }
  }

  processrunner::TextResult out = runner.Run(ctx, outDir, {});
  if (out.Err) log->Warn("cannot test target - " + out.Text);
  support::Error closed = shutDown();
  if (out.Err) return closed ? support::Join({out.Err, closed}) : out.Err;
  return closed;
}

}  // namespace generator::generate
