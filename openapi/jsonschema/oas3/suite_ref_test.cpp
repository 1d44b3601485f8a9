// The reference cases of the JSON Schema Test Suite (2020-12): every `$ref` of every case's
// schema resolves, with the suite's remote documents served by a fake server on 127.0.0.1 or
// from memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/jsonschema/oas3/resolution.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/marshaller/load.h"
#include "openapi/system/system.h"
#include "support/http/http.h"
#include "support/testing/testdata.h"

namespace openapi::jsonschema::oas3 {
namespace {

namespace rf = support::reflect;
namespace fs = std::filesystem;

// Runs the suite's schemas through reference resolution and checks that no reference fails and
// that selected cases land on a schema of the expected type. The suite's files are first read into
// one map from URL to text, which both clients draw on: one looks URLs up directly, the other
// rewrites them to a local server whose handler maps them back. For each case the schema is
// loaded, its references are queued, and the targets they reach are searched for more. The map has
// to outlive the client and the server, since both refer to it without owning it.
constexpr std::string_view kRemote = "http://localhost:1234/";
constexpr std::string_view kMeta = "https://json-schema.org/draft/2020-12/";

// A file that cannot be opened yields an empty string, not an error; for a case file the JSON
// parse in the test then throws.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The documents the cases refer to, by URL: the suite's remotes and the 2020-12 meta-schemas.
std::map<std::string, std::string> RemoteDocuments(const fs::path& remotes, const fs::path& meta) {
  std::map<std::string, std::string> out;
  for (const auto& [root, prefix] : {std::pair{remotes, kRemote}, std::pair{meta, kMeta}}) {
    // The test goes on without the meta-schemas, so this root may be empty, and iterating an empty
    // path would throw.
    if (root.empty()) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::string rel = fs::relative(e.path(), root).generic_string();
      std::string body = ReadText(e.path());
      out[std::string(prefix) + rel] = body;
      // References often leave out the extension, so "a/b.json" is stored under "a/b" as well. The
      // size check keeps a file named just ".json" from also being stored under a bare directory
      // URL.
      if (rel.size() > 5 && rel.ends_with(".json")) out[std::string(prefix) + rel.substr(0, rel.size() - 5)] = body;
    }
  }
  return out;
}

// Serves the documents from memory.
class MemoryClient final : public system::Client {
 public:
  // The map is borrowed, so it must outlive the client.
  explicit MemoryClient(const std::map<std::string, std::string>* docs) : docs_(docs) {}
  support::Result<system::Response> Do(const system::Request& r) override {
    auto it = docs_->find(r.URL);
    // An unknown URL is an ordinary 404 response, not a transport error, matching what the fake
    // server answers.
    if (it == docs_->end()) return system::Response{404, {}, ""};
    return system::Response{200, {}, it->second};
  }

 private:
  const std::map<std::string, std::string>* docs_;
};

// Sends the documents' URLs to the fake server instead, over real HTTP.
class ServerClient final : public system::Client {
 public:
  explicit ServerClient(std::string base) : base_(std::move(base)) {}
  support::Result<system::Response> Do(const system::Request& r) override {
    system::Request req = r;
    for (std::string_view prefix : {kRemote, kMeta})
      if (req.URL.rfind(prefix, 0) == 0)
        req.URL = base_ + (prefix == kRemote ? "/remote/" : "/meta/") + req.URL.substr(prefix.size());
    // The stand-in server listens on a loopback address, which fetches must be let reach.
    if (req.Addresses) req.Addresses->AllowedHosts.push_back("127.0.0.1");
    return http_.Do(req);
  }

 private:
  std::string base_;
  system::HTTPClient http_;
};

struct CaseResult {
  // Counts the references tried, including those that failed.
  int references = 0;
  std::string firstTargetType;  // the type of the first reference's target, "" when it has none
  std::vector<std::string> failures;
};

// The returned pointers point into the tree under `root` and own nothing, so that tree must stay
// alive while they are used.
std::vector<JSONSchema<Referenceable>*> ReferencesIn(JSONSchema<Referenceable>* root) {
  std::vector<JSONSchema<Referenceable>*> refs;
  SchemaMatcher matcher;
  matcher.Schema = [&](JSONSchema<Referenceable>* s) -> support::Error {
    if (s && s->IsReference()) refs.push_back(s);
    return {};
  };
  Walk(support::Context(), root, [&](const SchemaWalkItem& item) {
    (void)item.Match(matcher);
    return true;
  });
  return refs;
}

// Resolves every reference of the schema and, in turn, of every target reached (the remote
// documents' own references included).
CaseResult ResolveEveryReference(const std::string& schema_json, const std::shared_ptr<system::Client>& client) {
  CaseResult out;
  auto root = std::make_shared<JSONSchema<Referenceable>>();
  auto read = marshaller::UnmarshalBytes(support::Context(), schema_json, rf::AnyRef::Of(*root));
  if (!read) {
    out.failures.push_back("load: " + read.error().Message());
    return out;
  }
  references::ResolveOptions opts{.RootDocument = rf::AnyValue(root.get()), .HTTPClient = client};
  // The suite's remote documents live at http://localhost:1234 (served by the test or from
  // memory): a host the resolution must be allowed to reach.
  opts.Access.AllowedHosts = {"localhost", "127.0.0.1"};
  std::vector<JSONSchema<Referenceable>*> work = ReferencesIn(root.get());
  // `seen` holds references already queued and `walked` holds schemas already searched for
  // references. The root starts out in `walked` because its references have just been queued.
  // Together they make reference cycles end.
  std::set<JSONSchema<Referenceable>*> seen(work.begin(), work.end()), walked{root.get()};
  // The loop goes by index because `work` grows inside it, and a `push_back` may move the elements
  // and invalidate iterators.
  for (std::size_t i = 0; i < work.size(); ++i) {
    JSONSchema<Referenceable>* s = work[i];
    ++out.references;
    auto r = s->Resolve({}, opts);
    JSONSchema<Concrete> target = s->GetResolvedSchema();
    if (r.Err) {
      out.failures.push_back(s->GetRef() + ": " + r.Err.Message());
      continue;
    }
    if (!target) {
      out.failures.push_back(s->GetRef() + ": no target");
      continue;
    }
    // Only the first reference queued sets the type. If it fails or its target has no schema
    // object, the field stays empty, so a case listed in `ExpectedTargets` also fails its type
    // comparison.
    if (i == 0 && target->GetSchema()) {
      auto types = target->GetSchema()->GetType();
      out.firstTargetType = types.empty() ? "" : std::string(types.front());
    }
    // When two references share a target, only the first one searches it; the second still counts
    // as resolved.
    if (!walked.insert(target.Get()).second) continue;
    for (JSONSchema<Referenceable>* next : ReferencesIn(target.Get()))
      if (seen.insert(next).second) work.push_back(next);
  }
  return out;
}

// Cases whose first reference's target the suite fixes by its remote documents.
const std::map<std::string, std::string>& ExpectedTargets() {
  // Keys are the case file's name, ": " and the case's description, exactly as the test builds
  // `name`.
  static const std::map<std::string, std::string> want = {
      {"refRemote.json: remote ref", "integer"},
      {"refRemote.json: fragment within remote ref", "integer"},
      {"refRemote.json: anchor within remote ref", "integer"},
      {"refRemote.json: ref within remote ref", "integer"},
      {"refRemote.json: base URI change", "integer"},
      {"refRemote.json: retrieved nested refs resolve relative to their URI not $id", "object"},
      {"refRemote.json: remote HTTP ref with different $id", "string"},
      {"refRemote.json: $ref to $ref finds detached $anchor", "integer"},
      {"refRemote.json: Location-independent identifier in remote ref", "integer"},
      {"anchor.json: Location-independent identifier", "integer"},
      {"anchor.json: Location-independent identifier with absolute URI", "integer"},
      {"ref.json: nested refs", "integer"},
      {"ref.json: relative pointer ref to object", "integer"},
      {"ref.json: refs with quote", "number"},
      {"ref.json: ref to if", "integer"},
      {"ref.json: $id with file URI still resolves pointers - *nix", "number"},
  };
  return want;
}

// The parameter picks the client: true for the fake server, false for memory.
class SuiteRefs : public ::testing::TestWithParam<bool> {};

TEST_P(SuiteRefs, EveryReferenceResolves) {
  const fs::path tests = support::testing::SharedSuite("json-schema-test-suite/tests/draft2020-12");
  const fs::path remotes = support::testing::SharedSuite("json-schema-test-suite/remotes");
  const fs::path meta = support::testing::SharedSuite("json-schema-meta-schemas/draft2020-12");
  if (tests.empty() || remotes.empty()) GTEST_SKIP() << "JSON Schema Test Suite not found under ../shared/testdata";
  // Declared before the server and the client so that it is destroyed after them.
  const auto docs = RemoteDocuments(remotes, meta);

  // Declared outside the branch so that the server keeps running until all cases are done.
  std::unique_ptr<support::http::Server> server;
  std::shared_ptr<system::Client> client;
  if (GetParam()) {
    auto s = support::http::Server::Start([&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      std::string url;
      // Undoes the rewriting in `ServerClient`: 8 and 6 are the lengths of "/remote/" and
      // "/meta/". Any other path leaves `url` empty, which matches no document and gives a 404.
      if (req.Path.rfind("/remote/", 0) == 0) url = std::string(kRemote) + req.Path.substr(8);
      else if (req.Path.rfind("/meta/", 0) == 0) url = std::string(kMeta) + req.Path.substr(6);
      auto it = docs.find(url);
      if (it == docs.end()) {
        res.Status = 404;
        return;
      }
      res.Header.Set("Content-Type", "application/json");
      res.Body = it->second;
    });
    // A failed assertion returns from the test here, before `s` is dereferenced.
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    server = std::move(*s);
    client = std::make_shared<ServerClient>(server->URL());
  } else {
    client = std::make_shared<MemoryClient>(&docs);
  }

  int references = 0, checked = 0;
  for (const char* file : {"ref.json", "refRemote.json", "anchor.json", "defs.json", "optional/id.json"}) {
    auto cases = nlohmann::json::parse(ReadText(tests / file));
    for (const auto& c : cases) {
      const std::string name = std::string(file) + ": " + c["description"].get<std::string>();
      CaseResult r = ResolveEveryReference(c["schema"].dump(), client);
      references += r.references;
      // These failures are not fatal, so one run reports every failing reference in every case.
      for (const std::string& f : r.failures) ADD_FAILURE() << name << ": " << f;
      if (auto want = ExpectedTargets().find(name); want != ExpectedTargets().end()) {
        EXPECT_EQ(r.firstTargetType, want->second) << name;
        ++checked;
      }
    }
  }
  // Catches an expected case that was never met, for instance because its description changed in
  // the suite.
  EXPECT_EQ(checked, static_cast<int>(ExpectedTargets().size()));
  // A floor that stops the test from passing when hardly any references were found.
  EXPECT_GT(references, 60);
}

INSTANTIATE_TEST_SUITE_P(Served, SuiteRefs, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("FakeServer") : std::string("InMemory"); });

}  // namespace
}  // namespace openapi::jsonschema::oas3
