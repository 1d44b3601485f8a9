/*
 * Checks the operation index and the event-stream rule on hand-made AST operations, with no
 * document parsed. The index test gives several operations the same original id and counts them
 * with and without webhooks. The support test varies content type, error flag and configuration.
 */
#include "generator/internal/tests/operations.h"

#include <gtest/gtest.h>

namespace generator::tests {
namespace operations_test {

// `id` tells operations apart in the checks, while `original` is the key they are indexed under
// and may be shared.
ast::Operation Op(std::string id, std::string original, std::vector<ast::SubResponse> responses = {}) {
  ast::Operation op;
  op.ID = std::move(id);
  op.OriginalID = std::move(original);
  op.Response.Responses = std::move(responses);
  return op;
}

ast::SubResponse Sub(std::string code, std::string contentType, bool error = false) {
  ast::SubResponse s;
  s.Code = {std::move(code)};
  s.Error = error;
  ast::ResponseBodyContent c;
  c.ContentType = std::move(contentType);
  s.Content.push_back(c);
  return s;
}

TEST(GetOperationsByID, WalkOrderAndWebhooks) {
  auto tree = ast::NewAST(std::make_shared<ast::Arena>());
  tree->MainSDK = std::make_shared<ast::SDK>();
  tree->MainSDK->Operations = {Op("createPetJson", "createPet"), Op("listPets", "listPets"),
                               Op("createPetForm", "createPet")};
  // The hook shares createPet with two ordinary operations, so the count shows whether it was
  // included: 2 without webhooks, 3 with them.
  auto hook = Op("createPetHook", "createPet");
  hook.Webhook = std::make_shared<ast::Webhook>();
  tree->Webhooks->Set("petCreated", {hook});

  auto index = GetOperationsByID(*tree);
  ASSERT_EQ(index["createPet"].size(), 2u);
  EXPECT_EQ(index["createPet"][0]->ID, "createPetJson");
  EXPECT_EQ(index["createPet"][1]->ID, "createPetForm");
  EXPECT_EQ(index["listPets"].size(), 1u);

  auto withHooks = GetOperationsByID(*tree, GetOperationsByIDOptions{.IncludeWebhooks = true});
  ASSERT_EQ(withHooks["createPet"].size(), 3u);
  // Webhooks are visited after the SDK's operations, so the hook comes last.
  EXPECT_EQ(withHooks["createPet"][2]->ID, "createPetHook");
}

TEST(IsOperationSupported, EventStreams) {
  struct Row {
    std::vector<ast::SubResponse> responses;
    bool skipBodies;
    bool want;
  };
  // The same stream is refused or accepted depending only on skipBodies, and a suffix such as
  // +json still counts as a stream.
  const std::vector<Row> rows = {
      {{Sub("200", "application/json")}, false, true},
      {{Sub("200", "text/event-stream")}, false, false},
      {{Sub("200", "text/event-stream")}, true, true},
      {{Sub("200", "text/event-stream+json")}, false, false},
      {{Sub("200", "application/x-ndjson")}, false, true},
      // On an error response the stream does not matter.
      {{Sub("200", "application/json"), Sub("500", "text/event-stream", true)}, false, true},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    configuration::Config cfg;
    cfg.Generation.Tests.SkipResponseBodyAssertions = rows[i].skipBodies;
    EXPECT_EQ(IsOperationSupported(Op("a", "a", rows[i].responses), &cfg), rows[i].want);
  }
  // Without a configuration, body assertions count as not skipped, so the stream is refused.
  EXPECT_FALSE(IsOperationSupported(Op("a", "a", {Sub("200", "text/event-stream")}), nullptr));
}

}  // namespace operations_test
}  // namespace generator::tests
