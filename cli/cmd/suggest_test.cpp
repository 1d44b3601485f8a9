// The `suggest` commands run as a user runs them: the built executable, a home of its own and
// the platform service as a fake on the local platform address.
#include "cli/cmd/suggest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/auth/fakes_for_test.h"
#include "openapi/json/json.h"
#include "support/fs/fs.h"
#include "support/jsonschema/jsonschema.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace suggest_cmd_test {
namespace {

namespace fs = support::fs;
namespace y = support::yaml;
namespace stdfs = std::filesystem;
namespace pfake = core::auth::testfakes;
using json = nlohmann::json;
using ::testing::HasSubstr;

// The local address of the platform service, the one non-hosted address a session may use.
constexpr int kLocalPort = 35291;
// The keys of a path item that hold operations; OnlyErrorResponsesAdded passes over the rest, such
// as parameters, and leaves them to its final comparison.
constexpr const char* kMethods[] = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};
constexpr const char* kCodes[] = {"400", "401", "403", "404", "422", "429"};

std::string ReadFile(const std::string& path) { return fs::OS().ReadFile(path).value_or(""); }

// YAML or JSON text as JSON; `ok` false when it does not parse.
json Parse(const std::string& text, bool* ok = nullptr) {
  auto node = y::Parse(text);
  if (ok) *ok = node.has_value();
  if (!node) return {};
  std::ostringstream out;
  if (::openapi::json::YAMLToJSON(*node, 0, out)) {
    if (ok) *ok = false;
    return {};
  }
  return json::parse(out.str(), nullptr, false);
}

// Follows a local JSON Pointer from the root, one token per turn. `#/paths/~1pets~1{id}/get` gives
// the tokens paths, /pets/{id} and get; `start` begins at 2 to step over `#/`.
bool Resolves(const json& doc, const std::string& ref) {
  if (!ref.starts_with("#/")) return true;  // other documents: not this test's business
  const json* at = &doc;
  std::size_t start = 2;
  for (;;) {
    const std::size_t slash = ref.find('/', start);
    std::string token = ref.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Decodes ~1 to a slash and ~0 to a tilde in a single pass. Moving on past each replacement
    // matters: ~01 becomes ~1 and must not then be read as a slash.
    for (std::size_t i = 0; (i = token.find('~', i)) != std::string::npos; ++i) {
      token.replace(i, 2, token.compare(i, 2, "~1") == 0 ? "/" : "~");
    }
    // An array is entered only with a token of digits below its size. The empty token is ruled out
    // first because all_of accepts it and stoul would throw.
    if (at->is_object() && at->contains(token)) {
      at = &(*at)[token];
    } else if (at->is_array() && !token.empty() && std::all_of(token.begin(), token.end(), ::isdigit) &&
               std::stoul(token) < at->size()) {
      at = &(*at)[std::stoul(token)];
    } else {
      return false;
    }
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Gathers `$ref` strings in depth. Once the walk passes below an example, default, enum or
// extension key, `data` stays set for the whole subtree, since a `$ref` there is taken as a plain
// value and not as a reference.
void Refs(const json& j, std::vector<std::string>& out, bool data = false) {
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (k == "$ref" && v.is_string() && !data) out.push_back(v.get<std::string>());
      Refs(v, out, data || k == "example" || k == "examples" || k == "default" || k == "enum" || k.starts_with("x-"));
    }
  } else if (j.is_array()) {
    for (const auto& v : j) Refs(v, out, data);
  }
}

// The `$ref`s of `out` that did not resolve in `in` must resolve in `out`.
::testing::AssertionResult NewRefsResolve(const json& in, const json& out) {
  std::vector<std::string> before, after;
  Refs(in, before);
  Refs(out, after);
  const std::set<std::string> old(before.begin(), before.end());
  for (const std::string& r : after) {
    // A dangling reference is excused only when the input had the same one and it dangled there as
    // well; one that used to resolve and no longer does is a failure.
    if (!Resolves(out, r) && !(old.contains(r) && !Resolves(in, r))) {
      return ::testing::AssertionFailure() << "dangling $ref " << r;
    }
  }
  return ::testing::AssertionSuccess();
}

// Holds the OpenAPI 3.0 and 3.1 schemas, compiled once from files below `meta`, and picks one by
// the document's own version. If one fails to compile, the test fails but its optional stays
// empty, so Validate answers with an error and does not touch a missing schema.
class Validators {
 public:
  explicit Validators(const stdfs::path& meta) {
    auto add = [&](support::jsonschema::Compiler& c, const std::string& id, const std::string& file) {
      EXPECT_FALSE(c.AddResource(id, ReadFile((meta / file).string())));
    };
    add(v30c_, "https://spec.openapis.org/oas/3.0/schema/2024-10-18", "oas/3.0/schema/2024-10-18.json");
    add(v31c_, "https://spec.openapis.org/oas/3.1/meta/2024-11-10", "oas/3.1/meta/2024-11-10.json");
    add(v31c_, "https://spec.openapis.org/oas/3.1/dialect/2024-11-10", "oas/3.1/dialect/2024-11-10.json");
    add(v31c_, "https://spec.openapis.org/oas/3.1/schema/2025-11-23", "oas/3.1/schema/2025-11-23.json");
    auto a = v30c_.Compile("https://spec.openapis.org/oas/3.0/schema/2024-10-18");
    auto b = v31c_.Compile("https://spec.openapis.org/oas/3.1/schema/2025-11-23");
    EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().Message());
    EXPECT_TRUE(b.has_value()) << (b ? "" : b.error().Message());
    if (a) v30_.emplace(std::move(*a));
    if (b) v31_.emplace(std::move(*b));
  }
  // An empty error means valid. 3.0.3 goes to the 3.0 schema and 3.1.0 to the 3.1 one; a document
  // with no string version, or another version, gets an error, so callers see it as not valid.
  support::Error Validate(const json& doc) const {
    const std::string version = doc.contains("openapi") && doc["openapi"].is_string() ? doc["openapi"].get<std::string>() : "";
    if (version.starts_with("3.0") && v30_) return v30_->Validate(doc);
    if (version.starts_with("3.1") && v31_) return v31_->Validate(doc);
    return support::New("no validator for version " + version);
  }

 private:
  support::jsonschema::Compiler v30c_, v31c_;
  std::optional<support::jsonschema::Schema> v30_, v31_;
};

// Checks `out` (the document with the error-type overlay applied) against `in`: every operation
// under `paths` answers the six codes (or their "4XX"), existing responses and components are
// untouched, and with the responses and the new components taken out both are equal.
::testing::AssertionResult OnlyErrorResponsesAdded(const json& in, json out) {
  // An empty map in place of a missing one. Being a const json like the values it stands in for,
  // it lets `had` refer to either without a copy.
  const json none = json::object();
  if (in.contains("paths")) {
    for (auto& [path, item] : in["paths"].items()) {
      if (!item.is_object() || item.contains("$ref") || path.starts_with("x-")) continue;
      for (const char* m : kMethods) {
        if (!item.contains(m)) continue;
        // Refers into `out`, the function's own copy, which is changed below. An operation missing
        // from it appears here as null and fails the next check.
        json& got = out["paths"][path][m];
        const json& had = item[m].contains("responses") ? item[m]["responses"] : none;
        if (!got.contains("responses")) return ::testing::AssertionFailure() << path << " " << m << " has no responses";
        const json& responses = got["responses"];
        for (const char* code : kCodes) {
          if (!responses.contains(code) && !responses.contains("4XX") && !responses.contains("4xx")) {
            return ::testing::AssertionFailure() << path << " " << m << " lacks " << code;
          }
        }
        for (auto& [code, r] : had.items()) {
          if (!responses.contains(code) || responses[code] != r) {
            return ::testing::AssertionFailure() << path << " " << m << " changed its " << code;
          }
        }
        // Puts the input's responses back once they have been checked, so that the comparison at
        // the end sees only changes made elsewhere.
        if (item[m].contains("responses")) got["responses"] = had;
        else got.erase("responses");
      }
    }
  }
  // The same for components: entries of the input must be unchanged, then the section is reset and
  // the added ones vanish with it.
  for (const char* kind : {"schemas", "responses"}) {
    const json& had = in.contains("components") && in["components"].contains(kind) ? in["components"][kind] : none;
    if (!out.contains("components") || !out["components"].contains(kind)) continue;
    for (auto& [name, v] : had.items()) {
      if (!out["components"][kind].contains(name) || out["components"][kind][name] != v) {
        return ::testing::AssertionFailure() << kind << "/" << name << " was overwritten";
      }
    }
    if (in.contains("components") && in["components"].contains(kind)) out["components"][kind] = had;
    else out["components"].erase(kind);
  }
  // An input without components gains schemas and responses; both are erased above, and the empty
  // object left over must go too or the documents would differ.
  if (!in.contains("components") && out.contains("components") && out["components"].empty()) out.erase("components");
  if (out != in) return ::testing::AssertionFailure() << "something else changed";
  return ::testing::AssertionSuccess();
}

// Runs the jobs on a few threads at once (each one a child process); a job learns its worker.
constexpr int kWorkers = 6;
// `next++` hands each index to exactly one worker, so jobs need no lock as long as they write only
// to their own data. The workers borrow `next` and `jobs` by reference, which holds because all
// are joined before the return; `i` is copied because the loop changes it.
void Parallel(std::vector<std::function<void(int)>>& jobs) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&, i] {
      for (std::size_t j = next++; j < jobs.size(); j = next++) jobs[j](i);
    });
  }
  for (auto& w : workers) w.join();
}

// Neither operation answers an error code, so error-types has something to add to both. Their
// order is the one in which the platform request is expected to list them.
constexpr const char* kPetstore = R"(openapi: 3.0.3
info: {title: Pets, version: "1"}
paths:
  /pets:
    get:
      operationId: list_pets
      responses:
        "200": {description: ok}
  /pets/{id}:
    delete:
      operationId: deletePet
      tags: [pets]
      responses:
        "200": {description: ok}
)";

// The delimiter Y is needed: the text contains `)"`, as in `list_pets()"`, which would end a plain
// raw string early. The before and after values are what the table prints.
constexpr const char* kRenames = R"Y(overlay: 1.0.0
info: {title: Suggested names, version: 0.0.1}
actions:
  - target: $["paths"]["/pets"]["get"]
    update: {x-vantorel-name-override: list}
    x-vantorel-metadata: {type: method-name, before: "sdk.list_pets()", after: "sdk.pets.list()"}
  - target: $["paths"]["/pets/{id}"]["delete"]
    update: {x-vantorel-name-override: delete}
    x-vantorel-metadata: {type: method-name, before: "sdk.pets.deletePet()", after: "sdk.pets.delete()"}
)Y";

// Gives each test a fake platform and a temporary directory that holds the homes, the inputs and
// the outputs. Calls made directly use home 0; parallel workers use homes 1 to kWorkers.
class SuggestCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
    if (!platform_.Started()) GTEST_SKIP() << "port " << kLocalPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "suggest-cmd-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    // Inclusive, as home 0 comes on top of the workers' own: with six workers, home and home1 to
    // home6.
    for (int i = 0; i <= kWorkers; ++i) ASSERT_FALSE(fs::OS().MkdirAll(Home(i) + "/.vantorel"));
  }
  // A home per worker: processes running at once each save the session to their own.
  std::string Home(int worker) const { return dir_ + "/home" + (worker == 0 ? "" : std::to_string(worker)); }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  support::process::Output Vantorel(std::vector<std::string> args, int worker = 0) {
    return support::testing::RunBinary(
        std::move(args),
        {"HOME=" + Home(worker), "VANTOREL_API_KEY=key", "VANTOREL_SERVER_URL=http://localhost:35291",
         "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1", "http_proxy=", "https_proxy=",
         "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="},
        dir_);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    EXPECT_FALSE(fs::OS().WriteFile(path, text));
    return path;
  }
  pfake::FakePlatform platform_{kLocalPort};
  std::string dir_;
};

// Works in three passes: collect the documents that parse, run the commands for them in parallel,
// then check the recorded outputs on the test's own thread. For each overlay, two runs must agree,
// it must validate and apply, and the applied document may differ only by error responses and
// their components.
TEST_F(SuggestCommands, ErrorTypesOverTheExampleDocuments) {
  const auto examples = support::testing::SharedSuite("oas-examples");
  const auto meta = support::testing::SharedSuite("oas-meta-schemas");
  if (examples.empty() || meta.empty()) GTEST_SKIP() << "oas-examples or oas-meta-schemas not found beside the tree";
  const Validators validators(meta);

  struct Doc {
    std::string name, path;
    json input;
    support::process::Output first, second, validate, apply;
  };
  std::vector<Doc> docs;
  for (const char* version : {"3.0", "3.1"}) {
    for (const auto& e : stdfs::recursive_directory_iterator(examples / version)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".yaml" && ext != ".json")) continue;
      Doc d;
      d.name = stdfs::relative(e.path(), examples).string();
      std::string flat = d.name;
      // Flattens the path, so 3.0/a/b.yaml becomes 3.0_a_b.yaml and files with the same name in
      // different folders do not overwrite each other.
      std::replace(flat.begin(), flat.end(), '/', '_');
      const std::string text = ReadFile(e.path().string());
      bool ok = false;
      d.input = Parse(text, &ok);
      if (!ok) continue;
      d.path = Write(flat, text);
      docs.push_back(std::move(d));
    }
  }
  ASSERT_GT(docs.size(), 80u);

  std::vector<std::function<void(int)>> jobs;
  // Each job holds a reference into `docs`, so the vector must not grow from here on; a job writes
  // only to its own Doc.
  for (Doc& d : docs) {
    jobs.push_back([&d, this](int w) {
      d.first = Vantorel({"suggest", "error-types", "-s", d.path, "-o", d.path + ".1.yaml"}, w + 1);
      d.second = Vantorel({"suggest", "error-types", "--schema", d.path, "--out", d.path + ".2.yaml"}, w + 1);
      // Without an overlay there is nothing to validate or apply; the checks below stop or move on
      // for such a document before reading those two results.
      if (d.first.ExitCode != 0 || !fs::OS().Exists(d.path + ".1.yaml")) return;
      d.validate = Vantorel({"overlay", "validate", "--overlay", d.path + ".1.yaml"}, w + 1);
      d.apply = Vantorel({"overlay", "apply", "--schema", d.path, "--overlay", d.path + ".1.yaml", "--out",
                          d.path + ".applied.yaml"},
                         w + 1);
    });
  }
  Parallel(jobs);

  int checked = 0;
  for (const Doc& d : docs) {
    SCOPED_TRACE(d.name);
    ASSERT_EQ(d.first.ExitCode, 0) << d.first.Stderr;
    ASSERT_EQ(d.second.ExitCode, 0) << d.second.Stderr;
    if (d.first.Stderr.find("no overlay written") != std::string::npos) {
      // Nothing to suggest: no file, and the document already answers every code.
      EXPECT_FALSE(fs::OS().Exists(d.path + ".1.yaml"));
      // With the input on both sides the comparisons hold trivially, which leaves the check that
      // every operation already answers the six codes.
      EXPECT_TRUE(OnlyErrorResponsesAdded(d.input, d.input));
      continue;
    }
    EXPECT_EQ(ReadFile(d.path + ".1.yaml"), ReadFile(d.path + ".2.yaml")) << "two runs, the same overlay";
    EXPECT_THAT(d.first.Stderr, HasSubstr("Original"));
    EXPECT_EQ(d.first.Stderr.find('\x1b'), std::string::npos) << "no escape codes off a terminal";
    EXPECT_EQ(d.first.Stdout, "");
    ASSERT_EQ(d.validate.ExitCode, 0) << d.validate.Stderr;
    ASSERT_EQ(d.apply.ExitCode, 0) << d.apply.Stderr;
    bool ok = false;
    const json out = Parse(ReadFile(d.path + ".applied.yaml"), &ok);
    ASSERT_TRUE(ok);
    // An example may not satisfy the schema to begin with; only those that do must still do so
    // with the overlay applied.
    if (!validators.Validate(d.input)) {
      support::Error invalid = validators.Validate(out);
      EXPECT_FALSE(invalid) << invalid.Message();
    }
    EXPECT_TRUE(NewRefsResolve(d.input, out));
    EXPECT_TRUE(OnlyErrorResponsesAdded(d.input, out));
    ++checked;
  }
  // Counts only documents that got an overlay, so a command that suggested nothing everywhere
  // would fail here.
  EXPECT_GT(checked, 80);
}

TEST_F(SuggestCommands, OutputFormatsAndTheOverlayFlag) {
  const std::string doc = Write("pets.yaml", kPetstore);
  // The .json name is refused for an overlay and must keep its content; the same name is then
  // accepted with --overlay=false and replaced.
  const std::string keep = Write("keep.json", "{\"untouched\": true}\n");
  auto refused = Vantorel({"suggest", "error-types", "-s", doc, "-o", keep});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_THAT(refused.Stderr, HasSubstr("output path must be a YAML or YML file when generating an overlay. Set "
                                        "--overlay=false to write an updated spec"));
  EXPECT_EQ(ReadFile(keep), "{\"untouched\": true}\n");

  auto asJSON = Vantorel({"suggest", "error-types", "-s", doc, "-o", keep, "--overlay=false"});
  ASSERT_EQ(asJSON.ExitCode, 0) << asJSON.Stderr;
  EXPECT_THAT(asJSON.Stderr, HasSubstr("Applying overlay..."));
  const json changed = json::parse(ReadFile(keep), nullptr, false);
  ASSERT_TRUE(changed.is_object()) << ReadFile(keep);
  EXPECT_EQ(changed["paths"]["/pets"]["get"]["responses"]["429"]["$ref"], "#/components/responses/RateLimited");
  EXPECT_EQ(changed["components"]["schemas"]["BadRequest"]["additionalProperties"], true);

  // In place: the document is read before it is replaced.
  auto inPlace = Vantorel({"suggest", "error-types", "-s", doc, "-o", doc, "--overlay=false"});
  ASSERT_EQ(inPlace.ExitCode, 0) << inPlace.Stderr;
  EXPECT_THAT(ReadFile(doc), HasSubstr("'404':\n          $ref: \"#/components/responses/NotFound\""));
}

TEST_F(SuggestCommands, OperationIDsFromThePlatform) {
  const std::string doc = Write("pets.yaml", kPetstore);
  platform_.ScriptSuggest({{200, kRenames}});
  auto run = Vantorel({"suggest", "operation-ids", "-s", doc, "-o", "names.overlay.yaml"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  // The first column is as wide as its longest entry, the 20 characters of sdk.pets.deletePet();
  // the 15 of sdk.list_pets() are padded with five spaces, and Suggested starts after 24
  // characters, 20 plus the arrow and its spaces.
  EXPECT_THAT(run.Stderr, HasSubstr("Original                Suggested\n"
                                    "sdk.list_pets()      -> sdk.pets.list()\n"
                                    "sdk.pets.deletePet() -> sdk.pets.delete()\n"));
  EXPECT_THAT(ReadFile(dir_ + "/names.overlay.yaml"), HasSubstr("x-vantorel-name-override: list"));
  const auto requests = platform_.Requests("/v1/suggest/openapi_from_summary");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header.Get("x-api-key"), "key");
  const json body = json::parse(requests[0].Body, nullptr, false);
  EXPECT_EQ(body["suggestion_type"], "method-names");
  ASSERT_EQ(body["oas_summary"]["operations"].size(), 2u);
  EXPECT_EQ(body["oas_summary"]["operations"][0]["operation_id"], "list_pets");
  EXPECT_EQ(body["oas_summary"]["operations"][1]["path"], "/pets/{id}");
  ASSERT_TRUE(body["diagnostics"].is_array());
  EXPECT_FALSE(body["diagnostics"].empty());
  for (const auto& d : body["diagnostics"]) {
    EXPECT_TRUE(d.contains("message") && d.contains("type") && d.contains("path")) << d.dump();
  }

  // The suggestions applied, as YAML.
  platform_.ScriptSuggest({{200, kRenames}});
  auto applied = Vantorel({"suggest", "operation-ids", "-s", doc, "-o", "renamed.yml", "--overlay=false"});
  ASSERT_EQ(applied.ExitCode, 0) << applied.Stderr;
  EXPECT_THAT(ReadFile(dir_ + "/renamed.yml"), HasSubstr("      x-vantorel-name-override: delete\n"));
}

TEST_F(SuggestCommands, FailedSuggestionsLeaveTheOutputAlone) {
  const std::string doc = Write("pets.yaml", kPetstore);
  const std::string out = Write("existing.yaml", "kept: as it was\n");
  struct Case {
    std::string name;
    pfake::Answer answer;
    std::string want;
  };
  // The four failures strike at different points: the status, parsing, validation of the overlay,
  // and reading the body, where 16 MiB plus one byte, 16777217, is sent.
  const std::vector<Case> cases = {
      {"server error", {500, R"({"message":"boom","status_code":500})"}, "500"},
      {"not an overlay", {200, "just: [a, document"}, "error unmarshalling response body into overlay: "},
      {"an invalid overlay", {200, R"({"overlay": "3.0.0", "actions": []})"}, "error unmarshalling response body into overlay: "},
      {"oversized", {200, std::string((std::size_t{16} << 20) + 1, ' ')}, "error reading response body: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.ScriptSuggest({c.answer});
    auto run = Vantorel({"suggest", "operation-ids", "-s", doc, "-o", out});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Stderr, HasSubstr(c.want));
    // `Original` heads the table, so its absence shows the failure came before anything was
    // printed as a suggestion.
    EXPECT_EQ(run.Stderr.find("Original"), std::string::npos) << "no table without suggestions";
    EXPECT_EQ(ReadFile(out), "kept: as it was\n");
  }
}

}  // namespace
}  // namespace suggest_cmd_test
