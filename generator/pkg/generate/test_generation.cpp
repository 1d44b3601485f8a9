// The generator's default test generation: `resolveTests` of a target run.
#include <chrono>
#include <memory>
#include <string>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/instrument/instrument.h"
#include "generator/internal/tests/document.h"
#include "generator/internal/tests/example_file.h"
#include "generator/internal/tests/population.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/seams.h"
#include "support/fs/fs.h"
#include "support/text/duration.h"

namespace generator::generate {

namespace {

class DefaultTestGenerator final : public TestGenerator {
 public:
  // Loads the test document first, since populating the tests needs its info, then attaches the
  // resulting groups to the model.
  support::Error ResolveTests(const support::Context& ctx, Generator& g, AST& tree,
                              const document::DocumentInfo& doc) override {
    // This points into the caller's tree, so the tests set below are visible to whoever holds the
    // model. Without a model or a subsystem the call succeeds and does nothing.
    auto* built = tree.Model.As<std::shared_ptr<ast::AST>>();
    if (!built || !*built || !g.subsystem) return {};
    instrument::ScopedSpan span(g.tracer.get(), "Generator.resolveTests");
    const auto start = std::chrono::steady_clock::now();
    if (g.log) g.log->Debug("starting resolveTests");

    // The container outlives the call; the options only borrow it.
    std::shared_ptr<subsystem::Subsystem> sub(std::shared_ptr<void>(), g.subsystem.get());
    // A non-empty test group other than "review" marks the document as an internal test spec. The
    // mockserver target asks for loading alone.
    auto info = tests::ManageArazzoDoc(
        ctx, tests::ManageArazzoDocOptions{.OutDir = g.outDir,
                                           .OpenAPIDocPath = doc.SchemaPath,
                                           .AST = *built,
                                           .FileSystem = &g.Files(),
                                           .LockFile = g.lockFile,
                                           .IsInternalTestSpec = !g.testGroup.empty() && g.testGroup != "review",
                                           .LoadOnly = g.target.Target == "mockserver",
                                           .Config = sub->Config});
    // The error goes into the span as well as to the caller, and the model's tests are left
    // untouched.
    if (!info) {
      span.RecordError(info.error());
      return info.error();
    }
    auto groups = tests::PopulateTests(ctx, tests::PopulateTestsOptions{.AST = *built,
                                                                        .DocInfo = *info,
                                                                        .Subsystem = sub,
                                                                        .Target = g.target,
                                                                        .InternalTestGroupName = g.testGroup,
                                                                        .OutDir = g.outDir});
    // With no groups the model's Tests value stays as it was, and the example file step is not
    // reached either.
    if (!groups.empty()) {
      auto record = std::make_shared<ast::Tests>();
      record->TestGroups = std::move(groups);
      // The helper gets the testfiles directory under .vantorel in the output directory, and its
      // result is stored with the groups for later steps to read.
      record->GenerateExampleFile =
          tests::GenerateExampleFileIfNeeded(support::fs::Join(support::fs::Join(g.outDir, ".vantorel"), "testfiles"));
      (*built)->Tests = support::reflect::AnyValue(record);
    }
    if (g.log)
      g.log->Debug("resolveTests completed in '" +
                   support::text::FormatDuration(std::chrono::steady_clock::now() - start) + "'");
    return {};
  }
};

}  // namespace

// The generator has no fields and takes its whole state from the arguments of the call, so one
// instance can serve several runs.
std::shared_ptr<TestGenerator> NewTestGenerator() { return std::make_shared<DefaultTestGenerator>(); }

}  // namespace generator::generate
