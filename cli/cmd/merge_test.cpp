/*
 * Runs the built executable's `merge` in a temporary folder for each fixture test and checks the
 * exit code, the messages and the file written. Inputs are short documents written in place or the
 * shared example suite, and most outputs are parsed back to JSON values so that YAML and JSON
 * results pass the same checks. Tests that need the suite or the peer tool skip when it is absent.
 * One test calls the merge library directly with namespaces, and a second fixture adds a tree of
 * files that refer to each other, to check how references are rebased or inlined.
 */
#include "cli/cmd/merge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/pkg/merge/internal.h"
#include "cli/pkg/merge/merge.h"
#include "openapi/json/json.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/utils.h"
#include "support/fs/fs.h"
#include "support/jsonschema/jsonschema.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace fs = support::fs;
namespace y = support::yaml;
namespace mg = cli::merge;
using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

// Goes through JSON text so that comparisons run on nlohmann values. The parse is told not to
// throw: text that is not JSON gives a discarded value, which is neither object nor array.
json ToJSON(const y::NodePtr& node) {
  std::ostringstream out;
  EXPECT_FALSE(::openapi::json::YAMLToJSON(node, 0, out));
  return json::parse(out.str(), nullptr, false);
}

// The YAML parser reads JSON files too, so one reader serves both output formats. A failed read or
// parse records a test failure and returns null, so the caller goes on with an empty value.
json ReadJSONOrYAML(const std::string& path) {
  auto text = fs::OS().ReadFile(path);
  EXPECT_TRUE(text.has_value()) << path;
  if (!text) return {};
  auto node = y::Parse(*text);
  EXPECT_TRUE(node.has_value()) << path;
  return node ? ToJSON(*node) : json();
}

// Removes what a merge may change in an operation: texts, and the names it renames or pushes
// down (ids, tags, servers, security).
void Normalise(json& j, bool top = true) {
  if (j.is_object()) {
    j.erase("description");
    j.erase("summary");
    // Only the operation's own level loses these four. Deeper down the same word can be data, such
    // as a schema property called `tags`, and a difference there must still count; the two texts
    // above go at every depth.
    if (top)
      for (const char* k : {"operationId", "tags", "servers", "security"}) j.erase(k);
    for (auto& [k, v] : j.items()) Normalise(v, false);
  } else if (j.is_array()) {
    for (auto& v : j) Normalise(v, false);
  }
}

// The operation keys of an OpenAPI 3.0 path item. Its other keys, such as `parameters`, are not
// operations and are passed over by the loops below.
constexpr const char* kMethods[] = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};

// Each test gets one folder that is the working directory of the command, holds its home, and
// takes inputs and outputs. Tests can therefore pass bare file names to Run and use the same names
// with Read and Write.
class MergeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "merge-cmd-*");
    // A fatal failure in SetUp keeps gtest from running the test body, so no test starts without
    // its folder.
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home"));
  }
  void TearDown() override { (void)fs::OS().RemoveAll(dir_); }

  support::process::Output Run(std::vector<std::string> args) {
    // The subcommand goes in front, so callers list only its flags.
    args.insert(args.begin(), "merge");
    // Home points into the test folder and the other settings are emptied, so that those of the
    // user or of a CI job do not change the result. NO_COLOR keeps colour codes out of the
    // messages that tests match.
    return support::testing::RunBinary(std::move(args),
                                       {"HOME=" + dir_ + "/home", "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=",
                                        "NO_COLOR=1", "VANTOREL_API_KEY="},
                                       dir_);
  }
  void Write(const std::string& name, const std::string& text) { ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/" + name, text)); }
  // A missing file reads as empty text, so a check that some text is present fails cleanly. A
  // check that text is absent would pass on it, and needs a check for present text or for the exit
  // code beside it.
  std::string Read(const std::string& name) {
    auto text = fs::OS().ReadFile(dir_ + "/" + name);
    return text ? *text : std::string();
  }

  // The example documents of one format, copied here; the first gets a comment.
  std::vector<std::string> Examples(const std::string& format) {
    const auto root = support::testing::SharedSuite("oas-examples");
    std::vector<std::string> names;
    // An empty list tells the caller that the suite is not available; callers skip on it.
    if (root.empty()) return names;
    for (const auto& e : std::filesystem::directory_iterator(root / "3.0" / format))
      if (e.is_regular_file()) names.push_back(e.path().filename());
    // Directory iteration has no fixed order. The order of the `-s` flags decides which input wins
    // a clash, so the names are sorted to give the same merge on every machine.
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string text = *fs::OS().ReadFile((root / "3.0" / format / names[i]).string());
      // JSON has no comments, so only the YAML run gets one; the test of the whole suite looks for
      // it in the output.
      if (i == 0 && format == "yaml") text = "# merged from the examples\n" + text;
      Write(names[i], text);
    }
    return names;
  }

  std::string dir_;
};

TEST_F(MergeCommand, MergesTwoDocumentsAsYAMLOrJSONByTheOutputName) {
  // The two inputs differ in format, so the output format can only follow the name given with
  // `-o`.
  Write("a.yaml", "openapi: 3.0.3\ninfo: {title: a, version: '1'}\npaths:\n  /a:\n    get: {responses: {'200': {description: ok}}}\n");
  Write("b.json", R"({"openapi": "3.0.3", "info": {"title": "b", "version": "2"}, "paths": {"/b": {"get": {"responses": {"200": {"description": "ok"}}}}}})");
  auto out = Run({"-s", "a.yaml", "-s", "b.json", "-o", "out.yaml"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stderr + out.Stdout, HasSubstr("Successfully merged 2 schemas into out.yaml"));
  // The bare key with its indent shows YAML: in JSON the name would be followed by a closing
  // quote, not by the colon.
  EXPECT_THAT(Read("out.yaml"), HasSubstr("  /b:"));
  out = Run({"-s", "a.yaml", "-s", "b.json", "-o", "out.json"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  json merged = json::parse(Read("out.json"));
  // Both inputs have an `info`; the later one's wins, so the title is `b` and not `a`.
  EXPECT_EQ(merged["info"]["title"], "b");
  EXPECT_TRUE(merged["paths"].contains("/a") && merged["paths"].contains("/b"));
}

TEST_F(MergeCommand, FlagsAreOnePathEachAndRequired) {
  Write("a.yaml", "openapi: 3.0.3\ninfo: {title: a, version: '1'}\npaths: {}\n");
  // Split at the comma, this would be a file that exists, given twice, and the merge could
  // succeed. As one path it names no file, and the message must quote it whole.
  auto comma = Run({"-s", "a.yaml,a.yaml", "-o", "out.yaml"});
  EXPECT_EQ(comma.ExitCode, 1);
  EXPECT_THAT(comma.Stderr, HasSubstr("a.yaml,a.yaml"));
  auto missing = Run({"-s", "a.yaml"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_THAT(missing.Stderr, HasSubstr("--out"));
  // Neither failed run may leave an output file behind.
  EXPECT_FALSE(fs::OS().Stat(dir_ + "/out.yaml"));
  // At this point `s.yaml` has not been written, so the run fails on a missing input. The next run
  // finds the file and fails on its version instead, which is why only that one checks the
  // message.
  auto swagger = Run({"-s", "a.yaml", "-s", "s.yaml", "-o", "out.yaml"});
  EXPECT_EQ(swagger.ExitCode, 1);
  Write("s.yaml", "swagger: '2.0'\ninfo: {title: s, version: '1'}\npaths: {}\n");
  swagger = Run({"-s", "a.yaml", "-s", "s.yaml", "-o", "out.yaml"});
  EXPECT_EQ(swagger.ExitCode, 1);
  EXPECT_THAT(swagger.Stderr, HasSubstr("only OpenAPI 3.x is supported"));
  EXPECT_FALSE(fs::OS().Stat(dir_ + "/out.yaml"));
}

TEST_F(MergeCommand, ResolveInlinesTheFirstDocumentOnly) {
  Write("a.yaml", "openapi: 3.0.3\ninfo: {title: a, version: '1'}\npaths:\n  /a:\n    get:\n      responses:\n"
                  "        '200': {description: ok, content: {application/json: {schema: {$ref: 'pet.yaml'}}}}\n");
  Write("pet.yaml", "type: object\nproperties:\n  id: {type: integer}\n");
  Write("b.yaml", "openapi: 3.0.3\ninfo: {title: b, version: '1'}\npaths:\n  /b: {}\n");
  auto out = Run({"-s", "a.yaml", "-s", "b.yaml", "-o", "out.yaml", "--resolve"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  // The message counts the paths given, 2, although only `a.yaml` reaches the output.
  EXPECT_THAT(out.Stderr + out.Stdout, HasSubstr("Successfully merged 2 schemas into out.yaml"));
  const std::string text = Read("out.yaml");
  EXPECT_THAT(text, HasSubstr("type: integer"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("$ref")));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("/b")));
}

TEST_F(MergeCommand, MergesTheExampleDocuments) {
  for (const std::string format : {"yaml", "json"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> names = Examples(format);
    if (names.empty()) GTEST_SKIP() << "oas-examples not found";
    // Gives `merged-yaml.yaml` or `merged-json.json`; the extension selects the output format.
    const std::string target = "merged-" + format + (format == "yaml" ? ".yaml" : ".json");
    std::vector<std::string> args;
    for (const auto& n : names) args.insert(args.end(), {"-s", n});
    args.insert(args.end(), {"-o", target});
    auto out = Run(args);
    ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
    // The examples clash with each other, which is reported as warnings while the exit code stays
    // 0.
    EXPECT_THAT(out.Stderr + out.Stdout, HasSubstr("Got warning(s) when merging:"));
    const std::string first = Read(target);
    // Runs again onto the same target and compares the bytes, to catch an order of keys or
    // warnings' side effects that changes from run to run.
    ASSERT_EQ(Run(args).ExitCode, 0);
    EXPECT_EQ(Read(target), first) << "two runs differ";
    if (format == "yaml") {
      EXPECT_THAT(first, HasSubstr("# merged from the examples"));
    } else {
      EXPECT_EQ(first.front(), '{');
    }

    json merged = ReadJSONOrYAML(dir_ + "/" + target);
    ASSERT_TRUE(merged.is_object());

    // Valid against the OpenAPI 3.0 schema.
    const auto meta = support::testing::SharedSuite("oas-meta-schemas");
    // Without the schema suite only this check is left out; the rest of the test still runs.
    if (!meta.empty()) {
      support::jsonschema::Compiler c;
      // The local copy is registered under the same identifier that Compile is given next, so the
      // two strings must stay equal.
      ASSERT_FALSE(c.AddResource("https://spec.openapis.org/oas/3.0/schema/2024-10-18",
                                 *fs::OS().ReadFile((meta / "oas/3.0/schema/2024-10-18.json").string())));
      auto schema = c.Compile("https://spec.openapis.org/oas/3.0/schema/2024-10-18");
      ASSERT_TRUE(schema.has_value()) << schema.error().Message();
      support::Error invalid = schema->Validate(merged);
      EXPECT_FALSE(invalid) << invalid.Message();
    }

    // Every operation of every input, at its path or a disambiguated one.
    const json& paths = merged["paths"];
    std::size_t operations = 0;
    for (const auto& n : names) {
      json input = ReadJSONOrYAML(dir_ + "/" + n);
      if (!input.contains("paths")) continue;
      for (auto& [path, item] : input["paths"].items()) {
        // A path item that is a reference holds no operations in this file, so there is nothing to
        // look up.
        if (!item.is_object() || item.contains("$ref")) continue;
        for (const char* m : kMethods) {
          if (!item.contains(m)) continue;
          ++operations;
          json want = item[m];
          Normalise(want);
          bool found = false;
          for (auto& [key, other] : paths.items()) {
            // A clash moves a path aside by adding `#` and a suffix. An operation of `/pets` may
            // thus stand at `/pets`, `/pets#1` or `/pets#2`, while `/pets/{id}` does not match
            // because `#` must follow the path directly.
            if ((key != path && !key.starts_with(path + "#")) || !other.contains(m)) continue;
            json got = other[m];
            Normalise(got);
            // Several variants of a path can hold the same method with different bodies; one equal
            // copy is enough.
            found = found || got == want;
          }
          EXPECT_TRUE(found) << n << " " << m << " " << path;
        }
      }
    }
    // Keeps the loops from passing without having compared anything, for example when the inputs
    // hold no readable paths.
    EXPECT_GT(operations, 100u);

    std::set<std::string> ids, tags;
    for (auto& [key, item] : paths.items()) {
      for (const char* m : kMethods) {
        if (item.contains(m) && item[m].contains("operationId")) {
          // `insert` reports false for a name seen before. OpenAPI wants each operationId to be
          // unique in the document, so equal ids from two inputs must have been renamed; tag names
          // below follow the same rule.
          EXPECT_TRUE(ids.insert(item[m]["operationId"]).second) << item[m]["operationId"];
        }
      }
    }
    if (merged.contains("tags")) {
      for (const auto& t : merged["tags"]) {
        EXPECT_TRUE(tags.insert(t["name"]).second) << t["name"];
      }
    }
  }
}

TEST_F(MergeCommand, ReversingTheInputsKeepsEveryOperation) {
  std::vector<std::string> names = Examples("yaml");
  if (names.empty()) GTEST_SKIP() << "oas-examples not found";
  // Merges the inputs in the given order and returns the number of operations and the set of
  // paths. It takes the list by value, so reversing `names` later does not touch an earlier call.
  auto count = [&](std::vector<std::string> order, const std::string& target) {
    std::vector<std::string> args;
    for (const auto& n : order) args.insert(args.end(), {"-s", n});
    args.insert(args.end(), {"-o", target});
    EXPECT_EQ(Run(args).ExitCode, 0);
    json merged = ReadJSONOrYAML(dir_ + "/" + target);
    std::size_t ops = 0;
    std::set<std::string> plain;
    for (auto& [key, item] : merged["paths"].items()) {
      for (const char* m : kMethods) ops += item.contains(m);
      // Cuts off the suffix of a path that was moved aside, so `/pets#1` and `/pets` count as one
      // path. Which variant gets which suffix may depend on the order of the inputs.
      plain.insert(key.substr(0, key.find('#')));
    }
    return std::pair(ops, plain);
  };
  auto forward = count(names, "f.yaml");
  std::reverse(names.begin(), names.end());
  auto backward = count(names, "b.yaml");
  // The same paths either way; the info, the version and which copy of a shared component
  // wins are the later input's.
  EXPECT_EQ(forward.second, backward.second);
  // The paths alone would not show a lost variant: dropping `/pets#2` leaves the set as it was but
  // lowers this count.
  EXPECT_EQ(forward.first, backward.first);
}

// Paths, operations and component names, as the peer and we should agree on them for inputs
// that share no path and no component.
std::set<std::string> Shape(const json& doc) {
  // Flattens a document into strings such as `path /pets`, `operation get /pets` and `component
  // schemas/Pet`, so that two documents compare by set difference. Bodies are left out, so a
  // difference in content does not show here.
  std::set<std::string> shape;
  if (doc.contains("paths"))
    for (auto& [path, item] : doc["paths"].items()) {
      shape.insert("path " + path);
      for (const char* m : kMethods)
        if (item.is_object() && item.contains(m)) shape.insert("operation " + std::string(m) + " " + path);
    }
  // Keys starting with `x-` are extensions of free form, not kinds of component, and are skipped.
  if (doc.contains("components"))
    for (auto& [kind, entries] : doc["components"].items())
      if (entries.is_object() && !kind.starts_with("x-"))
        for (auto& [name, value] : entries.items()) shape.insert("component " + kind + "/" + name);
  return shape;
}

TEST_F(MergeCommand, AgreesWithThePeerOnDisjointPairs) {
  const std::string redocly = (support::testing::SourceDir() / "bench/peers/node_modules/.bin/redocly").string();
  if (!fs::OS().Stat(redocly)) GTEST_SKIP() << "the peer is not installed (npm ci --ignore-scripts in bench/peers)";
  std::vector<std::string> names = Examples("yaml");
  if (names.empty()) GTEST_SKIP() << "oas-examples not found";
  std::vector<std::set<std::string>> shapes;
  for (const auto& n : names) shapes.push_back(Shape(ReadJSONOrYAML(dir_ + "/" + n)));
  auto disjoint = [](const std::set<std::string>& a, const std::set<std::string>& b) {
    // Operations need no check of their own: Shape adds one only together with its path, so two
    // documents that share an operation already share the `path` entry.
    for (const auto& s : a)
      if (!s.starts_with("operation ") && b.contains(s)) return false;
    return true;
  };
  int pairs = 0;
  // Both loops test the count, so the sixth pair ends the whole search and bounds the time spent
  // on starting processes.
  for (std::size_t i = 0; i < names.size() && pairs < 6; ++i) {
    for (std::size_t j = i + 1; j < names.size() && pairs < 6; ++j) {
      if (!disjoint(shapes[i], shapes[j])) continue;
      // Counted before the peer runs, so a pair that it refuses uses up one of the six as well.
      ++pairs;
      SCOPED_TRACE(names[i] + " + " + names[j]);
      auto ours = Run({"-s", names[i], "-s", names[j], "-o", "ours.yaml"});
      ASSERT_EQ(ours.ExitCode, 0) << ours.Stderr;
      support::process::Command c{.Program = redocly, .Args = {"join", names[i], names[j], "-o", "theirs.yaml"}, .Dir = dir_};
      // The peer gets a home in the test folder too, and its telemetry and update notice are
      // switched off.
      c.Env = {"REDOCLY_TELEMETRY=off", "REDOCLY_SUPPRESS_UPDATE_NOTICE=true", "HOME=" + dir_ + "/home"};
      c.Timeout = std::chrono::seconds(120);
      auto started = support::process::Start(std::move(c));
      ASSERT_TRUE(started.has_value());
      auto theirs = (*started)->Wait();
      if (!theirs) {
        // The peer refuses some inputs (it checks them first); that is no difference of ours.
        std::printf("peer refused %s + %s\n", names[i].c_str(), names[j].c_str());
        // Going on to the next pair matters here: `theirs.yaml` may still hold the result of an
        // earlier pair and must not be compared with this one.
        continue;
      }
      const std::set<std::string> a = Shape(ReadJSONOrYAML(dir_ + "/ours.yaml"));
      const std::set<std::string> b = Shape(ReadJSONOrYAML(dir_ + "/theirs.yaml"));
      std::vector<std::string> onlyOurs, onlyTheirs;
      // `set_difference` needs sorted ranges, which `std::set` gives. It runs in both directions,
      // since each run finds only what its first set has in excess.
      std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyOurs));
      std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyTheirs));
      for (const auto& d : onlyOurs) ADD_FAILURE() << "only ours: " << d;
      for (const auto& d : onlyTheirs) ADD_FAILURE() << "only the peer's: " << d;
    }
  }
  EXPECT_GT(pairs, 0);
}

// Calls the library instead of the executable, because the command has no flag here for
// namespaces. The inputs get `ns0` to `ns4` in the order of the list.
TEST(MergeNamespaced, EveryComponentIsReachableUnderItsNamespaceAndEveryReferenceResolves) {
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "oas-examples not found";
  std::vector<std::string> names = {"petstore-expanded.yaml", "petstore.yaml", "link-example.yaml", "security.yaml",
                                    "response-schemas.yaml"};
  std::vector<std::string> contents, namespaces;
  for (std::size_t i = 0; i < names.size(); ++i) {
    contents.push_back(*fs::OS().ReadFile((root / "3.0/yaml" / names[i]).string()));
    namespaces.push_back("ns" + std::to_string(i));
  }
  mg::MergeOutput out = mg::merge(support::Background(), contents, namespaces, true);
  ASSERT_TRUE(out.bytes.has_value()) << out.err.Message();
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Background(), *out.bytes);
  ASSERT_TRUE(loaded.has_value());
  auto& doc = loaded->first;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Each input is loaded again on its own to learn its original schema names; inputs without
    // schemas have nothing to check.
    auto input = mg::loadOpenAPIDocument(support::Background(), contents[i]);
    ASSERT_TRUE(input.has_value());
    if (!(*input)->Components || !(*input)->Components->Schemas) continue;
    (*input)->Components->Schemas->Keys()([&](const std::string& key) {
      // The new name is the namespace, an underscore and the old name: a schema `Pet` of the
      // second input must be found as `ns1_Pet`.
      EXPECT_TRUE(doc->Components->Schemas->Has(namespaces[i] + "_" + key)) << names[i] << " " << key;
      return true;
    });
  }
  ::openapi::openapi::ResolveAllOptions opts;
  opts.OpenAPILocation = (root / "3.0/yaml/merged.yaml").string();
  // With external references off, each reference has to be met inside the merged document, so one
  // left with its old name shows up as an error.
  opts.DisableExternalRefs = true;
  auto resolved = doc->ResolveAllReferences(support::Background(), opts);
  EXPECT_FALSE(resolved.Err) << resolved.Err.Message();
}

// A root document with files in sub-folders that refer to each other relatively, one of them
// up with "../": the merged output lives in another folder, and every reference still leads
// to its file.
class MergeMultiFile : public MergeCommand {
 protected:
  void SetUp() override {
    // Has to come first, since it creates the folder that the paths below start from.
    MergeCommand::SetUp();
    for (const char* d : {"specs/api/paths", "specs/api/schemas", "specs/api/ops", "specs/extra", "out/merged"})
      ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/" + d));
    // The three security schemes are each required from a different file: `apiKey` here at the
    // top, `petAuth` in `paths/pets.yaml` and `opAuth` in `ops/list.yaml`. Inlining must take
    // account of requirements in all of them.
    Write("specs/api/root.yaml",
          "openapi: 3.0.3\ninfo: {title: root, version: '1'}\n"
          "security: [{apiKey: []}]\n"
          "paths:\n"
          "  /pets:\n    $ref: 'paths/pets.yaml'\n"
          "  /owners:\n    get:\n      responses:\n        '200':\n          description: ok\n"
          "          content: {application/json: {schema: {$ref: './schemas/owner.yaml'}}}\n"
          // An operation written as a reference, which OpenAPI has not but published documents use.
          "  /ops:\n    get:\n      $ref: 'ops/list.yaml'\n"
          "components:\n"
          "  schemas:\n    Pet: {$ref: 'schemas/pet.yaml#/Pet'}\n"
          "  securitySchemes:\n"
          "    apiKey: {type: apiKey, in: header, name: X-Key}\n"
          "    petAuth: {type: http, scheme: bearer}\n"
          "    opAuth: {type: http, scheme: basic}\n");
    // References count from the folder of the file that holds them, so `../schemas/owner.yaml`
    // starts from `ops` and means the same file as `./schemas/owner.yaml` in the root document.
    Write("specs/api/ops/list.yaml",
          "security: [{opAuth: []}]\nresponses:\n  '200':\n    description: ok\n"
          "    content: {application/json: {schema: {$ref: '../schemas/owner.yaml'}}}\n");
    Write("specs/api/paths/pets.yaml",
          "get:\n  security: [{petAuth: []}]\n  responses:\n    '200':\n      description: ok\n"
          "      content: {application/json: {schema: {$ref: '../schemas/pet.yaml#/Pet'}}}\n");
    Write("specs/api/schemas/pet.yaml",
          "Pet:\n  type: object\n  properties:\n    owner: {$ref: 'owner.yaml'}\n");
    Write("specs/api/schemas/owner.yaml", "type: object\nproperties:\n  name: {type: string}\n");
    // Leads out of its own folder into that of the other input, so both inputs reach the same
    // `owner.yaml` by different relative paths.
    Write("specs/extra/extra.yaml",
          "openapi: 3.0.3\ninfo: {title: extra, version: '1'}\npaths:\n"
          "  /extra:\n    get:\n      responses:\n        '200':\n          description: ok\n"
          "          content: {application/json: {schema: {$ref: '../api/schemas/owner.yaml'}}}\n");
  }

  // The references of the output that resolve to nothing, resolved against its own location.
  std::string Unresolved(const std::string& out, bool anyFile) {
    // Returns the error text rather than a flag, so that a failed comparison with the empty string
    // prints the reason. A missing or unreadable output counts as a failure too.
    auto text = fs::OS().ReadFile(dir_ + "/" + out);
    if (!text) return "no output";
    auto loaded = ::openapi::openapi::UnmarshalBytes(support::Background(), *text);
    if (!loaded) return loaded.error().Message();
    ::openapi::openapi::ResolveAllOptions opts;
    opts.OpenAPILocation = dir_ + "/" + out;
    // Needed when the output lies below the files it refers to, as `out/merged` does, because its
    // references then climb out of that folder.
    opts.Access.AnyFile = anyFile;
    auto resolved = loaded->first->ResolveAllReferences(support::Background(), opts);
    return resolved.Err ? resolved.Err.Message() : "";
  }
};

TEST_F(MergeMultiFile, RelativeReferencesAreRebasedToTheOutput) {
  struct Case {
    std::string out;
    bool anyFile;  // the output's references lead out of its folder
    std::string pets, ops;
  };
  // The output's folder decides the new prefix. From the top folder the way leads down through
  // `./specs/api/`, from `out/merged` it first climbs two levels with `../../`, and beside
  // `root.yaml` the references stay as they were written.
  const Case cases[] = {
      {"merged.yaml", false, "./specs/api/paths/pets.yaml", "./specs/api/ops/list.yaml"},
      {"out/merged/merged.json", true, "../../specs/api/paths/pets.yaml", "../../specs/api/ops/list.yaml"},
      {"specs/api/merged.yaml", false, "paths/pets.yaml", "ops/list.yaml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    auto r = Run({"-s", "specs/api/root.yaml", "-s", "specs/extra/extra.yaml", "-o", c.out});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(Unresolved(c.out, c.anyFile), "");
    json merged = ReadJSONOrYAML(dir_ + "/" + c.out);
    // On a value that is not const, `[]` adds a null for a missing key, so an absent path or
    // reference fails the comparison instead of ending the test.
    EXPECT_EQ(merged["paths"]["/pets"]["$ref"], c.pets);
    EXPECT_EQ(merged["paths"]["/ops"]["get"]["$ref"], c.ops);
  }
}

TEST_F(MergeMultiFile, ResolveInlinesEveryFileAndKeepsTheSchemesRequirementsName) {
  auto r = Run({"-s", "specs/api/root.yaml", "-o", "out/merged/resolved.yaml", "--resolve"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  const std::string text = Read("out/merged/resolved.yaml");
  // No file name may be left anywhere in the text, so no reference to another file can remain.
  EXPECT_THAT(text, Not(HasSubstr(".yaml")));
  EXPECT_EQ(Unresolved("out/merged/resolved.yaml", false), "");
  json doc = ReadJSONOrYAML(dir_ + "/out/merged/resolved.yaml");
  // One scheme named at the top, the others only by operations that came from other files.
  for (const char* scheme : {"apiKey", "petAuth", "opAuth"})
    EXPECT_TRUE(doc["components"]["securitySchemes"].contains(scheme)) << scheme << "\n" << text;
  // An operation's own requirement replaces the one at the top, so `petAuth` must survive inlining
  // and not give way to the root's `apiKey`.
  EXPECT_EQ(doc["paths"]["/pets"]["get"]["security"], json::parse(R"([{"petAuth": []}])"));
  EXPECT_EQ(doc["paths"]["/ops"]["get"]["security"], json::parse(R"([{"opAuth": []}])"));
  // Follows two steps of inlining: `/ops` takes its operation from `ops/list.yaml`, whose schema
  // in turn comes from `schemas/owner.yaml`.
  EXPECT_EQ(doc["paths"]["/ops"]["get"]["responses"]["200"]["content"]["application/json"]["schema"]["properties"]
               ["name"]["type"],
            "string");
}

// A path that one input's conflict removed and a later input brings again stands at the end.
TEST_F(MergeCommand, APathRemovedAndAddedAgainGoesToTheEnd) {
  auto doc = [](const std::string& title, const std::string& paths) {
    return "openapi: 3.0.3\ninfo: {title: " + title + ", version: '1'}\npaths:\n" + paths;
  };
  // Operations that differ in more than their texts conflict.
  auto get = [](const std::string& code) {
    return "    get: {responses: {'" + code + "': {description: ok}}}\n";
  };
  // The three inputs differ only in the response code of `/pets`. The second conflicts with the
  // first, which replaces `/pets` by `/pets#1` and `/pets#2` behind `/z`; the third then brings
  // `/pets` as a new key, which goes last.
  Write("1.yaml", doc("one", "  /a:\n" + get("200") + "  /pets:\n" + get("200") + "  /z:\n" + get("200")));
  Write("2.yaml", doc("two", "  /pets:\n" + get("201")));
  Write("3.yaml", doc("three", "  /pets:\n" + get("202")));
  for (const char* out : {"ordered.yaml", "ordered.json"}) {
    SCOPED_TRACE(out);
    auto r = Run({"-s", "1.yaml", "-s", "2.yaml", "-s", "3.yaml", "-o", out});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    // Reads the node tree and not a JSON value, because `nlohmann::json` sorts object keys and
    // would hide the order under test.
    auto tree = y::Parse(Read(out));
    ASSERT_TRUE(tree.has_value());
    std::vector<std::string> keys;
    const y::NodePtr& top = (*tree)->Content[0];
    // A mapping node lists its keys and values in turn, so keys stand at even positions and the
    // value follows its key.
    for (std::size_t i = 0; i + 1 < top->Content.size(); i += 2) {
      if (top->Content[i]->Value != "paths") continue;
      const y::NodePtr& paths = top->Content[i + 1];
      for (std::size_t j = 0; j + 1 < paths->Content.size(); j += 2) keys.push_back(paths->Content[j]->Value);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"/a", "/z", "/pets#1", "/pets#2", "/pets"}));
  }
}

}  // namespace
