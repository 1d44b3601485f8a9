// Resolving every reference of a document in one pass.
#include "openapi/openapi/utils.h"

#include <gtest/gtest.h>

#include <concepts>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/walk.h"
#include "openapi/system/system.h"
#include "support/errors.h"

namespace openapi::openapi {
namespace {

// Gives the document half of the loaded pair and drops the rest. A load that fails is recorded as
// a test failure and gives null; the error text is read only then, because a gtest message is
// evaluated only when its expectation fails.
std::shared_ptr<OpenAPI> LoadText(std::string_view text) {
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, text);
  EXPECT_TRUE(loaded.has_value()) << loaded.error().Message();
  return loaded ? loaded->first : nullptr;
}

// Splits a joined error at its newlines, so that the number of lines can stand for the number of
// failed references. No error gives no lines at all, which keeps a pass without failures apart
// from one whose message is empty.
std::vector<std::string> Lines(const support::Error& err) {
  std::vector<std::string> out;
  if (!err) return out;
  std::string text = err.Message();
  std::size_t start = 0;
  // The bound is inclusive so that an empty last line is kept: "a\n" gives "a" and then "". For
  // "a\nb" the start goes 0, 2, 4 and the loop ends, since 4 is past the size of 3.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line has no newline after it; ending it at the text's size puts the next start one
    // past the size, which ends the loop.
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The inline parameter, schema and response are still handed to the pass's callbacks, but
// `resolveAny` answers an empty outcome for whatever is not a reference, so nothing is gathered.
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

// Two references here fail whatever files exist: the header `Nope` and the schema `Gone`. `Far`
// needs the other file, and `Chain` needs it too because it goes through `Far`. The tests below
// therefore count 2 failures when the file can be read and 4 when it cannot.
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
  // The relative `common.yaml` is taken against the folder of this location, which gives
  // "specs/common.yaml", the name the file was added under.
  auto out = doc->ResolveAllReferences({}, {.OpenAPILocation = "specs/api.yaml", .VirtualFS = fs});

  auto lines = Lines(out.Err);
  // An assertion that ends the test, because the checks below index both lines.
  ASSERT_EQ(lines.size(), 2u) << out.Err.Message();
  // The inline response under paths comes before the components in the walk.
  EXPECT_NE(lines[0].find("headers/Nope"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("Gone"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("NoSuchSchema"), std::string::npos);

  auto& params = *doc->Components->Parameters;
  // `Ok` is an inline parameter, while `Far` and `Chain` are references; after the pass all three
  // must count as resolved and give an object.
  for (const char* name : {"Ok", "Far", "Chain"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(params.GetOrZero(name)->IsResolved());
    ASSERT_NE(params.GetOrZero(name)->GetObject(), nullptr);
  }
  // The lower-case name is written only in the other file, so reading it through `Chain` shows
  // that both hops were followed: `Chain` to `Far` within the document, then `Far` into the file.
  EXPECT_EQ(params.GetOrZero("Chain")->GetObject()->GetName(), "far");
  // Nested inside the other file's target: left alone.
  EXPECT_FALSE(params.GetOrZero("Far")->GetObject()->GetSchema()->IsResolved());

  auto& schemas = *doc->Components->Schemas;
  EXPECT_TRUE(schemas.GetOrZero("Alias")->IsResolved());
  // This reference lies in a property of an inline schema, so it is written in the document itself
  // and the walk reaches it, unlike the one inside the other file's parameter.
  EXPECT_TRUE(schemas.GetOrZero("Pet")->GetSchema()->Properties->GetOrZero("owner")->IsResolved());
  EXPECT_FALSE(schemas.GetOrZero("Lost")->IsResolved());
}

TEST(ResolveAllReferences, SecondCallRetriesOnlyWhatFailed) {
  auto doc = LoadText(kMixed);
  auto fs = std::make_shared<system::MemoryFS>();
  // The options share ownership of `fs`, so a file added to it after the first call is seen by the
  // second call with the same options.
  const ResolveAllOptions opts{.OpenAPILocation = "specs/api.yaml", .VirtualFS = fs};

  auto first = doc->ResolveAllReferences({}, opts);
  EXPECT_EQ(Lines(first.Err).size(), 4u) << first.Err.Message();  // + Far and Chain: no file
  EXPECT_FALSE(doc->Components->Parameters->GetOrZero("Far")->IsResolved());

  // The count is taken after the first pass, so the check at the end does not depend on how the
  // first pass's tries for the absent file were counted.
  const int opened = fs->Opens("specs/common.yaml");
  fs->Add("specs/common.yaml", std::string(kCommon));
  auto second = doc->ResolveAllReferences({}, opts);
  // Only `Nope` and `Gone` are left, as adding the file mends both `Far` and `Chain`.
  EXPECT_EQ(Lines(second.Err).size(), 2u) << second.Err.Message();
  EXPECT_TRUE(doc->Components->Parameters->GetOrZero("Far")->IsResolved());
  // `Far` and `Chain` both lead into this file in the second pass, yet it may be opened only once
  // more.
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
  // Resolves the reference by itself before the pass, against the same root document and location
  // that the pass will use.
  auto direct = use->Resolve(
      {}, {.RootDocument = support::reflect::AnyValue(doc.get()), .TargetLocation = "specs/api.yaml", .VirtualFS = fs});
  // A finding in the target does not make the resolution fail: `Err` stays empty and the reference
  // counts as resolved.
  ASSERT_FALSE(direct.Err) << direct.Err.Message();
  ASSERT_TRUE(use->IsResolved());

  auto out = doc->ResolveAllReferences({}, {.OpenAPILocation = "specs/api.yaml", .VirtualFS = fs});
  EXPECT_FALSE(out.Err);
  // The finding belongs to the direct resolution above; the pass skips a resolved reference before
  // calling its `Resolve`, so it is not reported twice.
  EXPECT_TRUE(out.Findings.empty());
  // The one open is that of the direct resolution.
  EXPECT_EQ(fs->Opens("specs/bad.yaml"), 1);
}

TEST(ResolveAllReferences, DisabledExternalReferencesFailWithoutReading) {
  auto doc = LoadText(kMixed);
  auto fs = std::make_shared<system::MemoryFS>();
  fs->Add("specs/common.yaml", std::string(kCommon));
  auto out = doc->ResolveAllReferences(
      {}, {.OpenAPILocation = "specs/api.yaml", .DisableExternalRefs = true, .VirtualFS = fs});
  // `Nope` and `Gone` fail as before, `Far` because it names another file, and `Chain` because it
  // is written within the document but leads through `Far`.
  EXPECT_EQ(Lines(out.Err).size(), 4u) << out.Err.Message();
  // The file is there to be read, so a count of zero shows that the references were refused before
  // the file system was asked.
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
  // No location or file system is needed, since both references stay within the document.
  auto out = doc->ResolveAllReferences({}, {});
  ASSERT_TRUE(out.Err);
  EXPECT_NE(out.Err.Message().find("circular reference detected: "), std::string::npos) << out.Err.Message();
}

// A document whose references repeat: the same targets from many places, in files and in the
// document, with findings, failures, chains and cycles.
constexpr std::string_view kRepeats = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a:
    get:
      parameters:
        - {$ref: 'common/params.yaml#/Limit'}
        - {$ref: '#/components/parameters/Local'}
        - {$ref: 'common/bad.yaml#/Bad'}
        - {$ref: 'common/missing.yaml#/X'}
        - {$ref: '#/components/parameters/A'}
      responses:
        "200":
          description: ok
          content:
            application/json:
              schema: {$ref: 'schemas/pet.yaml'}
            text/plain:
              schema: {$ref: '#/components/schemas/Loop1'}
  /b:
    get:
      parameters:
        - {$ref: 'common/params.yaml#/Limit'}
        - {$ref: 'common/bad.yaml#/Bad'}
        - {$ref: 'common/missing.yaml#/X'}
        - {$ref: '#/components/parameters/Chain'}
        - {$ref: '#/components/parameters/A'}
      responses:
        "200":
          description: ok
          content:
            application/json:
              schema: {$ref: 'schemas/pet.yaml'}
            application/xml:
              schema: {$ref: 'schemas/all.yaml#/Owner'}
            text/plain:
              schema: {$ref: '#/components/schemas/Local'}
  /c:
    get:
      parameters:
        - {$ref: 'common/params.yaml#/Limit'}
        - {$ref: '#/components/parameters/Chain'}
      responses:
        "200":
          description: ok
          content:
            application/json:
              schema: {$ref: 'schemas/all.yaml#/Owner'}
            text/plain:
              schema: {$ref: '#/components/schemas/Loop1'}
components:
  schemas:
    Local: {type: string}
    Alias: {$ref: 'schemas/all.yaml#/Owner'}
    Loop1: {$ref: '#/components/schemas/Loop2'}
    Loop2: {$ref: '#/components/schemas/Loop1'}
    Pet: {$ref: 'schemas/pet.yaml'}
  parameters:
    Local: {name: local, in: query}
    Chain: {$ref: 'common/params.yaml#/Hop'}
    A: {$ref: '#/components/parameters/B'}
    B: {$ref: '#/components/parameters/A'}
)";

// A freshly parsed document with a file system of its own. Resolving changes the document and
// opening a file changes the counts, so each way of resolving under comparison needs its own
// instance.
struct RepeatsDoc {
  std::shared_ptr<OpenAPI> doc;
  std::shared_ptr<system::MemoryFS> fs = std::make_shared<system::MemoryFS>();
  explicit RepeatsDoc(std::string_view text = kRepeats) : doc(LoadText(text)) {
    // `Hop` names its own file relative to that file's folder, so `Chain` in the document goes to
    // `Hop` and from there to `Limit`. No file is added for `common/missing.yaml`, which is why
    // the references to it fail.
    fs->Add("specs/common/params.yaml", "Limit: {name: limit, in: query}\nHop: {$ref: 'params.yaml#/Limit'}\n");
    fs->Add("specs/common/bad.yaml", "Bad: {name: [1], in: query}\n");
    fs->Add("specs/schemas/pet.yaml", "type: object\nproperties:\n  owner: {$ref: 'all.yaml#/Owner'}\n");
    fs->Add("specs/schemas/all.yaml", "Owner: {type: string}\n");
  }
};

// Every reference of a document in walk order as a pass left it: its `$ref`, whether it is
// resolved, its own result's location and key, and which earlier reference's target it
// shares (by the position of the first reference that reached that target).
std::vector<std::string> Outcomes(OpenAPI* doc) {
  std::vector<std::string> out;
  // Maps a target's address to the position of the first reference that reached it. Addresses
  // differ between two documents but positions do not, so the lines of two documents can be
  // compared.
  std::map<const void*, std::size_t> first_at;
  auto shared = [&](const void* target) {
    if (!target) return std::string("none");
    // `out.size()` is the position the line being built will get, as it is appended only
    // afterwards. An address met before keeps its first position: if the reference at 0 reached
    // `Limit` first, each later one that shares it says "target of #0".
    auto [it, inserted] = first_at.try_emplace(target, out.size());
    return "target of #" + std::to_string(it->second);
  };
  auto record = [&]<class R>(R* r) -> support::Error {
    if (!r || !r->IsReference()) return {};
    std::string line = std::string(r->GetReference()) + (r->IsResolved() ? " resolved" : " unresolved");
    if (auto info = r->GetReferenceResolutionInfo())
      line += " at " + info->AbsoluteDocumentPath + " key " + std::string(info->AbsoluteReference);
    // A schema gives its target through `GetResolvedSchema` and also has a reference chain, whose
    // length is recorded; a wrapper gives its target through `GetObject`.
    if constexpr (std::same_as<R, WalkSchema>) {
      auto target = r->GetResolvedSchema();
      line += " " + shared(target ? target.Get() : nullptr);
      line += " chain " + std::to_string(r->GetReferenceChain().size());
    } else {
      line += " " + shared(r->GetObject().get());
    }
    out.push_back(std::move(line));
    return {};
  };
  // Parameters and schemas are the only kinds of reference written in `kRepeats`. A reference of
  // another kind added there would go unrecorded until its matcher is set here and in
  // `ResolveOneByOne`.
  Matcher m;
  m.ReferencedParameter = record;
  m.Schema = record;
  Walk({}, doc, [&](const WalkItem& item) {
    (void)item.Match(m);
    return true;
  });
  return out;
}

// The pass with every reference resolved on its own, through its `Resolve` alone.
references::Outcome ResolveOneByOne(OpenAPI* doc, const ResolveAllOptions& opts) {
  // Neither `Memo` nor `TargetDocument` is set, so no resolution is answered from the memo of a
  // pass.
  const references::ResolveOptions each{.RootDocument = support::reflect::AnyValue(doc),
                                        .TargetLocation = opts.OpenAPILocation,
                                        .DisableExternalRefs = opts.DisableExternalRefs,
                                        .VirtualFS = opts.VirtualFS,
                                        .HTTPClient = opts.HTTPClient};
  std::vector<support::Error> findings, errors;
  auto resolve = [&]<class R>(R* r) -> support::Error {
    // The same skip as in the pass, so that a second run here also retries only what failed.
    if (!r || !r->IsReference() || r->IsResolved()) return {};
    references::Outcome o = r->Resolve({}, each);
    for (auto& f : o.Findings) findings.push_back(std::move(f));
    if (o.Err) errors.push_back(std::move(o.Err));
    return {};
  };
  Matcher m;
  m.ReferencedParameter = resolve;
  m.Schema = resolve;
  Walk({}, doc, [&](const WalkItem& item) {
    (void)item.Match(m);
    return true;
  });
  // Joined in walk order as the pass joins its own errors, so the two messages can be compared as
  // whole texts.
  return {std::move(findings), support::Join(errors)};
}

// Errors are compared by their messages; order and repeats are kept, so a finding reported twice
// or out of place shows up.
std::vector<std::string> Texts(const std::vector<support::Error>& errors) {
  std::vector<std::string> out;
  for (const auto& e : errors) out.push_back(e.Message());
  return out;
}

// The pass answers references it met before from memory: what it leaves and returns is what
// resolving each reference on its own gives, finding for finding and error for error.
TEST(ResolveAllReferences, RepeatedReferencesEndAsIfEachWereResolvedAlone) {
  for (bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "second pass" : "first pass");
    // Both are made anew in each round, so the second round starts from unresolved documents and
    // runs both passes itself.
    RepeatsDoc pass, alone;
    const ResolveAllOptions po{.OpenAPILocation = "specs/api.yaml", .VirtualFS = pass.fs};
    const ResolveAllOptions ao{.OpenAPILocation = "specs/api.yaml", .VirtualFS = alone.fs};
    auto p = pass.doc->ResolveAllReferences({}, po);
    auto a = ResolveOneByOne(alone.doc.get(), ao);
    // Replaces the first results, so the checks below look at what a repeated run reports: the
    // failures again, and nothing for references already resolved.
    if (twice) {
      p = pass.doc->ResolveAllReferences({}, po);
      a = ResolveOneByOne(alone.doc.get(), ao);
    }
    // Guards the comparison: two runs without errors would have equal messages and prove nothing.
    ASSERT_TRUE(a.Err);
    EXPECT_EQ(p.Err.Message(), a.Err.Message());
    EXPECT_EQ(Texts(p.Findings), Texts(a.Findings));
    EXPECT_EQ(Outcomes(pass.doc.get()), Outcomes(alone.doc.get()));
    for (const char* file : {"specs/common/params.yaml", "specs/common/bad.yaml", "specs/schemas/pet.yaml"})
      EXPECT_EQ(pass.fs->Opens(file), alone.fs->Opens(file)) << file;
  }
  // The findings of a target are those of its first resolution only, and a failure is
  // reported where it is met each time.
  RepeatsDoc once;
  auto out = once.doc->ResolveAllReferences({}, {.OpenAPILocation = "specs/api.yaml", .VirtualFS = once.fs});
  // The target in `bad.yaml` is referenced from both `/a` and `/b`, but its finding is counted
  // once.
  EXPECT_EQ(out.Findings.size(), 1u);
  std::size_t missing = 0;
  for (const auto& line : Lines(out.Err)) missing += line.find("missing.yaml") != std::string::npos;
  // One failure for `/a` and one for `/b`, though both name the same absent file.
  EXPECT_EQ(missing, 2u) << out.Err.Message();
}

// A document whose `$self` moves the base of its references: the pass ends as references
// resolved one by one do, cycle messages included.
TEST(ResolveAllReferences, RepeatsUnderSelfEndAsIfEachWereResolvedAlone) {
  std::string text(kRepeats);
  // The line goes in before the first "info:", which stands at position 15, just after "openapi:
  // 3.1.0" and its newline. Its own newline keeps `info` at the start of a line.
  text.insert(text.find("info:"), "$self: https://api.example.test/specs/api.yaml\n");
  // Answers HTTP requests from a document's in-memory files, since references taken against
  // `$self` become URLs. The pass may fetch several documents at once, so any state added here
  // must bear parallel calls.
  class Files final : public system::Client {
   public:
    std::shared_ptr<system::MemoryFS> fs;
    support::Result<system::Response> Do(const system::Request& r) override {
      const std::string prefix = "https://api.example.test/";
      // Cutting off the scheme and host leaves a path such as "specs/common/params.yaml", the name
      // `RepeatsDoc` adds the file under.
      auto f = fs->Open(r.URL.substr(prefix.size()));
      // The absent `missing.yaml` becomes a 404, so the references to it fail here too.
      if (!f) return system::Response{404, {}, ""};
      // Reads at most 1 << 20 = 1048576 bytes, far more than any of the test's files holds.
      auto body = system::ReadAllLimited(**f, 1 << 20);
      return system::Response{200, {}, body ? *body : std::string()};
    }
  };
  RepeatsDoc pass(text), alone(text);
  auto pc = std::make_shared<Files>();
  pc->fs = pass.fs;
  auto ac = std::make_shared<Files>();
  ac->fs = alone.fs;
  // The location is still a file path and no file system is given; the files can be reached only
  // through the client, by way of the base that `$self` sets.
  auto p = pass.doc->ResolveAllReferences({}, {.OpenAPILocation = "specs/api.yaml", .HTTPClient = pc});
  auto a = ResolveOneByOne(alone.doc.get(), {.OpenAPILocation = "specs/api.yaml", .HTTPClient = ac});
  ASSERT_TRUE(a.Err);
  // The cycle message must name the parameters under the `$self` address rather than under the
  // file path given as the location.
  EXPECT_NE(a.Err.Message().find("https://api.example.test/specs/api.yaml#/components/parameters/"), std::string::npos)
      << a.Err.Message();
  EXPECT_EQ(p.Err.Message(), a.Err.Message());
  EXPECT_EQ(Texts(p.Findings), Texts(a.Findings));
  EXPECT_EQ(Outcomes(pass.doc.get()), Outcomes(alone.doc.get()));
}

TEST(JoinReferenceChain, Table) {
  struct Case {
    std::vector<std::string> chain;
    std::string want;
  };
  // The third case is the shape of a cycle, with the first element repeated at the end. The last
  // shows that an empty element still gets its separator.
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
