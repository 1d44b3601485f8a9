/*
 * Runs the AST builder end to end on small OpenAPI documents, mostly written inline, and checks
 * the tree it returns. A test loads a document, with an optional target and configuration
 * callback, then adjusts flags, features or registries, and only then builds, so the adjustments
 * reach that run. Results are read from the returned tree and also from state the fixture shares
 * with the build: the type register and its arena, the used features, the collected facts and the
 * warnings. Nested SDKs are compared as one rendered string, which pins names, groups, nesting and
 * order together.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/ast/terraform_provider.h"
#include "generator/internal/ast/walk.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/openapi.h"
#include "support/testing/testdata.h"

namespace generator::generate::ast_builder_tests {
namespace {

using buildertest::BuilderTest;
using buildertest::Finding;

// The indentation places the method under a path key that is indented by two spaces, so callers
// append the result straight after "  /a:\n". The tags text goes unescaped into a YAML flow list:
// "featured, new" becomes two tags, and a name that YAML would misread has to bring its own
// quotes. An empty string leaves the tags key out, which makes the operation untagged.
std::string Op(const std::string& method, const std::string& id, const std::string& tags) {
  std::string out = "    " + method + ":\n      operationId: " + id + "\n";
  if (!tags.empty()) out += "      tags: [" + tags + "]\n";
  out += "      responses:\n        '200': {description: OK}\n";
  return out;
}

struct DriverTest : BuilderTest {
  // Uses EXPECT because the ASSERT macros need a function returning void. A failed build therefore
  // records its message and comes back as null, so callers must check the pointer before they use
  // it.
  std::shared_ptr<ast::AST> MustBuild() {
    auto tree = Build();
    EXPECT_TRUE(tree) << (tree ? "" : tree.error().Message());
    return tree ? *tree : nullptr;
  }
  // "<field name>[<group>]: ids ... {children}" of the SDK tree below the main SDK.
  static std::string Shape(const ast::SDK& sdk) {
    // Each level prints its own operations before it recurses into its children, so an operation
    // on the main SDK comes first even when the document declares it last. One operation "a"
    // tagged "pets" gives " pets[pets]{ a }", leading space included.
    std::string out;
    for (const auto& op : sdk.Operations) out += " " + op.ID;
    for (const auto& child : sdk.SubSDKs) out += " " + child->FieldName + "[" + child->Group + "]{" + Shape(*child) + " }";
    return out;
  }
};

TEST_F(DriverTest, NoOperationAndNoWebhookFailsAndOneAnywhereIsEnough) {
  // The ignore extension sits on the path item, so the operation below it is present in the
  // document but does not count.
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n    x-vantorel-ignore: true\n" + Op("get", "a", ""));
  auto none = Build();
  ASSERT_FALSE(none);
  const auto* f = Finding(none.error());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Message, "no valid methods or webhooks found");
  EXPECT_EQ(f->Severity, errors::SeverityError);
  // The finding concerns the document as a whole, so it points at no node.
  EXPECT_FALSE(f->Node);

  // An empty paths object is no obstacle as long as a webhook supplies the one required method.
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths: {}\nwebhooks:\n  ping:\n" + Op("post", "ping", ""));
  auto hooks = MustBuild();
  ASSERT_TRUE(hooks);
  EXPECT_EQ(hooks->Webhooks->Len(), 1);

  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n" + Op("get", "a", "pets"));
  auto tagged = MustBuild();
  ASSERT_TRUE(tagged);
  // The main SDK holds no operation here and the build still succeeds, so the minimum also counts
  // operations held by sub-SDKs.
  EXPECT_TRUE(tagged->MainSDK->Operations.empty());
  EXPECT_EQ(Shape(*tagged->MainSDK), " pets[pets]{ a }");
}

TEST_F(DriverTest, TheRootTypeAndTheASTFollowTheConfiguration) {
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n" + Op("get", "a", ""), "typescript",
       [](config::Configuration& c) { c.Generation.SDKClassName = "Petstore"; });
  auto tree = MustBuild();
  ASSERT_TRUE(tree);
  const ast::TypeDef* root = tree->MainSDK->Type;
  EXPECT_EQ(root->Name, "Petstore");
  EXPECT_EQ(root->Scope, ast::scopes::SDK);
  EXPECT_EQ(root->Type, ast::datatypes::Class);
  // The context stack has to exist and be empty; a null one would fail here.
  ASSERT_TRUE(root->ContextStack);
  EXPECT_TRUE(root->ContextStack->empty());
  // This compares addresses: the tree exposes the register's own type collection rather than a
  // copy, so a change made through one is seen through the other.
  EXPECT_EQ(tree->Components.get(), &g->subsystem->Register->Types);
  EXPECT_EQ(tree->MainSDK->Operations.size(), 1u);
  EXPECT_EQ(tree->MainSDK->Operations[0].OwningSDK, tree->MainSDK.get());
  EXPECT_TRUE(tree->UsedTypes.contains("class"));
  // Validation only: no names resolved, no buckets, no exports.
  EXPECT_FALSE(tree->BucketedTypes);
  EXPECT_TRUE(tree->PublicExports.Empty());
  EXPECT_TRUE(features->Used().contains("core"));
  EXPECT_TRUE(features->Used().contains("envVarSecurityUsage"));
  EXPECT_TRUE(features->Used().contains("globalServerURLs"));
  // The document lists no servers, and OpenAPI then defaults to the URL "/".
  EXPECT_EQ(facts.ServerURL, "/");

  // With no class name configured the root type's name stays empty and the build still succeeds.
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n" + Op("get", "a", ""));
  auto unnamed = MustBuild();
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->MainSDK->Type->Name, "");
}

TEST_F(DriverTest, MultiLevelTagsBuildAChainAndReuseItsSDKs) {
  // The tags "a.b" and "a.c" share the parent "a", which must be created once and reused. The tag
  // "..." has nothing between its dots, so it is kept whole as a single name. The last operation
  // has no tag and lands on the main SDK.
  std::string doc = "openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n" + Op("get", "one", "a.b") +
                    Op("post", "two", "a.c") + Op("put", "three", "'...'") + Op("delete", "four", "");
  Load(doc);
  auto tree = MustBuild();
  ASSERT_TRUE(tree);
  EXPECT_EQ(Shape(*tree->MainSDK), " four a[a]{ b[a.b]{ one } c[a.c]{ two } } ...[...]{ three }");

  Load(doc);
  // Without this feature a dot is an ordinary character: "a.b" and "a.c" become two direct
  // children of the main SDK and no "a" is made.
  features->Unsupport("multiLevelTagging");
  auto flat = MustBuild();
  ASSERT_TRUE(flat);
  EXPECT_EQ(Shape(*flat->MainSDK), " four a.b[a.b]{ one } a.c[a.c]{ two } ...[...]{ three }");
}

TEST_F(DriverTest, ParentTagsKindedTagsAndNavTags) {
  // The tag "pets" names its parent before that parent is declared, so nesting cannot depend on
  // the order of the list. Tags of kind badge create no SDK, which leaves "hot" on the main SDK
  // although it has two tags, while a nav tag groups like a plain one.
  std::string doc =
      "openapi: 3.2.0\ninfo: {title: T, version: '1'}\n"
      "tags:\n"
      "  - {name: pets, parent: animals}\n"
      "  - {name: animals}\n"
      "  - {name: featured, kind: badge}\n"
      "  - {name: new, kind: badge}\n"
      "  - {name: menu, kind: nav}\n"
      "paths:\n  /a:\n" +
      Op("get", "list", "pets") + Op("post", "hot", "featured, new") + Op("put", "nav", "menu");
  Load(doc);
  auto tree = MustBuild();
  ASSERT_TRUE(tree);
  EXPECT_EQ(Shape(*tree->MainSDK), " hot animals[animals]{ pets[animals.pets]{ list } } menu[menu]{ nav }");
}

TEST_F(DriverTest, TheCLITargetGivesIntermediateSDKsTheirTagComments) {
  std::string doc =
      "openapi: 3.1.0\ninfo: {title: T, version: '1'}\n"
      "tags:\n  - {name: a, description: The a group}\n  - {name: a.b, description: The b group}\n"
      "paths:\n  /a:\n" +
      Op("get", "one", "a.b");
  for (const std::string target : {"cli", "typescript"}) {
    Load(doc, target);
    auto tree = MustBuild();
    ASSERT_TRUE(tree);
    // Here "a" exists only as a step on the way to "b" and holds no operation itself. The SDK that
    // owns the operation gets its tag's description for both targets; the intermediate one gets it
    // for "cli" alone.
    const auto& a = tree->MainSDK->SubSDKs.at(0);
    const auto& b = a->SubSDKs.at(0);
    ASSERT_TRUE(b->Comments);
    EXPECT_EQ(b->Comments->Description, "The b group");
    if (target == "cli") {
      ASSERT_TRUE(a->Comments);
      EXPECT_EQ(a->Comments->Description, "The a group");
    } else {
      EXPECT_FALSE(a->Comments);
    }
  }
}

TEST_F(DriverTest, CoincidingSDKIdentifiersShareTheFirstSDK) {
  // The two tags differ as text but lead to the same SDK identifier, so both operations must end
  // up in one SDK that keeps the spelling met first.
  std::string doc = "openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n" + Op("get", "one", "pet-store") +
                    Op("post", "two", "pet_store");
  for (bool fix : {false, true}) {
    Load(doc);
    Fixes().NameResolutionFeb2025 = fix;
    auto tree = MustBuild();
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->MainSDK->SubSDKs.size(), 1u) << fix;
    const auto& sdk = tree->MainSDK->SubSDKs[0];
    EXPECT_EQ(sdk->FieldName, "pet-store");
    EXPECT_EQ(sdk->Operations.size(), 2u);
    // Counts the registered SDK types other than the root. The tree looks the same under both
    // settings; the difference is in the register, which holds a second type for the second tag
    // unless the flag is on.
    int sdkTypes = 0;
    for (ast::TypeDef* t : g->subsystem->Register->AllTypes())
      if (t->Scope == ast::scopes::SDK && t != tree->MainSDK->Type) ++sdkTypes;
    EXPECT_EQ(sdkTypes, fix ? 1 : 2) << fix;
  }
}

TEST_F(DriverTest, TagBasedOrderingNeedsTheBooleanSetting) {
  // The tag list puts "zoo" first while the paths reach "ant" first, so the two orders can be told
  // apart.
  std::string doc = "openapi: 3.1.0\ninfo: {title: T, version: '1'}\ntags: [{name: zoo}, {name: ant}]\npaths:\n  /a:\n" +
                    Op("get", "one", "ant") + "  /b:\n" + Op("get", "two", "zoo");
  auto names = [](const ast::AST& t) {
    std::vector<std::string> out;
    for (const auto& s : t.MainSDK->SubSDKs) out.push_back(s->FieldName);
    return out;
  };
  Load(doc, "typescript", [](config::Configuration& c) {
    c.Languages["typescript"].Cfg["maintainTagBasedOrdering"] = config::AnyValue(true);
  });
  auto sorted = MustBuild();
  ASSERT_TRUE(sorted);
  EXPECT_EQ(names(*sorted), (std::vector<std::string>{"zoo", "ant"}));
  // The string "true" is not a boolean, so the setting does not take effect and the tag list's
  // order is not applied.
  Load(doc, "typescript", [](config::Configuration& c) {
    c.Languages["typescript"].Cfg["maintainTagBasedOrdering"] = config::AnyValue(std::string("true"));
  });
  auto unsorted = MustBuild();
  ASSERT_TRUE(unsorted);
  EXPECT_EQ(names(*unsorted), (std::vector<std::string>{"ant", "zoo"}));
}

TEST_F(DriverTest, TheNestedReferenceRegistryIsTheRunsOwn) {
  std::string doc =
      "openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n" + Op("get", "one", "") +
      "components:\n  schemas:\n    Pet: {type: object, properties: {a: {type: string}}}\n"
      "    Dog: {$ref: '#/components/schemas/Pet'}\n"
      "    Owner: {type: object, properties: {dog: {$ref: '#/components/schemas/Dog'}}}\n";
  Load(doc);
  // This entry is planted before the build to show whether the run starts from its own registry.
  // By default it is gone afterwards and the lookup returns an empty string; with the shared flag
  // below it survives.
  g->subsystem->NestedReferences->Track("#/components/schemas/Stale", "#/components/schemas/Other");
  ASSERT_TRUE(MustBuild());
  EXPECT_EQ(g->subsystem->NestedReferences->GetOriginalRef("#/components/schemas/Stale"), "");
  // Owner refers to Dog, which is itself only a reference to Pet. Looking up the final target,
  // Pet, gives back the reference in between, Dog.
  EXPECT_EQ(g->subsystem->NestedReferences->GetOriginalRef("#/components/schemas/Pet"), "#/components/schemas/Dog");

  Load(doc);
  Fixes().SharedNestedComponentsJan2026 = true;
  g->subsystem->NestedReferences->Track("#/components/schemas/Stale", "#/components/schemas/Other");
  ASSERT_TRUE(MustBuild());
  EXPECT_EQ(g->subsystem->NestedReferences->GetOriginalRef("#/components/schemas/Stale"), "#/components/schemas/Other");
}

TEST_F(DriverTest, GlobalExtensionsAreReadAndRecorded) {
  // Timeout and retries are declared at the document root and not on the operation, so finding
  // them on the operation below shows that it inherits them.
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\n"
       "x-vantorel-timeout: 3000\n"
       "x-vantorel-retries: {strategy: backoff, backoff: {initialInterval: 1, maxInterval: 2, exponent: 1.5, maxElapsedTime: 3}, statusCodes: ['5XX']}\n"
       "servers: [{url: 'https://{env}.example.com', variables: {env: {default: prod}}}]\n"
       "paths:\n  /a:\n" + Op("get", "a", ""));
  auto tree = MustBuild();
  ASSERT_TRUE(tree);
  auto used = features->Used();
  EXPECT_TRUE(used.contains("operationTimeout"));
  EXPECT_TRUE(used.contains("retries"));
  EXPECT_TRUE(used.contains("defaultEnabledRetries"));
  // The URL is recorded as a template: the variable's default, "prod", is not substituted.
  EXPECT_EQ(facts.ServerURL, "https://{env}.example.com");
  const auto& op = tree->MainSDK->Operations.at(0);
  ASSERT_TRUE(op.Extensions);
  EXPECT_EQ(op.Extensions->Timeout, std::optional<std::int64_t>(3000));
  EXPECT_TRUE(op.Extensions->Retries);

  // A timeout that is not a number must stop the build with a finding instead of being dropped.
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\nx-vantorel-timeout: soon\npaths:\n  /a:\n" + Op("get", "a", ""));
  auto bad = Build();
  ASSERT_FALSE(bad);
  EXPECT_TRUE(Finding(bad.error())) << bad.error().Message();
}

// The Terraform step runs for the target "terraform" only: without entity operations it
// attaches a provider with four empty lists; other targets get none.
TEST_F(DriverTest, TheTerraformStepAttachesAProviderForItsTargetOnly) {
  for (const char* target : {"terraform", "go"}) {
    SCOPED_TRACE(target);
    Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n" + Op("get", "a", ""), target);
    auto tree = Build();
    ASSERT_TRUE(tree) << tree.error().Message();
    const auto* provider = (*tree)->TerraformProvider.As<std::shared_ptr<ast::TerraformProvider>>();
    if (std::string_view(target) != "terraform") {
      EXPECT_TRUE((*tree)->TerraformProvider.IsNil());
      continue;
    }
    // The first test is for the pointer to the stored value, the second for the shared pointer it
    // holds; both must be set before the lists are read.
    ASSERT_TRUE(provider && *provider);
    EXPECT_TRUE((*provider)->ManagedResources.empty() && (*provider)->DataResources.empty() &&
                (*provider)->EphemeralResources.empty() && (*provider)->Actions.empty());
  }
}

// A cycle cut inside a copy of a component that is built under another name (a union member
// merged with its parent's keywords, named after its reference) closes onto the copy being
// built: before, its placeholder waited under the component's own name, which nothing had
// registered when the response was closed ("unknown type").
TEST_F(DriverTest, ACycleCutInsideACopyOfAComponentClosesOntoTheCopy) {
  std::ifstream in(support::testing::SourcePath("generator/pkg/generate/testdata/cycles/union-member-cycle.yaml"));
  std::stringstream text;
  text << in.rdbuf();
  // A stream on a file that cannot be opened reads as empty text, so this catches a missing test
  // document before the build runs.
  ASSERT_FALSE(text.str().empty());
  for (const bool legacyErrors : {true, false}) {
    SCOPED_TRACE(legacyErrors ? "legacy error types" : "shared error components");
    Load(text.str());
    Fixes().SharedErrorComponentsApr2025 = !legacyErrors;
    auto tree = MustBuild();
    ASSERT_TRUE(tree);
    // Every placeholder is completed and every named type is the registered one.
    int truncated = 0;
    (void)ast::Walk(*tree, [&](ast::Node node, const ast::Ancestors&, ast::AST&) -> support::Error {
      // A type still marked truncated after the build is a placeholder that was never filled in.
      // Returning an empty error lets the walk go on.
      if (node.Kind() == ast::NodeKind::TypeDef && node.As<ast::TypeDef>()->Truncated) ++truncated;
      return {};
    });
    EXPECT_EQ(truncated, 0);
    for (const std::string& w : Warnings()) EXPECT_EQ(w.find("registered"), std::string::npos) << w;

    // The class member of the union behind Document's "back" field is where the cycle starts and
    // where it has to close.
    ast::TypeDef* member = nullptr;
    for (ast::TypeDef* t : g->subsystem->Register->AllTypes()) {
      if (t->Name != "Document") continue;
      ast::FieldDef* back = t->FindFieldByName("back");
      ASSERT_TRUE(back && back->Type && back->Type->AssociatedTypes);
      for (ast::TypeDef* m : *back->Type->AssociatedTypes)
        if (m && m->Type == ast::datatypes::Class) member = m;
    }
    ASSERT_TRUE(member);
    ast::FieldDef* links = member->FindFieldByName("links");
    ASSERT_TRUE(links && links->Type);
    ast::FieldDef* data = links->Type->FindFieldByName("data");
    ASSERT_TRUE(data && data->Type && data->Type->ItemType);
    ast::FieldDef* file = data->Type->ItemType->FindFieldByName("file");
    ASSERT_TRUE(file);
    // Follows links, then data, then the list's item, then file, and compares pointers: an equal
    // but separate copy of the member would not do.
    EXPECT_EQ(file->Type, member);
  }
}

// The operations' bodies share one type cache per way of travelling: a component graph that
// many operations reach is converted once, not once per operation (the copies the register
// folded away stayed in the run's arena; a document with thousands of operations over one
// large graph ran out of memory).
TEST_F(DriverTest, OperationsReachingOneComponentGraphConvertItOnce) {
  // Writes the given number of paths, which differ only in name and id and all return Node0. Node0
  // begins a chain in which each node refers to the next, so one reference reaches the whole
  // graph; the last node has no "next", which ends it.
  auto document = [](int operations) {
    std::string doc = "openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n";
    for (int i = 0; i < operations; ++i) {
      doc += "  /things" + std::to_string(i) + ":\n    get:\n      operationId: getThing" + std::to_string(i) +
             "\n      responses:\n        '200':\n          description: OK\n          content:\n"
             "            application/json:\n              schema: {$ref: '#/components/schemas/Node0'}\n";
    }
    doc += "components:\n  schemas:\n";
    constexpr int kChain = 30;
    for (int i = 0; i < kChain; ++i) {
      doc += "    Node" + std::to_string(i) + ":\n      type: object\n      properties:\n"
             "        a: {type: string}\n        b: {type: integer}\n";
      if (i + 1 < kChain) doc += "        next: {$ref: '#/components/schemas/Node" + std::to_string(i + 1) + "'}\n";
    }
    return doc;
  };
  // The arena's size stands for the work done, since objects made during conversion stay in it
  // even when the register keeps only one of them. A failed build gives 0.
  auto objectsMade = [&](int operations) -> std::size_t {
    Load(document(operations));
    if (!MustBuild()) return 0;
    return g->subsystem->Register->Arena->Size();
  };
  const std::size_t one = objectsMade(1);
  // The difference between the two runs is the cost of ten further operations, so the chain's
  // first conversion cancels out: 400 extra objects would be 40 per operation and pass. If only
  // the larger build failed, the unsigned subtraction would wrap to a huge number and the check
  // would still fail.
  const std::size_t eleven = objectsMade(11);
  ASSERT_GT(one, 0u);
  // Converting the chain again would make some 150 definitions per operation.
  EXPECT_LT((eleven - one) / 10, 60u) << one << " objects for one operation, " << eleven << " for eleven";
  Load(document(3));
  auto tree = MustBuild();
  ASSERT_TRUE(tree);
  // The arena size does not show what stayed registered, so this counts distinct types by address:
  // three operations must leave a single Node0.
  std::set<const ast::TypeDef*> bodies;
  for (ast::TypeDef* t : g->subsystem->Register->AllTypes())
    if (t->Name == "Node0") bodies.insert(t);
  EXPECT_EQ(bodies.size(), 1u);
}

}  // namespace
}  // namespace generator::generate::ast_builder_tests
