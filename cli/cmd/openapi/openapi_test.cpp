// The `openapi` commands run as a user runs them, over the example documents: each transform
// exits 0, its output parses, validates against the OpenAPI meta-schema, has no dangling
// local `$ref`, and differs from its input only by what the transform is for.
#include "cli/cmd/openapi/openapi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "openapi/json/json.h"
#include "support/fs/fs.h"
#include "support/jsonschema/jsonschema.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace fs = support::fs;
namespace y = support::yaml;
namespace stdfs = std::filesystem;
using json = nlohmann::json;
using ordered = nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::Not;

// The keys of a path item that hold operations. Other keys, such as `parameters` or `summary`, are
// left out, so helpers looping over this list step past them.
constexpr const char* kMethods[] = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};
// The component kinds that ComponentsSubset lets shrink by default. Kinds not listed here, such as
// `securitySchemes`, stay as the command wrote them and so must match in the later plain
// comparison unless `allKinds` is set.
constexpr const char* kPruned[] = {"schemas", "responses", "parameters", "examples", "requestBodies", "headers"};

// Every run of the binary in these tests gets this environment. HOME is a folder inside the test's
// temporary directory, and the entries ending in "=" set their variable to an empty text.
std::vector<std::string> Env(const std::string& home) {
  return {"HOME=" + home, "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1", "VANTOREL_API_KEY="};
}

// JSON or YAML text as JSON; `ok` false when it does not parse.
ordered Parse(const std::string& text, bool* ok = nullptr) {
  // One YAML parser reads both formats, since JSON text is read as YAML flow style. The result
  // keeps the document's key order, which FirstOperationIDs relies on; callers that compare
  // documents pass it through Plain first.
  auto node = y::Parse(text);
  if (ok) *ok = node.has_value();
  if (!node) return {};
  std::ostringstream out;
  // YAMLToJSON returns an error, so a true condition is the failure branch. Text that parses as
  // YAML but can't be written as JSON counts as not parsed.
  if (::openapi::json::YAMLToJSON(*node, 0, out)) {
    if (ok) *ok = false;
    return {};
  }
  // With exceptions off, text that is no JSON gives a discarded value rather than a throw.
  return ordered::parse(out.str(), nullptr, false);
}

// Goes through text to turn the ordered tree into one with sorted keys. Two ordered trees differ
// when only their key order differs; after this step `==` compares content alone.
json Plain(const ordered& j) { return json::parse(j.dump()); }

// A file that can't be read gives the same empty text as an empty file. The callers notice it
// later, through a failed parse, a failed comparison or a check for empty text.
std::string ReadFile(const std::string& path) {
  auto text = fs::OS().ReadFile(path);
  return text ? *text : std::string();
}

// Answers true for a `$ref` item and for a value that is no object, because neither shows what
// operations it stands for. Callers drop a path on false, so such entries stay.
bool HasOperations(const json& item) {
  if (!item.is_object() || item.contains("$ref")) return true;
  for (const char* m : kMethods) {
    if (item.contains(m)) return true;
  }
  return false;
}

// Undoes what cleanup does to texts: trailing white space on the lines of multi-line strings.
std::string TrimLines(const std::string& s) {
  // Text on a single line comes back untouched, trailing blanks included: "a  " stays "a  ", while
  // "a  \nb " becomes "a\nb".
  if (s.find('\n') == std::string::npos) return s;
  std::string out;
  std::size_t start = 0;
  // The last piece has no line feed after it and ends the loop without adding one. For "a \n" the
  // first round adds "a" and the line feed, then the second adds an empty piece, so a final line
  // feed is kept and none is invented. A carriage return before a line feed is trimmed with the
  // blanks.
  for (;;) {
    const std::size_t lf = s.find('\n', start);
    std::string line = s.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    while (!line.empty() && std::string_view(" \t\r\v\f").find(line.back()) != std::string_view::npos) line.pop_back();
    out += line;
    if (lf == std::string::npos) break;
    out += '\n';
    start = lf + 1;
  }
  return out;
}

// Builds the tree that cleanup is expected to produce from an input, by applying TrimLines to each
// string at any depth. Numbers, booleans and null pass through as they are.
json TrimAll(const json& j) {
  if (j.is_string()) return TrimLines(j.get<std::string>());
  if (j.is_array()) {
    json out = json::array();
    for (const auto& v : j) out.push_back(TrimAll(v));
    return out;
  }
  if (j.is_object()) {
    json out = json::object();
    // Keys are trimmed as well as values, since a multi-line key is text too. If two keys become
    // equal, the later one in sorted order replaces the earlier.
    for (auto& [k, v] : j.items()) out[TrimLines(k)] = TrimAll(v);
    return out;
  }
  return j;
}

// Drops the paths without operations (a `$ref` path stays).
void DropEmptyPaths(json& doc) {
  if (!doc.contains("paths") || !doc["paths"].is_object()) return;
  // The kept entries are gathered in a new object instead of erasing while iterating. When nothing
  // is kept, `paths` stays in the document as an empty object.
  json kept = json::object();
  for (auto& [k, v] : doc["paths"].items()) {
    // Keys starting with "x-" are extensions and not paths, so they stay whatever they hold.
    if (k.starts_with("x-") || HasOperations(v)) kept[k] = v;
  }
  doc["paths"] = kept;
}

// The pruned component maps of `out` are subsets of those of `in`; afterwards both documents
// hold `in`'s maps, so that what else changed shows in a plain comparison. Empty maps count as
// absent.
::testing::AssertionResult ComponentsSubset(json& out, const json& in, std::set<std::string>* removed = nullptr,
                                            bool allKinds = false) {
  // Stands in for a component map that is absent, which makes a missing map and an empty one take
  // the same way through the loops.
  const json none = json::object();
  std::vector<std::string> kinds(std::begin(kPruned), std::end(kPruned));
  if (allKinds) kinds.insert(kinds.end(), {"securitySchemes", "links", "callbacks", "pathItems", "mediaTypes"});
  for (const std::string& kind : kinds) {
    const json& a = in.contains("components") && in["components"].contains(kind) ? in["components"][kind] : none;
    // `b` refers into `out` itself, so both loops over the names have to finish before the map is
    // replaced further down.
    const json& b = out.contains("components") && out["components"].contains(kind) ? out["components"][kind] : none;
    for (auto& [name, v] : b.items()) {
      // The check runs one way: what is left in `out` must be in `in` with an equal value. A name
      // that is new or whose value changed fails here, while a name missing from `out` is a
      // permitted removal.
      if (!a.contains(name) || a[name] != v) return ::testing::AssertionFailure() << kind << "/" << name << " changed";
    }
    for (auto& [name, v] : a.items()) {
      // Removed names are stored in the form of a local reference, for example
      // "#/components/schemas/Pet", so the caller can hold them directly against `$ref` texts.
      if (!b.contains(name) && removed) removed->insert(std::string("#/components/") + kind + "/" + name);
    }
    // Copying the map puts back what was pruned, and creates `components` in `out` if the command
    // dropped it whole. If `in` lacks the kind, the map in `out` can only be empty here, since any
    // name in it would have failed above, and it is erased.
    if (in.contains("components") && in["components"].contains(kind)) {
      out["components"][kind] = in["components"][kind];
    } else if (out.contains("components")) {
      out["components"].erase(kind);
    }
  }
  // Evens out an empty `components` object that one side has and the other lacks, in both
  // directions, so that it doesn't show as a difference later.
  if (out.contains("components") && out["components"].empty() && !in.contains("components")) out.erase("components");
  if (in.contains("components") && in["components"].empty() && !out.contains("components")) out["components"] = json::object();
  return ::testing::AssertionSuccess();
}

// Decodes one token of a JSON pointer written as a URI fragment: "~1" becomes "/", "~0" becomes
// "~", and a percent sign with two hex digits becomes that byte. "~1users~1%7Bid%7D" gives
// "/users/{id}", which is the key as it stands under `paths`.
std::string Unescape(std::string token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size()) {
      out += token[i + 1] == '1' ? '/' : '~';
      // Steps over the second character of the escape, so that it isn't read again as plain text.
      ++i;
    } else if (token[i] == '%' && i + 2 < token.size() && std::isxdigit(static_cast<unsigned char>(token[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(token[i + 2]))) {
      out += static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += token[i];
    }
  }
  return out;
}

// Whether `ref` ("#/a/b") names a node of `doc`.
bool Resolves(const json& doc, const std::string& ref) {
  // A lone "#" names the document as a whole, which is there by definition.
  if (ref == "#") return true;
  if (!ref.starts_with("#/")) return true;  // other documents: not this test's business
  const json* at = &doc;
  // Skips the leading "#/". The loop then takes one token per round and steps down one level:
  // "#/components/schemas/Pet" visits `components`, `schemas` and `Pet`, and is true once the last
  // token has been found.
  std::size_t start = 2;
  for (;;) {
    const std::size_t slash = ref.find('/', start);
    // The reference is split at its slashes before a token is decoded. Decoding first would turn
    // "~1" into a slash and cut a path key such as "/users" in pieces.
    const std::string token = Unescape(ref.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (at->is_object()) {
      if (!at->contains(token)) return false;
      at = &(*at)[token];
    } else if (at->is_array()) {
      // The token is checked to be digits before std::stoul sees it, because that call throws on
      // other text. The empty case needs its own test, as all_of is true for an empty range.
      if (token.empty() || !std::all_of(token.begin(), token.end(), ::isdigit)) return false;
      const std::size_t i = std::stoul(token);
      if (i >= at->size()) return false;
      at = &(*at)[i];
    } else {
      // A text, number, boolean or null has no children, so a token left over at this point names
      // nothing.
      return false;
    }
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Appends the reference texts found below `j` to `out`, duplicates included. Once `data` is set it
// is handed down to the whole subtree, so a `$ref` deep inside an example value isn't taken for a
// reference.
void Refs(const json& j, std::vector<std::string>& out, bool data = false) {
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (k == "$ref" && v.is_string() && !data) out.push_back(v.get<std::string>());
      // Example values and extensions are data.
      Refs(v, out, data || k == "example" || k == "examples" || k == "default" || k == "enum" || k.starts_with("x-"));
    }
  } else if (j.is_array()) {
    for (const auto& v : j) Refs(v, out, data);
  }
}

::testing::AssertionResult RefsResolve(const json& doc) {
  std::vector<std::string> refs;
  Refs(doc, refs);
  // Stops at the first dangling reference, so a failure names one of them even when there are
  // more.
  for (const std::string& r : refs) {
    if (!Resolves(doc, r)) return ::testing::AssertionFailure() << "dangling $ref " << r;
  }
  return ::testing::AssertionSuccess();
}

// The first `n` operation ids in document order.
std::vector<std::string> FirstOperationIDs(const ordered& doc, std::size_t n) {
  // Takes the ordered tree, because with sorted keys "first" would mean first by alphabet.
  // Operations without an id are passed over, and the result is shorter than `n` when the document
  // has fewer ids.
  std::vector<std::string> ids;
  if (!doc.contains("paths")) return ids;
  for (auto& [path, item] : doc["paths"].items()) {
    if (!item.is_object() || item.contains("$ref")) continue;
    for (auto& [m, op] : item.items()) {
      // Lets through only method keys. The comparison is spelled out because `m` is a std::string
      // and the list holds C strings, where comparing pointers would not compare text.
      if (std::find_if(std::begin(kMethods), std::end(kMethods), [&](const char* k) { return m == k; }) ==
          std::end(kMethods))
        continue;
      if (op.is_object() && op.contains("operationId") && op["operationId"].is_string()) {
        ids.push_back(op["operationId"].get<std::string>());
        if (ids.size() == n) return ids;
      }
    }
  }
  return ids;
}

// Counts operations with and without an id, but not those behind a `$ref` path. The transform test
// needs the number to tell when `snip --keep` would have nothing to remove.
std::size_t CountOperations(const json& doc) {
  std::size_t n = 0;
  if (!doc.contains("paths")) return n;
  for (auto& [path, item] : doc["paths"].items()) {
    if (!item.is_object() || item.contains("$ref")) continue;
    for (const char* m : kMethods) n += item.contains(m) ? 1 : 0;
  }
  return n;
}

// Removes from `doc` the operations whose ids are (keep clear) or are not (keep set) in `ids`.
// With `dropEmptied`, a path that loses its last operation goes too.
void RemoveOperations(json& doc, const std::set<std::string>& ids, bool keep, bool dropEmptied) {
  if (!doc.contains("paths")) return;
  // Paths to drop are noted here and erased after the loop, since erasing from `paths` while
  // iterating over it would invalidate the iterator.
  std::vector<std::string> emptied;
  for (auto& [path, item] : doc["paths"].items()) {
    if (!item.is_object() || item.contains("$ref")) continue;
    bool removed = false;
    for (const char* m : kMethods) {
      if (!item.contains(m)) continue;
      const json& op = item[m];
      // An operation without an id is never listed. It therefore survives when the listed ones are
      // removed and goes when only the listed ones are kept.
      const bool listed = op.contains("operationId") && ids.contains(op["operationId"].get<std::string>());
      // Covers both modes: with `keep` clear a listed operation goes (true != false), and with
      // `keep` set an unlisted one goes (false != true). `op` refers into `item` and must not be
      // used after the erase.
      if (listed != keep) {
        item.erase(m);
        removed = true;
      }
    }
    // Only a path that lost an operation here is noted. One that had none to begin with stays, and
    // it is up to the caller to run DropEmptyPaths for those.
    if (removed && !HasOperations(item)) emptied.push_back(path);
  }
  if (dropEmptied) {
    for (const std::string& p : emptied) doc["paths"].erase(p);
  }
}

// Where two trees differ, the input must be a tuple schema and the output its string form.
::testing::AssertionResult OnlyTuplesRewritten(const json& in, const json& out, const std::string& at = "") {
  // Equal subtrees end the descent at once, so the code below sees only nodes that differ
  // themselves or contain a difference.
  if (in == out) return ::testing::AssertionSuccess();
  if (in.is_object() && out.is_object()) {
    // Builds the expected string form: the tuple keys and the length limits go, `type` becomes
    // "string", and all other keys stay.
    // {"type":"array","prefixItems":[...],"minItems":2,"maxItems":2,"description":"d"} has to
    // become {"type":"string","description":"d"}. If the output is something else, the comparison
    // by key below finds and reports the place.
    if (in.contains("prefixItems")) {
      json want = in;
      for (const char* k : {"prefixItems", "minItems", "maxItems", "type"}) want.erase(k);
      want["type"] = "string";
      if (want == out) return ::testing::AssertionSuccess();
    }
    // The union of both key sets is walked, so a key that was added fails just like one that was
    // lost.
    std::set<std::string> keys;
    for (auto& [k, v] : in.items()) keys.insert(k);
    for (auto& [k, v] : out.items()) keys.insert(k);
    for (const std::string& k : keys) {
      if (!in.contains(k) || !out.contains(k)) return ::testing::AssertionFailure() << "key " << at << "/" << k;
      auto r = OnlyTuplesRewritten(in[k], out[k], at + "/" + k);
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  // Arrays are compared element by element only when their lengths agree. A changed length falls
  // through to the failure at the end, which names the path in `at`.
  if (in.is_array() && out.is_array() && in.size() == out.size()) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      auto r = OnlyTuplesRewritten(in[i], out[i], at + "/" + std::to_string(i));
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "changed at " << at;
}

// Holds the compiled OpenAPI 3.0 and 3.1 meta-schemas, so a test compiles them once and then
// validates many documents. The constructor reports its own problems as test failures and carries
// on, leaving the schema concerned unset.
class Validators {
 public:
  explicit Validators(const stdfs::path& meta) {
    // Registers a local file under the id by which it is compiled or referred to. AddResource
    // returns an error, so EXPECT_FALSE means that it succeeded.
    auto add = [&](support::jsonschema::Compiler& c, const std::string& id, const std::string& file) {
      EXPECT_FALSE(c.AddResource(id, ReadFile((meta / file).string())));
    };
    add(v30c_, "https://spec.openapis.org/oas/3.0/schema/2024-10-18", "oas/3.0/schema/2024-10-18.json");
    // The three 3.1 resources go into one compiler, and all of them before Compile is called, so
    // that references by id among them can be met from these files.
    add(v31c_, "https://spec.openapis.org/oas/3.1/meta/2024-11-10", "oas/3.1/meta/2024-11-10.json");
    add(v31c_, "https://spec.openapis.org/oas/3.1/dialect/2024-11-10", "oas/3.1/dialect/2024-11-10.json");
    add(v31c_, "https://spec.openapis.org/oas/3.1/schema/2025-11-23", "oas/3.1/schema/2025-11-23.json");
    auto a = v30c_.Compile("https://spec.openapis.org/oas/3.0/schema/2024-10-18");
    auto b = v31c_.Compile("https://spec.openapis.org/oas/3.1/schema/2025-11-23");
    EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().Message());
    EXPECT_TRUE(b.has_value()) << (b ? "" : b.error().Message());
    // The optional is filled only from a successful compile. Validate tests it before use, so a
    // failed compile leads to an error there and not to reading an empty value.
    if (a) v30_.emplace(std::move(*a));
    if (b) v31_.emplace(std::move(*b));
  }
  // No error when valid (or when no validator could be built).
  support::Error Validate(const json& doc) const {
    // The version text picks the schema by its prefix, so "3.0.0" and "3.0.3" share one. A
    // document with no `openapi` text, with another version, or whose schema did not compile gets
    // an error back.
    const std::string version = doc.contains("openapi") && doc["openapi"].is_string() ? doc["openapi"].get<std::string>() : "";
    if (version.starts_with("3.0") && v30_) return v30_->Validate(doc);
    if (version.starts_with("3.1") && v31_) return v31_->Validate(doc);
    return support::New("no validator for version " + version);
  }

 private:
  // Members are destroyed in reverse order of declaration, so with this order the schemas go
  // before the compilers they came from.
  support::jsonschema::Compiler v30c_, v31c_;
  std::optional<support::jsonschema::Schema> v30_, v31_;
};

// One command on one document. A worker thread fills in `result` and `out`, and the test reads
// them after the workers have been joined. `args` stays as first written, without `--schema` and
// `--out`, because the checks recognise the command by position and by the last argument.
struct CommandRun {
  std::vector<std::string> args;
  support::process::Output result;
  std::string out;  // the product: standard output or the --out file
};

// Gives each test a temporary folder of its own with an empty home inside, and helpers that write
// files there and run the binary as a child process.
class OpenAPICommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running. TearDown still runs, with `dir_` empty.
    if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
    auto dir = fs::OS().MkdirTemp("", "openapi-cmd-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home"));
  }
  void TearDown() override {
    // The guard keeps a recursive delete from being called with an empty path when SetUp stopped
    // before making the folder. A failed delete does not fail the test.
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  support::process::Output Vantorel(std::vector<std::string> args) {
    return support::testing::RunBinary(std::move(args), Env(dir_ + "/home"));
  }
  // Writing a name again replaces the earlier file, and loops over cases depend on that. A name
  // with a subfolder needs the folder to be made beforehand.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    EXPECT_FALSE(fs::OS().WriteFile(path, text));
    return path;
  }
  std::string dir_;
};

// Runs the jobs on a few threads at once (each one a child process).
void Parallel(std::vector<std::function<void()>>& jobs) {
  // The shared counter hands out the job indexes: `next++` is atomic, so no two workers get the
  // same one. With three jobs, the worker that draws 3 finds it not below the size and leaves.
  // Jobs run in no fixed order and must not write to anything another job uses.
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      for (std::size_t j = next++; j < jobs.size(); j = next++) jobs[j]();
    });
  }
  // Joining makes the results visible to the caller, and it must happen before the return because
  // the workers hold references to `next` and `jobs`.
  for (auto& w : workers) w.join();
}

// The commands run over every example document in three groups, each a suite of its own, so
// that the parts of a test run can take them side by side: the document-wide transforms,
// normalize, and the ones that pick operations.
enum class TransformGroup { DocumentWide, Normalize, Operations };
class TransformsOverExamples : public OpenAPICommands, public ::testing::WithParamInterface<TransformGroup> {};

// Works in three steps: copy and parse the examples, run the group's commands on all of them in
// parallel, then check the results one by one on the test's thread. The checks stay out of the
// jobs because SCOPED_TRACE adds its text only to failures on its own thread.
TEST_P(TransformsOverExamples, KeepTheDocumentsMeaning) {
  const auto examples = support::testing::SharedSuite("oas-examples");
  const auto meta = support::testing::SharedSuite("oas-meta-schemas");
  if (examples.empty() || meta.empty()) GTEST_SKIP() << "oas-examples or oas-meta-schemas not found beside the tree";
  const Validators validators(meta);

  struct Doc {
    std::string name;   // under the examples folder
    std::string path;   // the copy in the temporary folder
    bool yaml = false;
    ordered input;
    std::vector<std::string> ids;
    std::size_t operations = 0;  // written in place under paths
    std::vector<CommandRun> runs;
  };
  std::vector<Doc> docs;
  for (const char* version : {"3.0", "3.1"}) {
    for (const auto& e : stdfs::recursive_directory_iterator(examples / version)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".yaml" && ext != ".json")) continue;
      Doc d;
      d.name = stdfs::relative(e.path(), examples).string();
      // The copies all lie in one folder, so the subfolder becomes part of the name:
      // "3.0/yaml/petstore-expanded.yaml" becomes "3.0_yaml_petstore-expanded.yaml". Without it,
      // files of the same name from different folders would overwrite each other.
      std::string flat = d.name;
      std::replace(flat.begin(), flat.end(), '/', '_');
      d.path = dir_ + "/" + flat;
      const std::string text = ReadFile(e.path().string());
      EXPECT_FALSE(fs::OS().WriteFile(d.path, text));
      d.yaml = ext == ".yaml";
      bool ok = false;
      d.input = Parse(text, &ok);
      // An example that can't be parsed is left out, since there would be no input tree to compare
      // the output with.
      if (!ok) continue;
      d.ids = FirstOperationIDs(d.input, 2);
      d.operations = CountOperations(Plain(d.input));
      docs.push_back(std::move(d));
    }
  }
  // Keeps the test from passing on an almost empty examples folder, where the loops below would
  // check next to nothing.
  ASSERT_GT(docs.size(), 80u);

  // YAML inputs write to a ".yml" file (YAML), JSON inputs to standard output (JSON).
  std::vector<std::function<void()>> jobs;
  // The jobs hold references into `docs`, so the vector must not grow from here on.
  for (Doc& d : docs) {
    std::vector<std::vector<std::string>> commands;
    if (GetParam() == TransformGroup::DocumentWide) {
      commands = {{"openapi", "transform", "remove-unused"},
                  {"openapi", "transform", "cleanup"},
                  {"openapi", "transform", "format"}};
    } else if (GetParam() == TransformGroup::Normalize) {
      commands = {{"openapi", "transform", "normalize"}, {"openapi", "transform", "normalize", "--prefixItems"}};
    } else if (!d.ids.empty()) {
      // With ids "a" and "b" the list is "a,b" for filter-operations, while snip gets "a" alone. A
      // document without any operation id adds no command in this group.
      std::string list = d.ids[0];
      for (std::size_t i = 1; i < d.ids.size(); ++i) list += "," + d.ids[i];
      commands.push_back({"openapi", "transform", "filter-operations", "--operations", list});
      commands.push_back({"openapi", "transform", "filter-operations", "--operations", list, "-x"});
      commands.push_back({"openapi", "snip", "--operationId", d.ids[0]});
      commands.push_back({"openapi", "snip", "--operationId", d.ids[0], "--keep"});
    }
    for (std::size_t i = 0; i < commands.size(); ++i) d.runs.push_back(CommandRun{.args = commands[i], .result = {}, .out = {}});
    for (std::size_t i = 0; i < d.runs.size(); ++i) {
      // The job captures the index and looks up its run when it starts, so it doesn't depend on
      // where `runs` kept its elements while being filled.
      jobs.push_back([this, &d, i] {
        CommandRun& r = d.runs[i];
        // A copy is extended here, so that `r.args` keeps the short form the checks below read.
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"--schema", d.path});
        // The run's index is part of the file name because several commands on the same document
        // may be running at once.
        const std::string out = d.path + "." + std::to_string(i) + ".out.yml";
        if (d.yaml) args.insert(args.end(), {"--out", out});
        r.result = support::testing::RunBinary(args, Env(dir_ + "/home"));
        r.out = d.yaml ? ReadFile(out) : r.result.Stdout;
      });
    }
  }
  Parallel(jobs);

  for (Doc& d : docs) {
    SCOPED_TRACE(d.name);
    const json input = Plain(d.input);
    // Validate returns an error, so the negation is true for a valid document. An example that
    // breaks the meta-schema itself can't be expected to give a valid output, and that check is
    // skipped for it.
    const bool inputValid = !validators.Validate(input);
    for (CommandRun& r : d.runs) {
      std::string what;
      for (std::size_t i = 1; i < r.args.size(); ++i) what += r.args[i] + " ";
      SCOPED_TRACE(what);
      const bool snip = r.args[1] == "snip";
      // A `--keep` run on a document with a single operation names that very operation, as the id
      // was taken from the document.
      if (snip && r.args.back() == "--keep" && d.operations == 1) {
        // The one operation is kept: nothing to remove is an error, and nothing is written.
        EXPECT_EQ(r.result.ExitCode, 1);
        EXPECT_THAT(r.result.Stderr, HasSubstr("all operations would be kept; nothing to remove"));
        continue;
      }
      if (r.result.ExitCode != 0) {
        ADD_FAILURE() << "exit code " << r.result.ExitCode << ": " << r.result.Stderr;
        continue;
      }
      // JSON on standard output, YAML in the ".yml" file; snip keeps its input's format, which
      // is the same here.
      const bool wantJSON = !d.yaml;
      // JSON text would also pass as YAML, so a successful Parse can't tell the two apart. Asking
      // the strict JSON parser does: it must accept the output for JSON inputs and refuse it for
      // YAML ones.
      EXPECT_EQ(json::accept(r.out), wantJSON) << r.out.substr(0, 200);
      bool ok = false;
      json out = Plain(Parse(r.out, &ok));
      if (!ok) {
        ADD_FAILURE() << "the output does not parse: " << r.out.substr(0, 200);
        continue;
      }
      if (inputValid) {
        support::Error invalid = validators.Validate(out);
        EXPECT_FALSE(invalid) << invalid.Message();
      }
      EXPECT_TRUE(RefsResolve(out));

      // The name of the command sits at index 1 for `openapi snip` and at index 2 for `openapi
      // transform <name>`.
      const std::string& command = snip ? r.args[1] : r.args[2];
      // Three arguments mean normalize without `--prefixItems`. That form, like format, may change
      // the layout of the text but not its content.
      if (command == "format" || (command == "normalize" && r.args.size() == 3)) {
        EXPECT_EQ(out, input);
      } else if (command == "normalize") {
        EXPECT_TRUE(OnlyTuplesRewritten(input, out));
      } else if (command == "remove-unused") {
        std::set<std::string> removed;
        // On success this puts the input's component maps back into `out`, so the comparison after
        // it covers the rest of the document and leaves aside what was pruned.
        EXPECT_TRUE(ComponentsSubset(out, input, &removed));
        EXPECT_EQ(out, input);
        // Only unused ones went: nothing left refers to them.
        std::vector<std::string> refs;
        // The output is parsed afresh because `out` holds the input's components by now, and their
        // references would include those of the removed entries.
        Refs(Plain(Parse(r.out)), refs);
        for (const std::string& ref : refs) {
          // Looks for the removed entry itself and for anything below it. The added slash keeps a
          // removed "#/components/schemas/Pet" from matching a reference to
          // "#/components/schemas/Pets".
          for (const std::string& gone : removed) EXPECT_FALSE(ref == gone || ref.starts_with(gone + "/")) << ref;
        }
      } else if (command == "cleanup") {
        json want = TrimAll(input);
        DropEmptyPaths(want);
        EXPECT_EQ(out, want);
      } else if (command == "filter-operations" || snip) {
        const bool exclude = r.args.back() == "-x";
        const bool keep = r.args.back() == "--keep";
        std::set<std::string> ids(d.ids.begin(), d.ids.end());
        if (snip) ids = {d.ids[0]};
        // filter-operations also cleans up texts as the cleanup command does, so its expected tree
        // starts from the trimmed input. snip leaves texts alone.
        json want = snip ? input : TrimAll(input);
        // The two commands have opposite defaults. filter-operations keeps the listed operations
        // unless `-x` is given, and snip removes them unless `--keep` is given.
        const bool keepListed = snip ? keep : !exclude;
        // snip drops a path only when it took the last operation from it. For filter-operations
        // that is left to DropEmptyPaths on the next line, which also drops paths that were empty
        // in the input.
        RemoveOperations(want, ids, keepListed, snip);
        if (!snip) DropEmptyPaths(want);
        // The subset is checked against `want` and not `input`, because the texts inside the
        // components are trimmed too. For snip the wider list of kinds may shrink.
        EXPECT_TRUE(ComponentsSubset(out, want, nullptr, snip));
        if (snip) {
          // The library's clean-up also drops tags no operation uses.
          if (want.contains("tags") && out.contains("tags")) {
            // Each tag still there must be one of the expected tags. After that the full list is
            // copied over, so the missing ones don't count as a difference below.
            for (const auto& t : out["tags"]) EXPECT_NE(std::find(want["tags"].begin(), want["tags"].end(), t), want["tags"].end());
            out["tags"] = want["tags"];
          } else if (want.contains("tags") && !out.contains("tags")) {
            // All the tags were unused and the key is gone from the output. Tags that appear only
            // in the output are not evened out and fail the comparison.
            out["tags"] = want["tags"];
          }
        }
        EXPECT_EQ(out, want);
      }
    }
  }
}

// One instance per group gives each its own prefix, such as "Normalize/TransformsOverExamples", by
// which a test filter can select it.
INSTANTIATE_TEST_SUITE_P(DocumentWide, TransformsOverExamples, ::testing::Values(TransformGroup::DocumentWide));
INSTANTIATE_TEST_SUITE_P(Normalize, TransformsOverExamples, ::testing::Values(TransformGroup::Normalize));
INSTANTIATE_TEST_SUITE_P(Operations, TransformsOverExamples, ::testing::Values(TransformGroup::Operations));

// Formatting an output a second time has to give the same bytes, so the texts are compared here
// and not the parsed trees.
TEST_F(OpenAPICommands, FormatIsStableAndOutMayNameTheInput) {
  const auto examples = support::testing::SharedSuite("oas-examples");
  if (examples.empty()) GTEST_SKIP() << "oas-examples not found";
  for (const char* name : {"3.0/yaml/petstore-expanded.yaml", "3.1/json/webhook-example.json", "3.0/json/uspto.json"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadFile((examples / name).string());
    if (text.empty()) continue;
    // The file is called in.yaml for the JSON examples as well, so the input's extension says
    // nothing about its content.
    const std::string in = Write("in.yaml", text);
    const std::string once = dir_ + "/once.yaml";
    ASSERT_EQ(Vantorel({"openapi", "transform", "format", "-s", in, "-o", once}).ExitCode, 0);
    const std::string twice = dir_ + "/twice.yaml";
    ASSERT_EQ(Vantorel({"openapi", "transform", "format", "-s", once, "-o", twice}).ExitCode, 0);
    EXPECT_EQ(ReadFile(once), ReadFile(twice));
    // --out names the input: the input is read before the file is replaced.
    auto r = Vantorel({"openapi", "transform", "remove-unused", "-s", in, "-o", in});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    // Only `paths` is compared, because remove-unused may rightly have dropped components from the
    // file.
    EXPECT_EQ(Plain(Parse(ReadFile(in)))["paths"], Plain(Parse(text))["paths"]);
  }
}

TEST_F(OpenAPICommands, OutputFormatByExtension) {
  // The path "/a" has no operation, which gives cleanup something to drop and to report.
  const std::string in = Write("doc.yaml", "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n  /a: {}\n");
  struct Case {
    const char* out;
    bool json;
  };
  // The empty name stands for no `-o` at all, where the result goes to standard output as JSON.
  // "x.YAML" expects JSON too: the YAML extensions are recognised in lower case only.
  for (const Case& c : {Case{"", true}, Case{"x.yml", false}, Case{"x.yaml", false}, Case{"x.YAML", true}, Case{"x.json", true}}) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args{"openapi", "transform", "cleanup", "-s", in};
    if (*c.out) args.insert(args.end(), {"-o", dir_ + "/" + c.out});
    auto r = Vantorel(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const std::string product = *c.out ? ReadFile(dir_ + "/" + c.out) : r.Stdout;
    EXPECT_EQ(json::accept(product), c.json) << product;
    if (*c.out) {
      EXPECT_EQ(r.Stdout, "");
    }
    // The report belongs on standard error, so that standard output carries nothing but the
    // document, or nothing at all when `-o` is given.
    EXPECT_THAT(r.Stderr, HasSubstr("Dropped empty path: /a"));
  }
}

TEST_F(OpenAPICommands, FailuresLeaveTheOutputAlone) {
  // The known content serves as a marker: if a failing command opened the output file for writing,
  // the text would be gone or changed.
  const std::string out = Write("out.yaml", "keep: me\n");
  const std::string bad = Write("bad.yaml", "openapi: [unclosed\n");
  auto r = Vantorel({"openapi", "transform", "format", "-s", bad, "-o", out});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(ReadFile(out), "keep: me\n");
  r = Vantorel({"openapi", "transform", "remove-unused", "-s", dir_ + "/missing.yaml", "-o", out});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(ReadFile(out), "keep: me\n");
  // This input doesn't parse either, yet the expected error is the one about the missing flags.
  r = Vantorel({"openapi", "snip", "-s", bad});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_THAT(r.Stderr, HasSubstr("no operations specified; use --operationId or --operation flags"));
  r = Vantorel({"openapi", "transform", "filter-operations", "-s", bad});
  EXPECT_EQ(r.ExitCode, 1) << "--operations is required";
}

TEST_F(OpenAPICommands, SnipByPathWithColonAndKeep) {
  const std::string in = Write("doc.json", R"({"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "paths": {
    "/v1/items:batchGet": {"post": {"operationId": "batch", "responses": {"200": {"description": "ok"}}}},
    "/users/{id}": {"get": {"operationId": "getUser", "responses": {"200": {"description": "ok"}}},
                    "delete": {"responses": {"204": {"description": "gone"}}}}}})");
  // The path has a colon of its own, so the method is what follows the last one:
  // "/v1/items:batchGet:post" means POST on "/v1/items:batchGet". The two entries also show that
  // the method may be written in either case.
  auto r = Vantorel({"openapi", "snip", "-s", in, "--operation", "/v1/items:batchGet:post,/users/{id}:DELETE"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_THAT(r.Stderr, HasSubstr("✅ Removed 2 operation(s) and cleaned unused components"));
  json j = json::parse(r.Stdout);
  // Removing `batch` empties its path, which goes with it, while "/users/{id}" keeps its GET. Two
  // of the three operations are gone.
  EXPECT_EQ(j["paths"].size(), 1u);
  EXPECT_TRUE(j["paths"]["/users/{id}"].contains("get"));
  // The first run wrote to standard output, so the input file still has all three operations.
  // Keeping `getUser` removes the other two.
  r = Vantorel({"openapi", "snip", "-s", in, "-k", "--operationId", "getUser"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_THAT(r.Stderr, HasSubstr("✅ Kept 1 operation(s), removed 2 operation(s)"));
  j = json::parse(r.Stdout);
  EXPECT_EQ(j["paths"].size(), 1u);
  EXPECT_EQ(j["paths"]["/users/{id}"].size(), 1u);
}

TEST_F(OpenAPICommands, SnipRefusesNamesThatMatchNoOperation) {
  const std::string in = Write("doc.json", R"({"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "paths": {
    "/users/{id}": {"get": {"operationId": "getUser", "responses": {"200": {"description": "ok"}}},
                    "delete": {"responses": {"204": {"description": "gone"}}}}},
    "webhooks": {"ping": {"post": {"operationId": "onPing", "responses": {"200": {"description": "ok"}}}}}})");
  const std::string out = Write("out.json", "keep: me\n");
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  // One unknown name refuses the whole command, even beside a known one, and the message lists
  // only those not found. Methods are reported in upper case, so "put" comes back as "PUT", and
  // with more than one name missing the message turns to the plural.
  const Case cases[] = {
      {{"--operationId", "nosuchOp"}, "operation not found in the document: nosuchOp"},
      {{"--operationId", "getUser,nosuchOp"}, "operation not found in the document: nosuchOp"},
      {{"--operation", "/users/{id}:put"}, "operation not found in the document: /users/{id}:PUT"},
      {{"--operationId", "a", "--operation", "/none:GET"}, "operations not found in the document: a, /none:GET"},
      // Webhook operations are never cut, so their ids name nothing that could be.
      {{"--operationId", "onPing"}, "operation not found in the document: onPing"},
      {{"--keep", "--operationId", "getUser,nosuchOp"}, "operation not found in the document: nosuchOp"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"openapi", "snip", "-s", in, "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    auto r = Vantorel(args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Stderr, HasSubstr(c.named));
    EXPECT_THAT(r.Stderr, Not(HasSubstr("Removed")));
    // The marker text must survive: a list that is partly known must not lead to a partly done
    // result.
    EXPECT_EQ(ReadFile(out), "keep: me\n");
  }
}

TEST_F(OpenAPICommands, ConvertSwaggerOverTheExampleDocuments) {
  const auto examples = support::testing::SharedSuite("oas-examples");
  const auto meta = support::testing::SharedSuite("oas-meta-schemas");
  if (examples.empty() || meta.empty()) GTEST_SKIP() << "oas-examples or oas-meta-schemas not found";
  const Validators validators(meta);
  int converted = 0;
  for (const auto& e : stdfs::recursive_directory_iterator(examples / "2.0")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".yaml" && ext != ".json")) continue;
    SCOPED_TRACE(e.path().string());
    // The same names are used in every round, so each document replaces the one before. The
    // extension of the example is kept.
    const std::string in = Write("swagger" + ext, ReadFile(e.path().string()));
    const std::string out = dir_ + "/converted.json";  // YAML whatever the name says
    auto r = Vantorel({"openapi", "transform", "convert-swagger", "-s", in, "-o", out});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const std::string text = ReadFile(out);
    // The output name ends in ".json", and the text must still not be JSON.
    EXPECT_FALSE(json::accept(text));
    bool ok = false;
    json doc = Plain(Parse(text, &ok));
    ASSERT_TRUE(ok);
    EXPECT_EQ(doc["openapi"], "3.0.0");
    support::Error invalid = validators.Validate(doc);
    EXPECT_FALSE(invalid) << invalid.Message();
    EXPECT_TRUE(RefsResolve(doc));
    // The same paths and operations.
    json swagger = Plain(Parse(ReadFile(e.path().string())));
    // Equal counts catch paths that were added, and the loop below catches those lost or renamed,
    // since each Swagger path is looked up in the result.
    ASSERT_EQ(doc["paths"].size(), swagger["paths"].size());
    for (auto& [path, item] : swagger["paths"].items()) {
      // Looking up a path that is missing from the result adds a null there, and `contains` is
      // false for null. The loss then shows as a failed expectation and not as a crash.
      for (const char* m : kMethods) EXPECT_EQ(doc["paths"][path].contains(m), item.contains(m)) << path << " " << m;
    }
    ++converted;
  }
  // Without a lower bound, an empty folder would let the test pass with nothing converted.
  EXPECT_GE(converted, 10);
}

// Documents that are no Swagger 2.0 are refused, by what they are, and nothing is written.
TEST_F(OpenAPICommands, ConvertSwaggerRefusesOtherVersions) {
  const std::string out = Write("out.yaml", "keep: me\n");
  struct Case {
    std::string text, message;
  };
  // The message depends on which version key the document has: `openapi`, `swaggerVersion`,
  // `swagger` with another value, or none of them.
  const Case cases[] = {
      {"openapi: 3.0.3\ninfo: {title: t, version: '1'}\nservers: [{url: 'https://a.io'}]\npaths: {}\n",
       "the document is OpenAPI 3.0.3, not Swagger 2.0"},
      {"openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n", "the document is OpenAPI 3.1.0, not Swagger 2.0"},
      {R"({"swaggerVersion": "1.2", "apiVersion": "1", "apis": [{"path": "/pets"}]})",
       "the document is Swagger 1.2: only Swagger 2.0 documents are converted"},
      {"swagger: '3.0'\ninfo: {title: t, version: '1'}\npaths: {}\n", "the document is Swagger \"3.0\""},
      {"info: {title: t, version: '1'}\npaths: {}\n", "the document is not a Swagger 2.0 document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string in = Write("in.yaml", c.text);
    auto r = Vantorel({"openapi", "transform", "convert-swagger", "-s", in, "-o", out});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Stderr, HasSubstr(c.message));
    EXPECT_EQ(ReadFile(out), "keep: me\n");
  }
}

// One document per way the conversion used to change what a document means or write what
// OpenAPI 3.0 rejects; each result validates and every local reference resolves.
TEST_F(OpenAPICommands, ConvertSwaggerKeepsTheMeaning) {
  const auto meta = support::testing::SharedSuite("oas-meta-schemas");
  if (meta.empty()) GTEST_SKIP() << "oas-meta-schemas not found";
  const Validators validators(meta);
  ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/common"));
  // A second file with parts the main document refers to. Its own references are relative to it:
  // "errors.yaml" means common/errors.yaml, and "#/definitions/Note" means its own definition.
  // Both need rewriting once the part that holds them moves into the main document.
  Write("common/shared.yaml",
        "parameters:\n"
        "  Limit: {name: limit, in: query, type: integer, maximum: 50}\n"
        "  Note: {name: note, in: body, schema: {$ref: '#/definitions/Note'}}\n"
        "responses:\n"
        "  NotFound: {description: missing, schema: {$ref: 'errors.yaml#/Error'}}\n"
        "definitions:\n"
        "  Note: {type: object, properties: {text: {type: string}}}\n");
  Write("common/errors.yaml", "Error: {type: object, properties: {code: {type: integer}}}\n");
  struct Case {
    std::string name, text;
    std::function<void(json)> check;  // by value: reading a missing key is no crash
  };
  const std::string head = "swagger: '2.0'\ninfo: {title: t, version: '1'}\n";
  // Each case holds a name for the trace, a Swagger text, and a check of the places that matter.
  // The loop at the end adds the checks common to all of them.
  const Case cases[] = {
      {"form fields become a request body",
       head + "paths:\n  /up:\n    post:\n      consumes: [multipart/form-data]\n      parameters:\n"
              "        - {name: file, in: formData, type: file, required: true}\n"
              "        - {name: tags, in: formData, type: array, items: {type: string}}\n"
              "      responses: {'200': {description: ok}}\n",
       [](json doc) {
         // Both parameters are form fields, so none remains in `parameters`. They turn into
         // properties of one body schema under the consumed media type, and a file becomes a
         // binary string. The body is required because one of its fields is.
         json& op = doc["paths"]["/up"]["post"];
         EXPECT_FALSE(op.contains("parameters")) << op.dump();
         json& schema = op["requestBody"]["content"]["multipart/form-data"]["schema"];
         EXPECT_EQ(schema["properties"]["file"], json::parse(R"({"type":"string","format":"binary"})"));
         EXPECT_EQ(schema["properties"]["tags"]["type"], "array");
         EXPECT_EQ(op["requestBody"]["required"], true);
       }},
      {"items given as a list of schemas, and the null type alone",
       head + "paths: {}\ndefinitions:\n"
              "  Pair: {type: array, items: [{type: string}, {$ref: '#/definitions/Count'}]}\n"
              "  Single: {type: array, items: [{type: integer}]}\n"
              "  Count: {type: integer}\n"
              "  Nothing: {type: object, properties: {gone: {type: 'null'}}}\n",
       [](json doc) {
         // OpenAPI 3.0 takes a single schema for `items` and has no null type. A list of two
         // becomes `anyOf`, a list of one becomes that schema alone, and null is written as an
         // enum of null that is nullable.
         json& schemas = doc["components"]["schemas"];
         EXPECT_EQ(schemas["Pair"]["items"],
                   json::parse(R"({"anyOf":[{"type":"string"},{"$ref":"#/components/schemas/Count"}]})"));
         EXPECT_EQ(schemas["Single"]["items"], json::parse(R"({"type":"integer"})"));
         EXPECT_EQ(schemas["Nothing"]["properties"]["gone"], json::parse(R"({"enum":[null],"nullable":true})"));
       }},
      {"a base path without a host",
       head + "basePath: /v2\nschemes: [https]\npaths: {}\n",
       [](json doc) { EXPECT_EQ(doc["servers"], json::parse(R"([{"url":"/v2"}])")); }},
      {"a query array without a collection format",
       head + "paths:\n  /q:\n    get:\n      parameters:\n"
              "        - {name: ids, in: query, type: array, items: {type: integer}}\n"
              "      responses: {'200': {description: ok}}\n",
       [](json doc) {
         // Swagger's default is comma-separated values, as in ids=1,2. The default for `form` in
         // OpenAPI 3.0 is explode, which would read ids=1&ids=2, so `explode: false` has to be
         // written out.
         json& p = doc["paths"]["/q"]["get"]["parameters"][0];
         EXPECT_EQ(p["style"], "form");
         EXPECT_EQ(p["explode"], false);
       }},
      {"references into Swagger locations",
       head + "parameters:\n  gb: {name: gb, in: body, schema: {type: object, properties: {n: {type: integer}}}}\n"
              "responses:\n  Err: {description: e, schema: {type: object, properties: {code: {type: integer}}}}\n"
              "paths:\n  /a:\n    get:\n      produces: [application/xml]\n      parameters:\n"
              "        - {name: b, in: body, schema: {type: string}}\n"
              "        - {name: q, in: query, type: string}\n"
              "      responses:\n"
              "        '200': {description: ok, schema: {type: object, properties: {id: {type: integer}}}}\n"
              "    post:\n      parameters:\n"
              "        - {$ref: '#/paths/~1a/get/parameters/1'}\n"
              "        - {name: body, in: body, schema: {type: object, properties: {\n"
              "            same: {$ref: '#/paths/~1a/get/responses/200/schema'},\n"
              "            id: {$ref: '#/paths/~1a/get/responses/200/schema/properties/id'},\n"
              "            text: {$ref: '#/paths/~1a/get/parameters/0/schema'},\n"
              "            n: {$ref: '#/parameters/gb/schema/properties/n'},\n"
              "            code: {$ref: '#/responses/Err/schema/properties/code'}}}}\n"
              "      responses: {'200': {$ref: '#/paths/~1a/get/responses/200'}}\n",
       [](json doc) {
         // References must follow what they point at. A response schema now sits under its media
         // type, here application/xml from `produces`, with the slash escaped as "~1". What
         // follows `schema` in a reference, such as "/properties/id", is carried over unchanged.
         json& props = doc["paths"]["/a"]["post"]["requestBody"]["content"]["application/json"]["schema"]["properties"];
         EXPECT_EQ(props["same"]["$ref"], "#/paths/~1a/get/responses/200/content/application~1xml/schema");
         EXPECT_EQ(props["id"]["$ref"], "#/paths/~1a/get/responses/200/content/application~1xml/schema/properties/id");
         // Parameter 0 of the GET was its body, so the reference leads to `requestBody` now. A
         // shared body parameter such as `gb` likewise moves from `parameters` to
         // `components/requestBodies`.
         EXPECT_EQ(props["text"]["$ref"], "#/paths/~1a/get/requestBody/content/application~1json/schema");
         EXPECT_EQ(props["n"]["$ref"], "#/components/requestBodies/gb/content/application~1json/schema/properties/n");
         EXPECT_EQ(props["code"]["$ref"], "#/components/responses/Err/content/application~1json/schema/properties/code");
         // With the body taken out of the list, the query parameter `q` moves from index 1 to
         // index 0, and the reference has to move with it.
         EXPECT_EQ(doc["paths"]["/a"]["post"]["parameters"][0]["$ref"], "#/paths/~1a/get/parameters/0");
         EXPECT_EQ(doc["paths"]["/a"]["post"]["responses"]["200"]["$ref"], "#/paths/~1a/get/responses/200");
       }},
      {"parameters and responses of another file",
       head + "paths:\n  /n:\n    post:\n      parameters:\n"
              "        - {$ref: 'common/shared.yaml#/parameters/Limit'}\n"
              "        - {$ref: 'common/shared.yaml#/parameters/Note'}\n"
              "      responses: {'404': {$ref: 'common/shared.yaml#/responses/NotFound'}}\n",
       [](json doc) {
         // The shared parts are brought into this document's components, each under its own kind:
         // the query parameter as a parameter, the body parameter as a request body.
         json& op = doc["paths"]["/n"]["post"];
         EXPECT_EQ(op["parameters"][0]["$ref"], "#/components/parameters/Limit");
         EXPECT_EQ(doc["components"]["parameters"]["Limit"]["in"], "query");
         EXPECT_EQ(doc["components"]["parameters"]["Limit"]["schema"]["maximum"], 50);
         EXPECT_EQ(op["requestBody"]["$ref"], "#/components/requestBodies/Note");
         // The schema stays in its file. A reference that was local to shared.yaml gains that
         // file's name, and one relative to the common folder gains the folder.
         EXPECT_EQ(doc["components"]["requestBodies"]["Note"]["content"]["application/json"]["schema"]["$ref"],
                   "common/shared.yaml#/definitions/Note");
         EXPECT_EQ(op["responses"]["404"]["$ref"], "#/components/responses/NotFound");
         EXPECT_EQ(doc["components"]["responses"]["NotFound"]["content"]["application/json"]["schema"]["$ref"],
                   "common/errors.yaml#/Error");
       }},
      {"a path parameter that does not say it is required, and lists of types",
       head + "paths:\n  /p/{id}:\n    get:\n      parameters: [{name: id, in: path, type: integer}]\n"
              "      responses:\n        '200':\n          description: ok\n          schema:\n"
              "            type: object\n            properties:\n"
              "              note: {type: [string, 'null']}\n"
              "              cmd: {type: [array, string], items: {type: string}}\n",
       [](json doc) {
         // OpenAPI 3.0 demands `required: true` on a path parameter, so it is added where the
         // Swagger text leaves it out.
         json& op = doc["paths"]["/p/{id}"]["get"];
         EXPECT_EQ(op["parameters"][0]["required"], true);
         json& props = op["responses"]["200"]["content"]["application/json"]["schema"]["properties"];
         // A schema in 3.0 has one type. A list of a type and null becomes that type made
         // nullable, while two real types become `anyOf` and the outer `type` goes.
         EXPECT_EQ(props["note"], json::parse(R"({"type":"string","nullable":true})"));
         EXPECT_EQ(props["cmd"]["anyOf"], json::parse(R"([{"type":"array"},{"type":"string"}])"));
         EXPECT_FALSE(props["cmd"].contains("type"));
       }},
      {"present empty required texts",
       "swagger: '2.0'\ninfo: {title: '', version: ''}\npaths: {}\n",
       [](json doc) { EXPECT_EQ(doc["info"], json::parse(R"({"title":"","version":""})")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file lies in `dir_`, beside the common folder, which is what the relative references in
    // the cases count on.
    const std::string in = Write("swagger.yaml", c.text);
    auto r = Vantorel({"openapi", "transform", "convert-swagger", "-s", in});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    bool ok = false;
    const json doc = Plain(Parse(r.Stdout, &ok));
    ASSERT_TRUE(ok) << r.Stdout;
    support::Error invalid = validators.Validate(doc);
    EXPECT_FALSE(invalid) << invalid.Message() << "\n" << r.Stdout;
    // This covers references within the document; those into the common folder are matched
    // literally by the case's own check.
    EXPECT_TRUE(RefsResolve(doc)) << r.Stdout;
    c.check(doc);
  }
}

}  // namespace
