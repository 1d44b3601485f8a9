/*
 * Checks the globals, hidden-flag and MCP readers on objects loaded from YAML through the real
 * model layer. Small helpers load a document, a parameter or an operation with its required parts
 * filled in, so that each case spells out little more than the extension. Absent extensions must
 * give an empty success, and bad values an error whose finding carries message and cause.
 */
#include "generator/internal/extensions/globals_mcp.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/extensions/test_util.h"
#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/load.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;

std::shared_ptr<oa::OpenAPI> DocumentOf(const std::string& yaml) {
  // Explicit registration makes the helper independent of the order in which static initializers
  // ran; repeating it costs nothing.
  RegisterTypes();
  return oa::testing::Load<oa::OpenAPI>(oa::testing::DocumentHead("3.1.0") + yaml).object;
}

TEST(GlobalsReader, AbsentValidAndFindings) {
  Extensions ext;
  support::Context ctx;
  // An empty document, one with other extensions and a null document each succeed with a null
  // pointer.
  EXPECT_EQ(ext.HandleGlobalsExtension(ctx, DocumentOf("").get()).value(), nullptr);
  EXPECT_EQ(ext.HandleGlobalsExtension(ctx, DocumentOf("x-other: 1\n").get()).value(), nullptr);
  EXPECT_EQ(ext.HandleGlobalsExtension(ctx, nullptr).value(), nullptr);

  auto ok = ext.HandleGlobalsExtension(
      ctx, DocumentOf("x-vantorel-globals:\n  parameters:\n    - {name: a, in: query, schema: {type: string}}\n").get());
  ASSERT_TRUE(ok.has_value()) << ErrorText(ok);
  ASSERT_NE(*ok, nullptr);
  ASSERT_EQ((*ok)->Parameters.size(), 1u);
  EXPECT_EQ((*ok)->Parameters[0]->GetObject()->Name, "a");

  // A parameter without its required `in`.
  auto bad = ext.HandleGlobalsExtension(ctx, DocumentOf("x-vantorel-globals:\n  parameters:\n    - {name: a}\n").get());
  ASSERT_FALSE(bad.has_value());
  const auto* f = Finding(bad.error());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Message, "failed to validate x-vantorel-globals");
  EXPECT_EQ(f->GetLineNumber(), 7);
  EXPECT_NE(f->Cause.Message().find("in"), std::string::npos) << f->Cause.Message();

  // Under a rewritten key.
  ASSERT_FALSE(ext.HandleRewriteExtension({WithDocumentExtensions(
      DocumentOf("x-vantorel-extension-rewrite: {x-vantorel-globals: x-g}\n")->Extensions)}));
  auto rewritten =
      ext.HandleGlobalsExtension(ctx, DocumentOf("x-g:\n  parameters:\n    - {name: b, in: header}\n").get());
  // An absent extension also has a value, namely a null pointer, so both conditions are needed
  // before the dereference below.
  ASSERT_TRUE(rewritten.has_value() && *rewritten) << ErrorText(rewritten);
  EXPECT_EQ((*rewritten)->Parameters[0]->GetObject()->Name, "b");
}

TEST(GlobalsReader, HiddenFlag) {
  Extensions ext;
  support::Context ctx;
  auto param = [](const std::string& yaml) {
    return oa::testing::Load<oa::Parameter>("name: a\nin: query\n" + yaml).object;
  };
  EXPECT_TRUE(ext.IsGlobalHidden(ctx, param("x-vantorel-globals-hidden: true\n").get()));
  // A mapping is no bool. The reader swallows that error and answers false.
  EXPECT_FALSE(ext.IsGlobalHidden(ctx, param("x-vantorel-globals-hidden: {a: 1}\n").get()));
  EXPECT_FALSE(ext.IsGlobalHidden(ctx, param("").get()));
  EXPECT_FALSE(ext.IsGlobalHidden(ctx, nullptr));
}

TEST(MCPReader, ValuesAndScopes) {
  Extensions ext;
  auto op = [](const std::string& yaml) { return oa::testing::Load<oa::Operation>("responses: {}\n" + yaml).object; };
  // The `unknown` key shows that keys without a matching field are ignored rather than rejected.
  auto full = ext.HandleMCPExtension(op(R"(x-vantorel-mcp:
  disabled: true
  name: list_pets
  title: List
  description: d
  scopes: [read.pets, admin]
  readOnlyHint: true
  unknown: 1
)").get());
  ASSERT_TRUE(full.has_value() && full->has_value()) << ErrorText(full);
  EXPECT_TRUE((*full)->Disabled);
  EXPECT_EQ((*full)->Name, "list_pets");
  EXPECT_EQ((*full)->Scopes, (std::vector<std::string>{"read.pets", "admin"}));
  EXPECT_TRUE((*full)->ReadOnlyHint);
  // A hint left out of the YAML keeps the false it has by default in the struct.
  EXPECT_FALSE((*full)->DestructiveHint);
  EXPECT_FALSE(ext.HandleMCPExtension(op("").get()).value().has_value());

  struct Bad {
    const char* scope;
    const char* segment;
  };
  // "read:pets" has no dot, so the whole scope is one segment and the colon breaks it. "a..b" has
  // an empty middle segment, "''" is an empty scope, and in "a.1b" the first segment passes but
  // the second starts with a digit.
  for (const Bad& b : {Bad{"read:pets", "read:pets"}, Bad{"a..b", ""}, Bad{"''", ""}, Bad{"a.1b", "1b"}}) {
    auto got = ext.HandleMCPExtension(op(std::string("x-vantorel-mcp: {scopes: [") + b.scope + "]}\n").get());
    ASSERT_FALSE(got.has_value()) << b.scope;
    const auto* f = Finding(got.error());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Message, "x-vantorel-mcp error");
    // The quotes belong to the YAML: the decoded scope is empty, so the message begins directly
    // with ": scope segment".
    const std::string scope = std::string(b.scope) == "''" ? "" : b.scope;
    EXPECT_EQ(f->Cause.Message(), scope + ": scope segment '" + b.segment +
                                      "' contains invalid characters (must match ^[a-zA-Z][a-zA-Z0-9_-]*$)");
  }
  auto list = ext.HandleMCPExtension(op("x-vantorel-mcp: [a]\n").get());
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(Finding(list.error())->Message, "failed to unmarshal x-vantorel-mcp");
  // The MCP reader wraps the decoder's own error, so the message has the familiar wording but the
  // typed reader's sentinel is not in the chain.
  EXPECT_FALSE(support::Is(list.error(), errors::ErrExtensionUnmarshal));
}

}  // namespace
}  // namespace generator::extensions
