// Resolving reference wrappers inside a loaded document, across files and URLs.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/test_util.h"
#include "openapi/system/system.h"

namespace openapi::openapi {
namespace {

namespace rf = support::reflect;

constexpr std::string_view kDoc = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  parameters:
    Chain1: {$ref: '#/components/parameters/Chain2'}
    Chain2: {$ref: '#/components/parameters/Inline'}
    Inline: {name: q, in: query}
    Self: {$ref: '#/components/parameters/Self'}
    A: {$ref: '#/components/parameters/B'}
    B: {$ref: '#/components/parameters/A'}
    Missing: {$ref: '#/components/parameters/Nope'}
    External: {$ref: 'common/params.yaml#/Limit'}
    External2: {$ref: 'common/params.yaml#/Offset'}
    External3: {$ref: 'common/params.yaml#/Offset'}
    Hop: {$ref: 'common/params.yaml#/Hop'}
    Windows: {$ref: 'common\params.yaml#/Limit'}
)";

constexpr std::string_view kParams = R"(Limit: {name: limit, in: query}
Offset: {name: offset, in: query}
Hop: {$ref: '../shared/more.yaml#/Deep'}
)";
constexpr std::string_view kMore = "Deep: {name: deep, in: header}\n";

// Answers every URL from a table and records what was asked.
class TableClient final : public system::Client {
 public:
  std::map<std::string, std::string> bodies;
  std::vector<std::string> asked;
  support::Result<system::Response> Do(const system::Request& r) override {
    asked.push_back(r.URL);
    auto it = bodies.find(r.URL);
    if (it == bodies.end()) return system::Response{404, {}, ""};
    return system::Response{200, {}, it->second};
  }
};

struct ParamDoc {
  std::shared_ptr<OpenAPI> doc;
  std::shared_ptr<system::MemoryFS> fs = std::make_shared<system::MemoryFS>();
  std::string location = "specs/api.yaml";

  explicit ParamDoc(std::string_view text = kDoc) {
    support::Context ctx;
    auto loaded = UnmarshalBytes(ctx, text);
    EXPECT_TRUE(loaded.has_value()) << loaded.error().Message();
    doc = loaded->first;
    fs->Add("specs/common/params.yaml", std::string(kParams));
    fs->Add("specs/shared/more.yaml", std::string(kMore));
  }
  std::shared_ptr<ReferencedParameter> Param(const std::string& name) const {
    return doc->Components->Parameters->GetOrZero(name);
  }
  references::ResolveOptions Options() const {
    return {.RootDocument = rf::AnyValue(doc.get()), .TargetLocation = location, .VirtualFS = fs};
  }
  references::Outcome Resolve(const std::string& name) const { return Param(name)->Resolve({}, Options()); }
};

TEST(ReferenceResolve, ChainLinksEveryHopAndEndsAtTheInlineObject) {
  ParamDoc f;
  auto a = f.Param("Chain1");
  EXPECT_FALSE(a->IsResolved());
  auto must = a->MustGetObject();
  ASSERT_FALSE(must.has_value());
  EXPECT_EQ(must.error().Message(), "unresolved reference, resolve first");

  auto out = f.Resolve("Chain1");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  ASSERT_NE(a->GetObject(), nullptr);
  EXPECT_EQ(a->GetObject()->Name, "q");
  EXPECT_EQ(a->MustGetObject().value(), a->GetObject());
  // The second hop's target is the document's own wrapper, linked back to the first.
  auto b = f.Param("Chain2");
  EXPECT_EQ(b->GetParent(), a.get());
  EXPECT_EQ(b->GetTopLevelParent(), a.get());
  auto info = a->GetReferenceResolutionInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->AbsoluteReference, references::Reference("specs/api.yaml#/components/parameters/Chain2"));
  // Same-document targets are the objects of the document itself.
  EXPECT_EQ(b->GetObject(), f.Param("Inline")->GetObject());
  // Resolving again reads nothing and answers the same.
  EXPECT_FALSE(f.Resolve("Chain1").Err);
}

// The tracking loop called with a chain of the caller's records every hop's key in it, the last
// one too, and a key the caller's chain holds already closes a cycle; `Resolve` answers the
// same without a chain of its own to show.
TEST(ReferenceResolve, TrackingRecordsEveryHopInTheCallersChain) {
  const std::string chain2 = "specs/api.yaml#/components/parameters/Chain2",
                    inline_key = "specs/api.yaml#/components/parameters/Inline";
  {
    ParamDoc f;
    std::vector<std::string> chain{"before"};
    references::ResolveOptions opts = f.Options();
    opts.TargetDocument = opts.RootDocument;  // what `Resolve` fills in
    auto out = f.Param("Chain1")->resolveObjectWithTracking({}, chain, opts);
    ASSERT_FALSE(out.Err) << out.Err.Message();
    EXPECT_EQ(chain, (std::vector<std::string>{"before", chain2, inline_key}));
    EXPECT_EQ(f.Param("Chain1")->GetObject()->Name, "q");
  }
  {
    ParamDoc f;
    std::vector<std::string> chain{inline_key};
    references::ResolveOptions opts = f.Options();
    opts.TargetDocument = opts.RootDocument;  // what `Resolve` fills in
    auto out = f.Param("Chain1")->resolveObjectWithTracking({}, chain, opts);
    ASSERT_TRUE(out.Err);
    EXPECT_EQ(out.Err.Message(), "circular reference detected: " + inline_key + " -> " + chain2 + " -> " + inline_key);
    ParamDoc g;
    EXPECT_FALSE(g.Resolve("Chain1").Err);
    EXPECT_EQ(g.Param("Chain1")->GetObject()->Name, "q");
  }
}

TEST(ReferenceResolve, CyclesEndWithTheChainAndLeaveNoObject) {
  ParamDoc f;
  auto self = f.Resolve("Self");
  ASSERT_TRUE(self.Err);
  EXPECT_EQ(self.Err.Message(),
            "circular reference detected: specs/api.yaml#/components/parameters/Self -> "
            "specs/api.yaml#/components/parameters/Self");
  EXPECT_TRUE(f.Param("Self")->IsResolved());
  EXPECT_EQ(f.Param("Self")->GetObject(), nullptr);

  const std::string a = "specs/api.yaml#/components/parameters/A", b = "specs/api.yaml#/components/parameters/B";
  auto first = f.Resolve("A");
  ASSERT_TRUE(first.Err);
  EXPECT_EQ(first.Err.Message(), "circular reference detected: " + b + " -> " + a + " -> " + b);
  auto second = f.Resolve("B");
  ASSERT_TRUE(second.Err);
  EXPECT_EQ(second.Err.Message(), "circular reference detected: " + a + " -> " + b + " -> " + a);
  EXPECT_EQ(f.Param("A")->GetObject(), nullptr);
  EXPECT_EQ(f.Param("B")->GetObject(), nullptr);
  // A second try fails the same way and ends.
  EXPECT_EQ(f.Resolve("A").Err.Message(), first.Err.Message());
}

TEST(ReferenceResolve, FailuresLeaveTheWrapperUnresolved) {
  ParamDoc f;
  auto out = f.Resolve("Missing");
  ASSERT_TRUE(out.Err);
  EXPECT_FALSE(f.Param("Missing")->IsResolved());

  // Only the OpenAPI document serves as root; an earlier answer stays available.
  ASSERT_FALSE(f.Resolve("Inline").Err);
  references::ResolveOptions wrong = f.Options();
  auto other = std::make_shared<Parameter>();
  wrong.RootDocument = rf::AnyValue(other.get());
  auto bad = f.Param("Chain2")->Resolve({}, wrong);
  ASSERT_TRUE(bad.Err);
  EXPECT_EQ(bad.Err.Message(), "root document must be *OpenAPI, got *openapi.Parameter");
  ASSERT_FALSE(f.Resolve("Chain2").Err);
  EXPECT_FALSE(f.Param("Chain2")->Resolve({}, wrong).Err);  // answered from its cache
}

// A wrapper's lock is made once and published: however many tasks ask first at once, all get
// the one lock; a copy shares it and publishes it for itself on its first use.
TEST(ReferenceResolve, LockIsMadeOnceAndSharedByCopies) {
  ParamDoc f;
  auto param = f.Param("External");
  EXPECT_EQ(param->cacheMutex.ready.load(), nullptr);
  std::vector<std::thread> askers;
  for (int i = 0; i < 8; ++i) askers.emplace_back([&] { EXPECT_FALSE(param->IsResolved()); });
  for (auto& t : askers) t.join();
  ASSERT_NE(param->cacheMutex.value, nullptr);
  EXPECT_EQ(param->cacheMutex.ready.load(), param->cacheMutex.value.get());

  ReferencedParameter copy = *param;
  EXPECT_EQ(copy.cacheMutex.ready.load(), nullptr);
  EXPECT_EQ(copy.cacheMutex.value, param->cacheMutex.value);
  ASSERT_FALSE(f.Resolve("External").Err);
  EXPECT_FALSE(copy.IsResolved()) << "the copy was made before the resolution";
  EXPECT_EQ(copy.cacheMutex.ready.load(), param->cacheMutex.value.get());
  ReferencedParameter assigned;
  assigned.ensureMutex();
  assigned = *param;
  EXPECT_EQ(assigned.cacheMutex.ready.load(), nullptr);
  EXPECT_TRUE(assigned.IsResolved());
  EXPECT_EQ(assigned.cacheMutex.ready.load(), param->cacheMutex.value.get());
}

TEST(ReferenceResolve, FilesAreReadOnceAndTargetsShared) {
  ParamDoc f;
  ASSERT_FALSE(f.Resolve("External").Err);
  EXPECT_EQ(f.Param("External")->GetObject()->Name, "limit");
  ASSERT_FALSE(f.Resolve("External2").Err);
  ASSERT_FALSE(f.Resolve("External3").Err);
  EXPECT_EQ(f.fs->Opens("specs/common/params.yaml"), 1);
  // A further target of a file already read is kept too: both references share it.
  EXPECT_EQ(f.Param("External2")->GetObject(), f.Param("External3")->GetObject());
  EXPECT_EQ(f.Param("External2")->GetObject()->Name, "offset");

  // The second hop is relative to the file its wrapper came from.
  ASSERT_FALSE(f.Resolve("Hop").Err);
  EXPECT_EQ(f.Param("Hop")->GetObject()->Name, "deep");
  EXPECT_EQ(f.fs->Opens("specs/shared/more.yaml"), 1);

  auto off = f.Options();
  off.DisableExternalRefs = true;
  ParamDoc g;
  auto refused = g.Param("External")->Resolve({}, off);
  ASSERT_TRUE(refused.Err);
  EXPECT_EQ(refused.Err.Message(), "external reference not allowed");
}

// A schema and a parameter whose `$ref`s lead to one node of another file each get their own
// target, in either order, and neither frees the other's (run under ASan).
TEST(ReferenceResolve, TargetsOfDifferentKindsAtOnePlaceNeverDisplaceEachOther) {
  constexpr std::string_view text = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths: {}
components:
  schemas:
    Pet: {$ref: 'common.yaml#/components/schemas/Pet'}
  parameters:
    Pet: {$ref: 'common.yaml#/components/schemas/Pet'}
)";
  constexpr std::string_view common = R"(components:
  schemas:
    Pet: {name: pet, in: query, description: shared}
)";
  for (bool schema_first : {true, false}) {
    SCOPED_TRACE(schema_first ? "schema first" : "parameter first");
    ParamDoc f(text);
    f.fs->Add("specs/common.yaml", std::string(common));
    auto schema = f.doc->Components->Schemas->GetOrZero("Pet");
    auto resolveSchema = [&] { return schema->Resolve({}, f.Options()); };
    auto first = schema_first ? resolveSchema() : f.Resolve("Pet");
    ASSERT_FALSE(first.Err) << first.Err.Message();
    auto second = schema_first ? f.Resolve("Pet") : resolveSchema();
    ASSERT_FALSE(second.Err) << second.Err.Message();
    // Resolving again is served by the cache and still finds each its own kind.
    ASSERT_FALSE(resolveSchema().Err);
    ASSERT_FALSE(f.Resolve("Pet").Err);

    auto target = schema->GetResolvedSchema();
    ASSERT_TRUE(target && target->GetSchema());
    EXPECT_EQ(target->GetSchema()->Description.value_or(""), "shared");
    ASSERT_TRUE(f.Param("Pet")->GetObject());
    EXPECT_EQ(f.Param("Pet")->GetObject()->Name, "pet");
    EXPECT_EQ(f.fs->Opens("specs/common.yaml"), 1);
  }
}

TEST(ReferenceResolve, WindowsStyleBaseJoinsWithBackslashes) {
  ParamDoc f;
  f.location = R"(C:\specs\api.yaml)";
  f.fs->Add(R"(C:\specs\common\params.yaml)", std::string(kParams));
  ASSERT_FALSE(f.Resolve("Windows").Err);
  EXPECT_EQ(f.Param("Windows")->GetObject()->Name, "limit");
  EXPECT_EQ(f.Param("Windows")->GetReferenceResolutionInfo()->AbsoluteDocumentPath, R"(C:\specs\common\params.yaml)");
}

TEST(ReferenceResolve, SelfSendsRelativeReferencesToItsBase) {
  ParamDoc f(std::string(kDoc).insert(std::string(kDoc).find("info:"), "$self: https://api.example.test/specs/api.yaml\n"));
  auto client = std::make_shared<TableClient>();
  client->bodies["https://api.example.test/specs/common/params.yaml"] = std::string(kParams);
  auto opts = f.Options();
  opts.HTTPClient = client;
  auto out = f.Param("External")->Resolve({}, opts);
  ASSERT_FALSE(out.Err) << out.Err.Message();
  EXPECT_EQ(f.Param("External")->GetObject()->Name, "limit");
  EXPECT_EQ(client->asked, std::vector<std::string>{"https://api.example.test/specs/common/params.yaml"});
  EXPECT_EQ(f.fs->Opens("specs/common/params.yaml"), 0);
}

TEST(ReferenceResolve, EndlessChainsOfDistinctDocumentsAreBounded) {
  // Every document refers to a new one.
  class Endless final : public system::Client {
   public:
    int calls = 0;
    support::Result<system::Response> Do(const system::Request&) override {
      ++calls;
      return system::Response{200, {}, "P: {$ref: 'doc" + std::to_string(calls) + ".yaml#/P'}\n"};
    }
  };
  ParamDoc f(std::string(kDoc) + "    Remote: {$ref: 'https://x.test/doc0.yaml#/P'}\n");
  auto client = std::make_shared<Endless>();
  auto opts = f.Options();
  opts.HTTPClient = client;
  auto out = f.Param("Remote")->Resolve({}, opts);
  ASSERT_TRUE(out.Err);
  EXPECT_NE(out.Err.Message().find("reference chain is longer than 1000 hops"), std::string::npos);
  EXPECT_EQ(client->calls, references::kMaxReferenceHops);
}

}  // namespace
}  // namespace openapi::openapi
