// `Changes` and `resolveAST`: each side's AST built by a generator of its own, as a
// validation-only run builds it, with nothing written.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/document/document.h"
#include "generator/internal/instrument/instrument.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/changes/changes.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/logging/logging.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/task/panic.h"

namespace generator::changes {

namespace {

namespace gen = generator::generate;

// Keeps a side's generator (and with it the Subsystem, the type register and the arena) alive
// for as long as its AST or Subsystem is held.
struct Side {
  std::shared_ptr<gen::Generator> Generator;
  std::shared_ptr<ast::AST> Tree;
};

// The fatal findings of a validation result (errors, and anything that is no validation
// finding), one per line; hints and warnings are left out.
std::string Findings(const gen::ValidationResultPtr& result) {
  std::string out;
  for (const support::Error& e : result->GetValidationErrors()) {
    const auto* v = support::As<errors::ValidationError>(e);
    if (v && v->Severity != errors::SeverityError) continue;
    if (!out.empty()) out += "\n";
    out += e.Message();
  }
  return out.empty() ? std::string("validation errors") : out;
}

}  // namespace

support::Result<ResolvedAST> resolveAST(const support::Context& parent, const ChangesConfig& config) {
  // 1.
  std::shared_ptr<const logging::Logger> log = config.Logger ? config.Logger : logging::NewLogger(logging::Level::Debug);
  // 2.
  support::fs::FS& files = support::fs::OS();
  if (auto info = files.Stat(config.SchemaPath); !info) {
    return std::unexpected(support::Errorf("schema file does not exist. schemaPath: %s. error: %w", config.SchemaPath,
                                           info.error()));
  }
  auto bytes = support::fs::ReadRegularFile(files, config.SchemaPath);
  if (!bytes) {
    return std::unexpected(
        support::Errorf("failed to read schema path. schemaPath: %s. error: %w", config.SchemaPath, bytes.error()));
  }
  // 3. `WithVerboseOutput` installs a debug-level logger of its own, replacing the one before,
  // so it is given only for a verbose side: otherwise the caller's logger (or the quiet
  // default) would always give way to debug lines on standard output, in the middle of the
  // report a caller prints there.
  std::shared_ptr<instrument::Tracer> tracer = config.Tracer;
  std::vector<gen::GeneratorOptions> options{gen::WithDontWrite(), gen::WithLogger(log),
                                             [tracer](gen::Generator& g) { g.tracer = tracer; }};
  if (config.Verbose) options.push_back(gen::WithVerboseOutput(true));
  auto made = gen::New(std::move(options));
  if (!made) return std::unexpected(support::Errorf("failed to create generator. error: %w", made.error()));
  auto side = std::make_shared<Side>();
  side->Generator = *made;
  gen::Generator& g = *side->Generator;

  // The run's warnings go to the generator's warning logger, as in a run of its own.
  g.warningLogger = std::make_shared<logging::WarningLogger>(true, nullptr, !g.warningLoggerDisabled);
  const support::Context ctx = logging::WithWarningLogger(logging::WithLogger(parent, g.log), g.warningLogger);

  // Whatever a step throws (a broken invariant of the builder) becomes that step's error.
  support::Error failed;
  support::Error caught = support::task::RunProtected([&]() -> support::Error {
    // 4. `Init` is the step "setup".
    if (support::Error err = g.Init(ctx, config.Target, config.OutDir)) {
      failed = support::Errorf("failed to initialize generator. error: %w", err);
      return {};
    }
    // 5.
    document::DocumentInfo doc{.Doc = nullptr, .Schema = std::move(*bytes), .SchemaPath = config.SchemaPath,
                               .IsRemote = false, .Validator = nullptr};
    gen::AnalyticsData analytics;
    auto loaded = g.LoadAndValidateDoc(ctx, doc, &analytics, "", true);
    if (!loaded) {
      failed = support::Errorf("failed to load and validate document. error: %w", loaded.error());
      return {};
    }
    if (loaded->Result && loaded->Result->HasFatalErrors()) {
      failed = support::Errorf("failed to load and validate document. error: %s", Findings(loaded->Result));
      return {};
    }
    // 6.
    subsystem::VersionInputs inputs;
    auto built = g.resolveAST(ctx, doc, analytics, inputs);
    if (!built) {
      failed = support::Errorf("failed to generate AST. error: %w", built.error());
      return {};
    }
    const auto* tree = (*built)->Model.As<std::shared_ptr<ast::AST>>();
    if (!tree || !*tree) {
      failed = support::New("failed to generate AST. error: the AST builder gave no SDK model");
      return {};
    }
    side->Tree = *tree;
    return {};
  });
  if (caught) return std::unexpected(support::Errorf("failed to generate AST. error: %w", caught));
  if (failed) return std::unexpected(failed);
  // 7.
  return ResolvedAST{.AST = std::shared_ptr<const ast::AST>(side, side->Tree.get()),
                     .Subsystem = std::shared_ptr<subsystem::Subsystem>(side, g.GetSubsystem())};
}

support::Result<DiffResult> Changes(const support::Context& ctx, const ChangesParams& params) {
  auto olds = resolveAST(ctx, params.OldConfig);
  if (!olds) {
    return std::unexpected(
        support::Errorf("failed to resolve ast. error while resolving ast for old config: %w", olds.error()));
  }
  auto news = resolveAST(ctx, params.NewConfig);
  if (!news) {
    return std::unexpected(
        support::Errorf("failed to resolve ast. error while resolving ast for new config: %w", news.error()));
  }
  return DiffASTs(std::move(olds->AST), std::move(news->AST), std::move(olds->Subsystem), std::move(news->Subsystem));
}

}  // namespace generator::changes
