/*
 * Checks that logging through the adapter gives the same text as the CLI logger itself, that steps
 * arrive in the listener queue, and that annotations carry the positions of generator errors.
 * Output is captured with writers and a queue instead of standard error, and the annotation case
 * relies on the reader that the adapter registers at start-up.
 */
#include "cli/internal/log/generator_adapter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "generator/pkg/errors/errors.h"
#include "support/task/channel.h"

namespace cli::log {
namespace {

namespace gl = generator::logging;

// The generator's calls through the adapter write what the CLI's own calls write.
TEST(GeneratorLogger, WritesAsTheCliLogger) {
  ::unsetenv("GITHUB_ACTIONS");
  std::string direct, adapted;
  // `New` picks its formatter from GITHUB_ACTIONS, so the variable is cleared before either logger
  // is made.
  Logger a = New().WithWriter([&](std::string_view s) { direct += s; });
  Logger b = New().WithWriter([&](std::string_view s) { adapted += s; });
  const support::Error boom = support::New("boom");
  a.With({String("target", "go")}).Warn("careful", Err(boom), Int("n", 3), Bool("b", true), NamedError("cause", boom));
  a.Info("plain");
  auto g = GeneratorLogger(b);
  g->With({gl::String("target", "go")})
      ->Warn("careful", {gl::Err(boom), gl::Int("n", 3), gl::Bool("b", true), gl::NamedError("cause", boom)});
  g->Info("plain");
  EXPECT_EQ(adapted, direct);
  // Two empty texts would be equal as well; this shows that something was written.
  EXPECT_NE(adapted.find("careful"), std::string::npos);
}

TEST(GeneratorLogger, StepsReachTheListener) {
  // Nothing reads until the step is over, so the queue needs room for both messages.
  support::task::Channel<Msg> queue(16);
  auto g = GeneratorLogger(New().WithWriter([](std::string_view) {}).WithListener(queue));
  auto step = g->Scope("Generate")->StartStep("Rendering");
  step->Succeed();
  // Closing lets the loop below end once the queued messages are read.
  queue.Close();
  std::vector<std::string> seen;
  while (auto m = queue.Receive()) {
    // The path is `Generate`, then `Rendering`: scope first, step name last.
    if (m->Step) seen.push_back(std::string(StepStatusText(m->Step->Status)) + " " + m->Step->Path.back());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"pending Rendering", "success Rendering"}));
}

}  // namespace
}  // namespace cli::log

namespace cli::log {
namespace {

TEST(GeneratorLogger, AnnotationsLocateGeneratorFindings) {
  namespace ge = generator::errors;
  auto node = std::make_shared<support::yaml::Node>();
  node->Line = 12;
  node->Column = 5;
  // Wrapped with `%w`, so the finding has to be found along the chain of causes.
  const support::Error validation = support::Errorf(
      "extension: %w", ge::MakeError(ge::ValidationError{.Message = "bad", .Node = node, .Severity = "warn"}));
  EXPECT_EQ(GetGithubAnnotationAttributes("api/openapi.yaml", validation),
            " file=api/openapi.yaml,line=12,col=5,title=Validation Warning");
  const support::Error unsupported = ge::MakeError(ge::UnsupportedError{.Message = "webhooks", .Node = node});
  EXPECT_EQ(GetGithubAnnotationAttributes("a.yaml", unsupported), " file=a.yaml,line=12,col=5,title=Unsupported");
  auto why = std::make_shared<const ge::UnsupportedError>(ge::UnsupportedError{.Message = "xml", .Node = node});
  const support::Error skipped =
      ge::MakeError(ge::SkippedError{.SkippedEntity = {"op", "operation"}, .UnsupportedError = why});
  EXPECT_EQ(GetGithubAnnotationAttributes("a.yaml", skipped), " file=a.yaml,line=12,col=5,title=Unsupported");
  // Without a finding the file name is left out too.
  EXPECT_EQ(GetGithubAnnotationAttributes("a.yaml", support::New("plain")), "");
}

}  // namespace
}  // namespace cli::log
