// Inter-target calls: a target's templates render another target into a sub-folder of this
// run's output, or call a function of another target's `standalone.ts`. Both run inside a
// render of this generator and write through its hooks, so the other target's files are part
// of this run's output, tracking and virtual files.
//
// The sub-folder comes from a template: it must be a relative folder that stays inside the
// output folder. Render tasks may call `ExecuteInterTemplateTarget` at once on one AST; its
// changes to the AST are made under a lock.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast/walk.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/generate/generator.h"

namespace generator::generate {

namespace {

// The builder's AST inside the run's model, when the model holds one.
ast::AST* BuilderAST(const ASTPtr& tree) {
  if (!tree) return nullptr;
  if (auto* held = tree->Model.As<ast::AST>()) return held;
  if (auto* shared = tree->Model.As<std::shared_ptr<ast::AST>>()) return shared->get();
  return nullptr;
}

// Terraform's Go SDK keeps no defaults on array and class fields; such a field that was
// optional and nullable becomes required and stays nullable.
support::Error DropContainerDefaults(ast::AST& tree) {
  return ast::Walk(tree, [](ast::Node node, const ast::Ancestors&, ast::AST&) -> support::Error {
    if (node.Kind() != ast::NodeKind::FieldDef) return {};
    auto* field = node.As<ast::FieldDef>();
    if (!field || !field->Type || !field->Default) return {};
    const std::string& type = field->Type->Type.str();
    if (type != "array" && type != "class") return {};
    field->Default.reset();
    if (field->Optional && field->Nullable) field->Optional = false;
    return {};
  });
}

}  // namespace

support::Result<support::js::HostValue> Generator::ExecuteInterTemplateFunction(const support::Context& ctx,
                                                                               const Target& other,
                                                                               const InterTemplateCall& call) {
  auto engine = getExecutor(ctx, other, onWriteFile(std::nullopt), onReadFile(std::nullopt));
  if (!engine) return std::unexpected(engine.error());
  subsystem::TemplateGlobals globals = getBaseTemplateConfigs(other, *subsystem->Config, *lockFile);
  // The other target's section of gen.yaml as it stands, over the overlay's values.
  if (auto section = subsystem->Config->Languages.find(other.Target); section != subsystem->Config->Languages.end()) {
    for (const auto& [key, value] : section->second.Cfg) globals[ToUpperCamel(key)] = value;
  }
  GlobalContext global{.Config = std::move(globals), .AST = call.AST, .EnabledTemplateFeatures = std::nullopt};
  if (support::Error err = (*engine)->Init(ctx, global)) return std::unexpected(err);
  if (support::Error err = (*engine)->RunScript(ctx, "standalone.ts")) return std::unexpected(err);
  return (*engine)->RunFunction(ctx, call.FunctionName, call.Args);
}

support::Error Generator::ExecuteInterTemplateTarget(const support::Context& ctx, std::string_view targetName,
                                                     std::string_view subDir, const ASTPtr& tree,
                                                     const subsystem::TemplateGlobals& globals,
                                                     const std::optional<std::map<std::string, bool>>& features) {
  auto other = GetTarget(ctx, targetName, outDir);
  if (!other) return other.error();
  // No sub-directory renders into the output folder itself.
  std::optional<std::string> hookDir;
  if (!subDir.empty()) {
    auto clean = filetracking::CleanOutputRelative(subDir);
    if (!clean) return support::Errorf("sub-directory of target %s: %w", targetName, clean.error());
    if (!outDir.empty()) {
      auto safe = filetracking::SafeOutputPath(Files(), outDir, *clean, filetracking::FinalElement::NoLink);
      if (!safe) return support::Errorf("sub-directory of target %s: %w", targetName, safe.error());
    }
    hookDir = *clean;
  }

  if (ast::AST* model = BuilderAST(tree)) {
    std::lock_guard lock(interTargetMu_);
    if (features) {
      if (auto tests = features->find("tests"); tests != features->end() && !tests->second && model->MainSDK) {
        model->MainSDK->TestGroup.clear();
        model->MainSDK->OutputTests = false;
      }
    }
    if (targetName == "go" && target.Target == "terraform") {
      if (support::Error err = DropContainerDefaults(*model)) return err;
    }
  }

  return templateTarget(ctx, *other, tree, globals, features, onWriteFile(hookDir), onReadFile(hookDir));
}

}  // namespace generator::generate
