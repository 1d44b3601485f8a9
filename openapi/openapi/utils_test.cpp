// Resolving every reference of a document in one pass.
#include "openapi/openapi/utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/system/system.h"
#include "support/errors.h"

namespace openapi::openapi {
namespace {

std::shared_ptr<OpenAPI> LoadText(std::string_view text) {
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, text);
  EXPECT_TRUE(loaded.has_value()) << loaded.error().Message();
  return loaded ? loaded->first : nullptr;
}

std::vector<std::string> Lines(const support::Error& err) {
  std::vector<std::string> out;
  if (!err) return out;
  std::string text = err.Message();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(ResolveAllReferences, DocumentWithoutReferencesGivesNothing) {
  auto doc = LoadText(R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a:
    get:
      parameters: [{name: q, in: query, schema: {type: string}}]
      responses: {"200": {description: ok}}
)");
  auto out = doc->ResolveAllReferences({}, {});
  EXPECT_TRUE(out.Findings.empty());
  EXPECT_FALSE(out.Err);
}

constexpr std::string_view kMixed = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a:
    get:
      parameters:
        - {$ref: '#/components/parameters/Ok'}
      responses:
        "200":
          description: inline
          headers:
            X-Broken: {$ref: '#/components/headers/Nope'}
components:
  schemas:
    Pet: {type: object, properties: {owner: {$ref: '#/components/schemas/Owner'}}}
    Owner: {type: string}
    Alias: {$ref: '#/components/schemas/Pet'}
    Lost: {$ref: '#/components/schemas/Gone'}
  parameters:
    Ok: {name: q, in: query}
    Far: {$ref: 'common.yaml#/Far'}
    Chain: {$ref: '#/components/parameters/Far'}
)";

// The parameter in the other file holds a schema `$ref` that cannot resolve: the pass does
// not reach it, since it lies inside the target of another reference.
constexpr std::string_view kCommon = R"(Far:
  name: far
  in: query
  schema: {$ref: '#/NoSuchSchema'}
)";

TEST(ResolveAllReferences, ResolvesEveryWrittenReferenceAndJoinsFailuresInWalkOrder) {
  auto doc = LoadText(kMixed);
  auto fs = std::make_shared<system::MemoryFS>();
  fs->Add("specs/common.yaml", std::string(kCommon));
  auto out = doc->ResolveAllReferences({}, {.OpenAPILocation = "specs/api.yaml", .VirtualFS = fs});

  auto lines = Lines(out.Err);
  ASSERT_EQ(lines.size(), 2u) << out.Err.Message();
  // The inline response under paths comes before the components in the walk.
  EXPECT_NE(lines[0].find("headers/Nope"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("Gone"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("NoSuchSchema"), std::string::npos);

  auto& params = *doc->Components->Parameters;
  for (const char* name : {"Ok", "Far", "Chain"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(params.GetOrZero(name)->IsResolved());
    ASSERT_NE(params.GetOrZero(name)->GetObject(), nullptr);
  }
  EXPECT_EQ(params.GetOrZero("Chain")->GetObject()->GetName(), "far");
  // Nested inside the other file's target: left alone.
  EXPECT_FALSE(params.GetOrZero("Far")->GetObject()->GetSchema()->IsResolved());

  auto& schemas = *doc->Components->Schemas;
  EXPECT_TRUE(schemas.GetOrZero("Alias")->IsResolved());
  EXPECT_TRUE(schemas.GetOrZero("Pet")->GetSchema()->Properties->GetOrZero("owner")->IsResolved());
  EXPECT_FALSE(schemas.GetOrZero("Lost")->IsResolved());
}

TEST(ResolveAllReferences, SecondCallRetriesOnlyWhatFailed) {
  auto doc = LoadText(kMixed);
  auto fs = std::make_shared<system::MemoryFS>();
  const ResolveAllOptions opts{.OpenAPILocation = "specs/api.yaml", .VirtualFS = fs};

  auto first = doc->ResolveAllReferences({}, opts);
  EXPECT_EQ(Lines(first.Err).size(), 4u) << first.Err.Message();  // + Far and Chain: no file
  EXPECT_FALSE(doc->Components->Parameters->GetOrZero("Far")->IsResolved());

  const int opened = fs->Opens("specs/common.yaml");
  fs->Add("specs/common.yaml", std::string(kCommon));
  auto second = doc->ResolveAllReferences({}, opts);
  EXPECT_EQ(Lines(second.Err).size(), 2u) << second.Err.Message();
  EXPECT_TRUE(doc->Components->Parameters->GetOrZero("Far")->IsResolved());
  EXPECT_EQ(fs->Opens("specs/common.yaml"), opened + 1) << "read once, then served from the cache";
}

TEST(ResolveAllReferences, AlreadyResolvedReferenceIsSkippedAndAddsNoFindings) {
  // The target in the other file is read with a finding (a name that is no text).
  auto doc = LoadText(R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  parameters:
    Use: {$ref: 'bad.yaml#/Bad'}
)");
  auto fs = std::make_shared<system::MemoryFS>();
  fs->Add("specs/bad.yaml", "Bad: {name: [1], in: query}\n");
  auto use = doc->Components->Parameters->GetOrZero("Use");
  auto direct = use->Resolve(
      {}, {.RootDocument = support::reflect::AnyValue(doc.get()), .TargetLocation = "specs/api.yaml", .VirtualFS = fs});
  ASSERT_FALSE(direct.Err) << direct.Err.Message();
  ASSERT_TRUE(use->IsResolved());

  auto out = doc->ResolveAllReferences({}, {.OpenAPILocation = "specs/api.yaml", .VirtualFS = fs});
  EXPECT_FALSE(out.Err);
  EXPECT_TRUE(out.Findings.empty());
  EXPECT_EQ(fs->Opens("specs/bad.yaml"), 1);
}

TEST(ResolveAllReferences, DisabledExternalReferencesFailWithoutReading) {
  auto doc = LoadText(kMixed);
  auto fs = std::make_shared<system::MemoryFS>();
  fs->Add("specs/common.yaml", std::string(kCommon));
  auto out = doc->ResolveAllReferences(
      {}, {.OpenAPILocation = "specs/api.yaml", .DisableExternalRefs = true, .VirtualFS = fs});
  EXPECT_EQ(Lines(out.Err).size(), 4u) << out.Err.Message();
  EXPECT_EQ(fs->Opens("specs/common.yaml"), 0);
  EXPECT_TRUE(doc->Components->Parameters->GetOrZero("Ok")->IsResolved());
}

TEST(ResolveAllReferences, CycleIsReportedAndThePassEnds) {
  auto doc = LoadText(R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  parameters:
    A: {$ref: '#/components/parameters/B'}
    B: {$ref: '#/components/parameters/A'}
)");
  auto out = doc->ResolveAllReferences({}, {});
  ASSERT_TRUE(out.Err);
  EXPECT_NE(out.Err.Message().find("circular reference detected: "), std::string::npos) << out.Err.Message();
}

TEST(JoinReferenceChain, Table) {
  struct Case {
    std::vector<std::string> chain;
    std::string want;
  };
  const Case cases[] = {
      {{}, ""},
      {{"a.yaml#/x"}, "a.yaml#/x"},
      {{"a.yaml#/x", "b.yaml#/y", "a.yaml#/x"}, "a.yaml#/x -> b.yaml#/y -> a.yaml#/x"},
      {{"", "b"}, " -> b"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinReferenceChain(c.chain), c.want);
}

}  // namespace
}  // namespace openapi::openapi
