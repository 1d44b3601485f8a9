// The CLI with a generation target of its own, for the executable-level tests of `run`.
//
// It is the `vantorel` program with the generator pipeline's fixture template tree
// (generator/pkg/generate/testdata) as its template tree, the tree's toy target offered under
// the name "fixture", and the pipeline's fixture services (an AST builder listing the
// document's operations, a template engine running the target's `main.ts`). A workflow target
// `target: fixture` therefore generates a README and one Markdown file per operation, with a
// `gen.lock` beside them. The toy tool chain is switched off unless TOY_TOOLS says otherwise.
//
// With FIXTURE_CUSTOM_CODE=1 the custom-code preparation (of an output folder inside a git work
// tree) asks its question through the run's prompt and writes "answer=true", "answer=false",
// "answer=none" (no prompt allowed) or "error=<text>" to custom-code-answer.txt in the folder.
// With FIXTURE_CUSTOM_CODE=real the program's own custom-code services run instead (the
// snapshot adapter over the output folder's repository and the hand-edit detection).
//
// When the start-up registers no document change comparison, change reports use a stand-in
// that only tells whether the two documents' bytes differ.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cmd/root.h"
#include "cli/internal/patches/services.h"
#include "cli/internal/run/changes.h"
#include "cli/internal/sdkgen/sdkgen.h"
#include "core/events/enrichment.h"
#include "core/events/telemetry.h"
#include "generator/pkg/generate/testdata/fixture.h"
#include "support/fs/fs.h"
#include "support/fs/interrupt.h"

#ifndef VANTOREL_VERSION
#define VANTOREL_VERSION "0.0.0"
#endif
#ifndef VANTOREL_SOURCE_DIR
#error "VANTOREL_SOURCE_DIR names the source tree"
#endif

namespace {

namespace types = generator::types;

// The disk tree with the folder "toy" seen as "fixture".
class FixtureTree final : public types::TemplateTree {
 public:
  explicit FixtureTree(types::TemplateTreePtr base) : base_(std::move(base)) {}
  support::Result<std::string> ReadFile(std::string_view path) const override { return base_->ReadFile(Map(path)); }
  bool IsDir(std::string_view path) const override { return base_->IsDir(Map(path)); }
  std::vector<std::string> TemplateNames() const override {
    std::vector<std::string> out;
    for (std::string name : base_->TemplateNames()) {
      if (name == "toy") name = "fixture";
      else if (name == "fixture") continue;
      out.push_back(std::move(name));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static std::string Map(std::string_view path) {
    const std::string clean = types::CleanTreePath(path);
    constexpr std::string_view from = "templates/fixture";
    if (clean == from) return "templates/toy";
    if (clean.starts_with(std::string(from) + "/")) return "templates/toy" + clean.substr(from.size());
    if (clean == "templates/toy" || clean.starts_with("templates/toy/")) return "templates/absent";
    return clean;
  }
  types::TemplateTreePtr base_;
};

// A stand-in for the document comparison when the build registers none: the report names
// the two documents' sizes, the summary says whether their bytes differ.
class ToyChanges final : public cli::run::DocumentChanges {
 public:
  ToyChanges(std::string before, std::string after) : before_(std::move(before)), after_(std::move(after)) {}
  std::string GetHTMLReport() const override {
    return "<html><body>" + std::to_string(before_.size()) + " bytes before, " + std::to_string(after_.size()) +
           " bytes after</body></html>";
  }
  support::Result<cli::changes::Summary> GetSummary() const override {
    const bool changed = before_ != after_;
    return cli::changes::Summary{.Bump = changed ? "patch" : "none", .Text = changed ? "documents differ" : "no changes",
                                 .Table = {}};
  }

 private:
  std::string before_, after_;
};

}  // namespace

int main(int argc, char** argv) {
  support::fs::InstallInterruptCleanup();
  (void)core::events::PrepareExecutionID();
  if (std::getenv("TOY_TOOLS") == nullptr) setenv("TOY_TOOLS", "none", 1);
  types::SetTemplateTree(std::make_shared<FixtureTree>(
      types::DiskTemplateTree(generator::generate::fixture::TreeRoot(VANTOREL_SOURCE_DIR))));
  generator::generate::SetDefaultServices(generator::generate::fixture::NewServices());
  const char* customCode = std::getenv("FIXTURE_CUSTOM_CODE");
  if (customCode && std::string_view(customCode) == "real") cli::sdkgen::SetCustomCode(cli::patches::CustomCodeServices());
  if (const char* cc = customCode; cc && std::string_view(cc) == "1") {
    cli::sdkgen::CustomCode services;
    services.PrepareForGeneration = [](const std::string& dir, bool, const cli::sdkgen::CustomCodePrompt& prompt,
                                       const std::function<void(const std::string&)>&) -> support::Error {
      std::string line = "answer=none";
      if (prompt) {
        auto answer = prompt("Hand edits were found in generated files. Keep them?");
        line = answer ? (*answer ? "answer=true" : "answer=false") : "error=" + answer.error().Message();
      }
      return support::fs::OS().WriteFile(dir + "/custom-code-answer.txt", line + "\n");
    };
    cli::sdkgen::SetCustomCode(std::move(services));
  }
  if (int code = cli::cmd::Startup(); code != 0) return code;
  if (!cli::run::HasGetChanges()) {
    cli::run::SetGetChanges([](const support::Context&, const std::string& oldPath, const std::string& newPath)
                                -> support::Result<std::shared_ptr<const cli::run::DocumentChanges>> {
      auto before = support::fs::OS().ReadFile(oldPath);
      if (!before) return std::unexpected(before.error());
      auto after = support::fs::OS().ReadFile(newPath);
      if (!after) return std::unexpected(after.error());
      return std::make_shared<ToyChanges>(std::move(*before), std::move(*after));
    });
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  core::events::SetProcessArguments(args);
  return cli::cmd::Execute(VANTOREL_VERSION, cli::cmd::ArtifactArch(""), args);
}
