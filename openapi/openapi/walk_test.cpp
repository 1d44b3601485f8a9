#include "openapi/openapi/walk.h"
#include "openapi/openapi/walk_pointer_check.h"
#include "openapi/openapi/walk_internal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/encoding.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/test_util.h"
#include "support/task/task_group.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi::walk_test {
namespace {

namespace rf = support::reflect;
namespace y = support::yaml;

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path Testdata(std::string_view name) {
  return support::testing::SourceDir() / "openapi/openapi/testdata" / name;
}

std::shared_ptr<OpenAPI> LoadDoc(std::string_view yaml) {
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, yaml);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  return loaded ? loaded->first : nullptr;
}

// A matcher whose every typed callback records its own name, and whose `Any` records the name
// of the type it received when no typed callback exists for it.
Matcher Naming(std::string& out) {
  Matcher m;
#define NAME_FIELD_(K, T, F)               \
  m.F = [&out](T*) -> support::Error {     \
    out = #F;                              \
    return {};                             \
  };
  VANTOREL_WALK_MATCHED_TYPES_(NAME_FIELD_)
#undef NAME_FIELD_
  m.Any = [&out](rf::AnyRef o) -> support::Error {
    out = "Any " + o.Type().Name();
    return {};
  };
  return m;
}

struct Seen {
  std::string pointer;
  std::string type;
  Locations location;
  bool withDoc = false;
  MatchFunc match;
};

template <class T>
std::vector<Seen> Collect(T* start, int stopAt = -1) {
  std::vector<Seen> out;
  std::string name;
  const Matcher m = Naming(name);
  Walk(support::Context(), start, [&](const WalkItem& item) {
    name.clear();
    EXPECT_FALSE(item.Match(m));
    out.push_back(Seen{"", name, item.Location, item.OpenAPI != nullptr, item.Match});
    return static_cast<int>(out.size()) - 1 != stopAt;
  });
  // Pointers are made after the walk, from the kept locations.
  for (Seen& s : out) s.pointer = s.location.ToJSONPointer();
  return out;
}

std::vector<std::string> Lines(const std::vector<Seen>& seen) {
  std::vector<std::string> out;
  for (const Seen& s : seen) out.push_back(s.pointer + " " + s.type);
  return out;
}

TEST(WalkTest, MatchHandlersMapEachTypeToItsOwnCallback) {
  ASSERT_EQ(matchHandlers().size(), 30u);
  std::string name;
  const Matcher m = Naming(name);
  std::vector<std::string> fired, fields;
#define FIRE_(K, T, F)                      \
  name.clear();                             \
  EXPECT_FALSE(getMatchFunc<T>(nullptr)(m)); \
  fired.push_back(name);                    \
  fields.push_back(#F);
  VANTOREL_WALK_MATCHED_TYPES_(FIRE_)
#undef FIRE_
  EXPECT_EQ(fired, fields);
  for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(matchHandlers()[i].Field, fields[i]);

  // The referenceable objects without a wrapper reach `Any` alone.
  name.clear();
  EXPECT_FALSE(getMatchFunc<Parameter>(nullptr)(m));
  EXPECT_EQ(name, "Any " + rf::TypeOf<Parameter>().Name());

  // An error from `Any` comes back and keeps the typed callback from running; no callbacks at
  // all give no error.
  Matcher failing;
  bool typed = false;
  failing.Any = [](rf::AnyRef) { return support::New("any failed"); };
  failing.Tag = [&](Tag*) {
    typed = true;
    return support::Error();
  };
  Tag tag;
  EXPECT_EQ(getMatchFunc(&tag)(failing).Message(), "any failed");
  EXPECT_FALSE(typed);
  EXPECT_FALSE(getMatchFunc(&tag)(Matcher{}));
}

TEST(WalkTest, UnknownStartTypeIsAnError) {
  int value = 0;
  std::size_t items = 0;
  const support::Error err =
      WalkAny(support::Context(), rf::AnyRef::Of(value), [&](const WalkItem&) { return ++items, true; });
  EXPECT_EQ(err.Message(), "no match handler registered for type " + rf::TypeOf<int>().Name());
  EXPECT_EQ(items, 0u);

  Tag tag;
  EXPECT_FALSE(WalkAny(support::Context(), rf::AnyRef::Of(tag), [&](const WalkItem&) { return ++items, true; }));
  EXPECT_EQ(items, 2u);  // the tag and its extensions
}

TEST(WalkTest, EmptyDocumentGivesFourItems) {
  auto doc = LoadDoc("openapi: 3.1.0\ninfo: {title: t, version: v}\n");
  ASSERT_TRUE(doc);
  const auto seen = Collect(doc.get());
  EXPECT_EQ(Lines(seen), (std::vector<std::string>{"/ OpenAPI", "/info Info", "/info Extensions", "/ Extensions"}));
  for (const Seen& s : seen) EXPECT_TRUE(s.withDoc);
  EXPECT_EQ(seen[2].location.size(), 2u);
  EXPECT_EQ(seen[3].location.size(), 1u);

  // Absent starts yield nothing; stop at the document ends the walk.
  EXPECT_TRUE(Collect<OpenAPI>(nullptr).empty());
  EXPECT_EQ(Collect(doc.get(), 0).size(), 1u);
}

TEST(WalkTest, GoldenWalkOfARichDocument) {
  auto doc = LoadDoc(ReadFile(Testdata("walk_rich.yaml")));
  ASSERT_TRUE(doc);
  std::string got;
  for (const std::string& line : Lines(Collect(doc.get()))) got += line + "\n";
  const auto golden = Testdata("walk_rich.golden");
  if (std::getenv("VANTOREL_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << got;
  EXPECT_EQ(got, ReadFile(golden));
}

// Walks that share one arena, each started from inside another's visitor (as the document
// index walks reference targets), give exactly the items and locations of walks of their own,
// and the locations stay readable after every walk ended and the arena's first owner let go.
TEST(WalkTest, NestedWalksSharingAnArenaKeepTheirOwnLocations) {
  auto doc = LoadDoc(ReadFile(Testdata("walk_rich.yaml")));
  ASSERT_TRUE(doc);
  std::string name;
  const Matcher m = Naming(name);
  std::vector<Seen> outer;
  std::vector<std::vector<Seen>> nested;
  std::vector<std::vector<std::string>> expected;
  auto arena = std::make_shared<walk::Arena>(nullptr, 64);  // small blocks: many of them are filled
  Walk(support::Context(), doc.get(), [&](const WalkItem& item) {
    name.clear();
    EXPECT_FALSE(item.Match(m));
    outer.push_back(Seen{"", name, item.Location, item.OpenAPI != nullptr, item.Match});
    if (item.Match.Kind() == WalkKind::Operation) {
      auto* op = static_cast<Operation*>(item.Match.Object());
      expected.push_back(Lines(Collect(op)));
      std::vector<Seen> inner;
      Walk(support::Context(), op, [&](const WalkItem& i) {
        std::string innerName;
        EXPECT_FALSE(i.Match(Naming(innerName)));
        inner.push_back(Seen{"", innerName, i.Location, i.OpenAPI != nullptr, i.Match});
        return true;
      }, arena);
      nested.push_back(std::move(inner));
    }
    return true;
  }, arena);
  arena.reset();
  for (Seen& s : outer) s.pointer = s.location.ToJSONPointer();
  EXPECT_EQ(Lines(outer), Lines(Collect(doc.get())));
  ASSERT_FALSE(nested.empty());
  ASSERT_EQ(nested.size(), expected.size());
  for (std::size_t k = 0; k < nested.size(); ++k) {
    for (Seen& s : nested[k]) s.pointer = s.location.ToJSONPointer();
    EXPECT_EQ(Lines(nested[k]), expected[k]) << k;
  }
}

// The walk without locations gives the located walk's items, objects and order, every one with
// an empty location and the document; stopping ends it at once as well.
TEST(WalkTest, WalkWithoutLocationsGivesTheSameItems) {
  auto doc = LoadDoc(ReadFile(Testdata("walk_rich.yaml")));
  ASSERT_TRUE(doc);
  const std::vector<Seen> located = Collect(doc.get());
  ASSERT_GT(located.size(), 20u);
  for (int stopAt : {-1, 7, static_cast<int>(located.size()) / 2}) {
    std::vector<Seen> got;
    std::string name;
    const Matcher m = Naming(name);
    WalkObjects(support::Context(), doc.get(), [&](const WalkItem& item) {
      name.clear();
      EXPECT_FALSE(item.Match(m));
      EXPECT_EQ(item.Location.size(), 0u);
      got.push_back(Seen{"", name, item.Location, item.OpenAPI == doc.get(), item.Match});
      return static_cast<int>(got.size()) - 1 != stopAt;
    });
    ASSERT_EQ(got.size(), stopAt < 0 ? located.size() : static_cast<std::size_t>(stopAt) + 1) << stopAt;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].type, located[k].type) << k;
      EXPECT_EQ(got[k].match.Kind(), located[k].match.Kind()) << k;
      EXPECT_EQ(got[k].match.Object(), located[k].match.Object()) << k << " " << located[k].pointer;
      EXPECT_TRUE(got[k].withDoc) << k;
    }
  }
  WalkObjects(support::Context(), nullptr, [](const WalkItem&) {
    ADD_FAILURE() << "no item without a document";
    return true;
  });
}

// Every prefix of the walk, stopped at each item in turn: the visitor sees exactly the items up
// to the stopping one, whatever kind it is and however deep (schema items included).
TEST(WalkTest, StopAtEveryItemEndsTheWholeWalk) {
  auto doc = LoadDoc(ReadFile(Testdata("walk_rich.yaml")));
  ASSERT_TRUE(doc);
  const auto all = Lines(Collect(doc.get()));
  for (std::size_t k = 0; k < all.size(); ++k) {
    const auto prefix = Lines(Collect(doc.get(), static_cast<int>(k)));
    ASSERT_EQ(prefix.size(), k + 1) << all[k];
    EXPECT_EQ(prefix.back(), all[k]);
  }
}

TEST(WalkTest, WorkedExampleOfPaths) {
  auto doc = LoadDoc(R"(openapi: 3.1.0
info: {title: t, version: v}
paths:
  /pets:
    parameters:
      - {name: q, in: query, schema: {type: string}}
    get:
      requestBody:
        content:
          application/json: {schema: {type: object}}
      responses:
        '200': {description: ok}
)");
  ASSERT_TRUE(doc);
  const std::vector<std::string> want = {
      "/paths Paths",
      "/paths/~1pets ReferencedPathItem",
      "/paths/~1pets/parameters/0 ReferencedParameter",
      "/paths/~1pets/parameters/0/schema Schema",
      "/paths/~1pets/parameters/0/schema Extensions",
      "/paths/~1pets/parameters/0 Extensions",
      "/paths/~1pets/get Operation",
      "/paths/~1pets/get/requestBody ReferencedRequestBody",
      "/paths/~1pets/get/requestBody/content/application~1json MediaType",
      "/paths/~1pets/get/requestBody/content/application~1json/schema Schema",
      "/paths/~1pets/get/requestBody/content/application~1json/schema Extensions",
      "/paths/~1pets/get/requestBody/content/application~1json Extensions",
      "/paths/~1pets/get/requestBody Extensions",
      "/paths/~1pets/get/responses Responses",
      "/paths/~1pets/get/responses/200 ReferencedResponse",
      "/paths/~1pets/get/responses/200 Extensions",
      "/paths/~1pets/get/responses Extensions",
      "/paths/~1pets/get Extensions",
      "/paths/~1pets Extensions",
      "/paths Extensions",
  };
  EXPECT_EQ(Lines(Collect(doc->Paths.get())), [&] {
    // From a `Paths` start the pointers lose their "/paths" prefix.
    std::vector<std::string> out;
    for (const std::string& w : want) out.push_back(w.substr(6).front() == ' ' ? "/" + w.substr(6) : w.substr(6));
    return out;
  }());
  const auto whole = Lines(Collect(doc.get()));
  const auto from = std::find(whole.begin(), whole.end(), want.front());
  ASSERT_NE(from, whole.end());
  EXPECT_EQ(std::vector<std::string>(from, from + static_cast<long>(want.size())), want);
}

// The start table: a walk from any object gives the items the whole walk gives below it, with
// the start object's pointer taken off the front.
void CheckStarts(OpenAPI* doc, const std::string& label) {
  const auto whole = Collect(doc);
  std::size_t starts = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const MatchFunc m = whole[i].match;
    if (m.Kind() == WalkKind::OpenAPI) continue;
    std::vector<std::string> sub;
    std::string name;
    const Matcher naming = Naming(name);
    const support::Error err = WalkAny(support::Context(), m.AsAny(), [&](const WalkItem& item) {
      name.clear();
      (void)item.Match(naming);
      EXPECT_EQ(item.OpenAPI, nullptr);
      sub.push_back(item.Location.ToJSONPointer() + " " + name);
      return true;
    });
    ASSERT_FALSE(err) << err.Message();
    if (sub.empty()) continue;  // an absent object (extensions without keys)
    ++starts;
    const std::string& base = whole[i].pointer;
    for (std::size_t j = 0; j < sub.size(); ++j) {
      ASSERT_LT(i + j, whole.size());
      std::string want = whole[i + j].pointer.substr(base == "/" ? 0 : base.size());
      if (want.empty()) want = "/";
      ASSERT_EQ(sub[j], want + " " + whole[i + j].type) << label << ": from " << base << " " << whole[i].type;
    }
  }
  EXPECT_GT(starts, 0u) << label;
}

TEST(WalkTest, StartAtEveryObjectOfTheRichDocument) {
  auto doc = LoadDoc(ReadFile(Testdata("walk_rich.yaml")));
  ASSERT_TRUE(doc);
  CheckStarts(doc.get(), "walk_rich.yaml");
}

TEST(WalkTest, StartsWithoutADocument) {
  auto doc = LoadDoc(ReadFile(Testdata("walk_rich.yaml")));
  ASSERT_TRUE(doc);
  // Objects alone, without their extensions.
  EXPECT_EQ(Lines(Collect(doc->Info.Contact.get())), std::vector<std::string>{"/ Contact"});
  EXPECT_EQ(Lines(Collect(doc->Info.License.get())), std::vector<std::string>{"/ License"});
  EXPECT_EQ(Lines(Collect(doc->Extensions.get())), std::vector<std::string>{"/ Extensions"});
  // A tag from its own start: empty location, no document.
  const auto tag = Collect(doc->Tags[1].get());
  EXPECT_EQ(Lines(tag), (std::vector<std::string>{"/ Tag", "/ Extensions"}));
  EXPECT_TRUE(tag[0].location.empty());
  EXPECT_FALSE(tag[0].withDoc);
  // A bare parameter: no item of its own; its schema's parent runs `Any` alone.
  auto param = doc->Paths->Map->GetOrZero("/pets/{id}")->Object->Parameters[1]->Object;
  const auto items = Collect(param.get());
  EXPECT_EQ(Lines(items), (std::vector<std::string>{"/schema Schema", "/schema Extensions", "/ Extensions"}));
  std::string name;
  EXPECT_FALSE(items[0].location.back().ParentMatchFunc(Naming(name)));
  EXPECT_EQ(name, "Any " + rf::TypeOf<Parameter>().Name());
  // A `$ref` wrapper gives itself alone, resolved or not.
  auto ref = doc->Paths->Map->GetOrZero("/pets/{id}")->Object->Parameters[0];
  EXPECT_EQ(Lines(Collect(ref.get())), std::vector<std::string>{"/ ReferencedParameter"});
  // A link written in place: the wrapper, its server, the server's extensions, the link's.
  auto link = doc->Paths->Map->GetOrZero("/pets/{id}")->Object->Map->GetOrZero(HTTPMethod("post"));
  auto links = link->Responses.Map->GetOrZero("201")->Object->Links->GetOrZero("self");
  EXPECT_EQ(Lines(Collect(links.get())),
            (std::vector<std::string>{"/ ReferencedLink", "/server Server", "/server Extensions", "/ Extensions"}));
}

TEST(WalkTest, LocationQueries) {
  auto doc = LoadDoc(ReadFile(Testdata("walk_rich.yaml")));
  ASSERT_TRUE(doc);
  std::vector<std::string> got;
  std::vector<std::string> parameterOwners;
  Matcher m;
  const Locations* at = nullptr;
  m.Operation = [&](Operation*) {
    auto [method, path] = ExtractMethodAndPath(*at);
    got.push_back(at->ToJSONPointer() + " method=" + method + " path=" + path);
    return support::Error();
  };
  m.ReferencedParameter = [&](ReferencedParameter*) {
    auto [method, path] = ExtractMethodAndPath(*at);
    std::string owners;
    for (const LocationContext& c : at->Contexts()) owners += GetParentType(c) + ",";
    parameterOwners.push_back(at->ToJSONPointer() + " " + owners + " method=" + method + " path=" + path);
    return support::Error();
  };
  Walk(support::Context(), doc.get(), [&](const WalkItem& item) {
    at = &item.Location;
    EXPECT_FALSE(item.Match(m));
    return true;
  });
  EXPECT_EQ(got, (std::vector<std::string>{
                     "/paths/~1pets~1{id}/post method=post path=/pets/{id}",
                     "/paths/~1pets~1{id}/post/callbacks/onDone/{$request.body#~1url}/post method= path=",
                     "/paths/~1pets~1{id}/get method=get path=/pets/{id}",
                     "/paths/~1pets~1{id}/additionalOperations/COPY method=COPY path=/pets/{id}",
                     "/webhooks/newPet/post method=post path=",
                     "/components/pathItems/Ping/get method= path=",
                 }));
  EXPECT_EQ(parameterOwners, (std::vector<std::string>{
                                 "/paths/~1pets~1{id}/parameters/0 OpenAPI,Paths,PathItem, method= path=/pets/{id}",
                                 "/paths/~1pets~1{id}/parameters/1 OpenAPI,Paths,PathItem, method= path=/pets/{id}",
                                 "/components/parameters/Id OpenAPI,Unknown, method= path=",
                             }));
  EXPECT_EQ(ExtractMethodAndPath(Locations()), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_EQ(GetParentType(LocationContext{}), "Unknown");

  // From a path-item wrapper: the method alone; from a bare path item: nothing. A wrapper with
  // no object is still a path item's owner.
  auto item = doc->Paths->Map->GetOrZero("/pets/{id}");
  std::vector<std::string> fromWrapper, fromBare;
  Matcher ops;
  ops.Operation = [&](Operation*) {
    auto [method, path] = ExtractMethodAndPath(*at);
    (at->size() == 1 && GetParentType(at->back()) == "PathItem" ? fromWrapper : fromBare).push_back(method + path);
    return support::Error();
  };
  auto visit = [&](const WalkItem& i) {
    at = &i.Location;
    (void)i.Match(ops);
    return true;
  };
  Walk(support::Context(), item.get(), visit);
  Walk(support::Context(), item->Object.get(), visit);
  EXPECT_EQ(fromWrapper, (std::vector<std::string>{"post", "get", "COPY"}));
  EXPECT_EQ(fromBare, std::vector<std::string>(5, ""));  // the callback's twice, then the bare item's three
  ReferencedPathItem empty;
  EXPECT_EQ(GetParentType(LocationContext{getMatchFunc(&empty), "", std::nullopt, std::nullopt}), "PathItem");
  EXPECT_EQ(GetParentType(LocationContext{getMatchFunc(item->Object.get()), "", std::nullopt, std::nullopt}),
            "Unknown");
}

TEST(WalkTest, FieldsAreReadAfterTheVisit) {
  auto doc = LoadDoc(R"(openapi: 3.1.0
info: {title: t, version: v}
paths:
  /a:
    get:
      parameters:
        - $ref: '#/components/parameters/P'
        - {name: b, in: query}
      responses: {}
components:
  parameters:
    P: {name: p, in: query, schema: {type: string}}
)");
  ASSERT_TRUE(doc);
  auto op = doc->Paths->Map->GetOrZero("/a")->Object->Map->GetOrZero(HTTPMethod("get"));
  auto target = doc->Components->Parameters->GetOrZero("P");
  std::vector<std::string> seen;
  Matcher m;
  // Inlining a visited `$ref` makes the walk descend into the copy; a parameter added to the
  // list meanwhile is not walked, and one removed does not upset the walk.
  m.ReferencedParameter = [&](ReferencedParameter* p) {
    if (p->IsReference()) {
      p->Reference.reset();
      p->Object = target->Object;
      op->Parameters.push_back(std::make_shared<ReferencedParameter>());
    } else {
      op->Parameters.pop_back();
      op->Parameters.pop_back();
    }
    return support::Error();
  };
  Walk(support::Context(), op.get(), [&](const WalkItem& item) {
    std::string name;
    (void)item.Match(Naming(name));
    (void)item.Match(m);
    seen.push_back(item.Location.ToJSONPointer() + " " + name);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "/ Operation",
                      "/parameters/0 ReferencedParameter",
                      "/parameters/0/schema Schema",
                      "/parameters/0/schema Extensions",
                      "/parameters/0 Extensions",
                      "/parameters/1 ReferencedParameter",
                      "/parameters/1 Extensions",
                      "/responses Responses",
                      "/responses Extensions",
                      "/ Extensions",
                  }));
}

TEST(WalkTest, MapsAreWalkedOverASnapshot) {
  auto doc = LoadDoc(R"(openapi: 3.1.0
info: {title: t, version: v}
webhooks:
  a: {}
  b: {}
  c: {}
)");
  ASSERT_TRUE(doc);
  std::vector<std::string> seen;
  Matcher m;
  m.ReferencedPathItem = [&](ReferencedPathItem*) {
    doc->Webhooks->Delete("b");
    doc->Webhooks->Set("d", std::make_shared<ReferencedPathItem>());
    return support::Error();
  };
  Walk(support::Context(), doc.get(), [&](const WalkItem& item) {
    if (item.Match.Kind() == WalkKind::ReferencedPathItem) seen.push_back(item.Location.ToJSONPointer());
    (void)item.Match(m);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"/webhooks/a", "/webhooks/c"}));
}

// A schema nested as deep as the YAML reader allows walks on a task thread (whose stack is no
// larger than the main thread's) without running out of stack.
TEST(WalkTest, DeepSchemaOnATaskThread) {
  auto root = std::make_shared<WalkSchema>();
  root->Left = std::make_shared<jsonschema::oas3::Schema>();
  WalkSchema* last = root.get();
  for (int i = 1; i < y::kMaxDepth; ++i) {
    auto child = std::make_shared<WalkSchema>();
    child->Left = std::make_shared<jsonschema::oas3::Schema>();
    last->Left->Items = child;
    last = child.get();
  }
  std::size_t items = 0, deepest = 0;
  support::task::TaskGroup group;
  group.Go([&]() {
    Walk(support::Context(), root.get(), [&](const WalkItem& item) {
      ++items;
      deepest = std::max(deepest, item.Location.size());
      return true;
    });
  });
  EXPECT_FALSE(group.Wait());
  EXPECT_EQ(items, 2u * y::kMaxDepth);  // each schema and its extensions
  EXPECT_EQ(deepest, static_cast<std::size_t>(y::kMaxDepth));
}

TEST(WalkTest, PointersReachTheVisitedNodes) {
  auto rich = LoadDoc(ReadFile(Testdata("walk_rich.yaml")));
  ASSERT_TRUE(rich);
  const PointerCheck own = CheckWalkPointers(*rich);
  EXPECT_GT(own.checked, 80u);
  EXPECT_TRUE(own.mismatches.empty()) << (own.mismatches.empty() ? "" : own.mismatches.front());

  // A map entry named "" has the pointer that ends in an empty token ("/…/properties/"), which
  // resolves to the map's holder; such entries are counted apart, the rest still compared.
  auto blank = LoadDoc(R"(openapi: 3.1.0
info: {title: t, version: v}
components:
  schemas:
    A:
      properties:
        '': {type: string}
        b: {type: string}
)");
  ASSERT_TRUE(blank);
  const PointerCheck c = CheckWalkPointers(*blank);
  EXPECT_EQ(c.emptyKeys, 1u);  // the schema under ""; its extensions carry no node
  EXPECT_TRUE(c.mismatches.empty());
  EXPECT_EQ(Lines(Collect(blank->Components.get()))[2], "/schemas/A/properties/ Schema");

  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "oas-examples not found";
  std::size_t documents = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".yaml" && ext != ".yml" && ext != ".json")) continue;
    const std::string bytes = ReadFile(entry.path());
    if (bytes.find("openapi") == std::string::npos) continue;
    auto loaded = UnmarshalBytes(support::Context(), bytes);
    if (!loaded || !loaded->first || loaded->first->OpenAPI.rfind("3.", 0) != 0) continue;
    ++documents;
    const PointerCheck c = CheckWalkPointers(*loaded->first);
    EXPECT_TRUE(c.mismatches.empty()) << entry.path() << ": " << c.mismatches.size() << " mismatches, first "
                                      << (c.mismatches.empty() ? "" : c.mismatches.front());
    CheckStarts(loaded->first.get(), entry.path().filename().string());
  }
  EXPECT_GT(documents, 0u);
}

// A document of `paths` paths, each with two operations, parameters, responses and schemas:
// large enough that a walk's locations fill many arena chunks.
std::string ManyPaths(int paths) {
  std::string text = "openapi: 3.1.0\ninfo:\n  title: t\n  version: v\npaths:\n";
  for (int i = 0; i < paths; ++i) {
    const std::string n = std::to_string(i);
    text += "  /items/" + n + ":\n    parameters:\n      - {name: id, in: path, required: true, schema: {type: string}}\n";
    for (const char* method : {"get", "put"})
      text += std::string("    ") + method + ":\n      operationId: " + method + n +
              "\n      responses:\n        '200':\n          description: ok\n          content:\n"
              "            application/json:\n              schema:\n                type: object\n"
              "                properties: {a: {type: integer}, b: {type: array, items: {type: string}}}\n";
  }
  return text;
}

// The walk without schemas gives the items of the whole walk but those at or below a schema, in
// the same order and at the same places.
TEST(WalkWithoutSchemas, IsTheWalkLessTheSchemas) {
  for (const std::string& text : {ReadFile(Testdata("walk_rich.yaml")), ManyPaths(300)}) {
    auto doc = LoadDoc(text);
    ASSERT_TRUE(doc);
    const auto under_schema = [](const WalkItem& item) {
      if (item.Match.Kind() == WalkKind::Schema) return true;
      for (std::size_t i = 0; i < item.Location.size(); ++i)
        if (item.Location[i].ParentMatchFunc.Kind() == WalkKind::Schema) return true;
      return false;
    };
    std::vector<std::string> all, schemas, without;
    Walk(support::Context(), doc.get(), [&](const WalkItem& item) {
      const std::string at =
          std::to_string(static_cast<int>(item.Match.Kind())) + " " + item.Location.ToJSONPointer();
      (under_schema(item) ? schemas : all).push_back(at);
      return true;
    });
    walkimpl::WalkWithoutSchemas(support::Context(), doc.get(), [&](const WalkItem& item) {
      without.push_back(std::to_string(static_cast<int>(item.Match.Kind())) + " " +
                        item.Location.ToJSONPointer());
      return true;
    });
    ASSERT_GT(schemas.size(), 5u) << "the fixture has schemas to leave out";
    EXPECT_EQ(without, all);
  }
}

}  // namespace
}  // namespace openapi::openapi::walk_test
