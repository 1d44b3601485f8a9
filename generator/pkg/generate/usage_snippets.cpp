#include <memory>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/readme/usage_examples.h"
#include "generator/pkg/generate/seams.h"

namespace generator::generate {

namespace {

class ASTUsageSnippets final : public UsageSnippets {
 public:
  support::Result<support::reflect::AnyValue> OperationsForUsageSnippets(const support::Context& ctx, const AST& tree,
                                                                        const UsageSnippetRequest& request) override {
    if (ctx.Err()) return std::unexpected(ctx.Err());
    const auto* model = tree.Model.As<std::shared_ptr<ast::AST>>();
    if (model == nullptr || !*model || !(*model)->MainSDK) {
      return std::unexpected(support::New("usage snippets need the generator's AST"));
    }
    auto contexts = readme::OperationsForUsageSnippets(*(*model)->MainSDK,
                                                       readme::UsageSnippetArgs{.OperationIDs = request.OperationIDs,
                                                                                .Namespace = request.Namespace,
                                                                                .RootExample = request.RootExample,
                                                                                .All = request.All,
                                                                                .Params = request.ExampleParams,
                                                                                .RequestBodyJSON = request.RequestBodyJSON});
    if (!contexts) return std::unexpected(contexts.error());
    return support::reflect::AnyValue(std::move(*contexts));
  }
};

}  // namespace

std::shared_ptr<UsageSnippets> NewUsageSnippets() { return std::make_shared<ASTUsageSnippets>(); }

}  // namespace generator::generate
