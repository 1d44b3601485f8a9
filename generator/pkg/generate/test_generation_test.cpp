// Test generation through the generator's seam: documents of the shared OpenAPI examples built
// into ASTs, their examples recorded as the examples step records them, and three runs over one
// output folder: the first creates the tests document, the second keeps hand edits and adds only
// a new example's test, the third writes the same bytes. Every written document is valid Arazzo
// 1.0, for the document library and for the published schema.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/lockfile/lockfile.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/ast/walk.h"
#include "generator/internal/tests/document.h"
#include "generator/internal/tests/operations.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/seams.h"
#include "openapi/arazzo/arazzo.h"
#include "openapi/json/json.h"
#include "openapi/openapi/openapi.h"
#include "support/fs/fs.h"
#include "support/jsonschema/jsonschema.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::generate {
namespace {

namespace lf = config::lockfile;
namespace seq = ::openapi::sequencedmap;
namespace y = support::yaml;
namespace stdfs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which matters because the tests compare whole
// documents byte for byte. A file that can't be opened gives an empty string, not an error, so
// callers notice it only through a later parse or assertion.
std::string ReadText(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A mapping node holds its keys and values alternately in Content, so the value is the neighbour
// after the matching key. A null node, a node of another kind and an absent key all give null,
// which lets callers chain lookups without checking each step. With duplicate keys the first one
// wins.
y::NodePtr Get(const y::NodePtr& mapping, std::string_view key) {
  if (!mapping || mapping->Kind != y::Kind::Mapping) return nullptr;
  // Writing the bound as `i + 1 < size` leaves the loop at once for an empty mapping, where `size
  // - 1` would wrap around, and never reads a value past the end.
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2)
    if (mapping->Content[i]->Value == key) return mapping->Content[i + 1];
  return nullptr;
}

// A local `$ref` followed (one level per hop, bounded).
y::NodePtr Deref(const y::NodePtr& root, y::NodePtr node) {
  // The bound ends a cycle of references: after eight hops the node reached is returned even if it
  // is still a `$ref`. A null node skips the loop and comes back as null, so the result of a
  // failed Get can be passed straight in.
  for (int hops = 0; hops < 8 && node; ++hops) {
    auto ref = Get(node, "$ref");
    // Only references that begin with "#/" are followed; a node without a reference, or with one
    // into another document, is returned unchanged.
    if (!ref || ref->Value.rfind("#/", 0) != 0) return node;
    y::NodePtr at = root;
    std::string rest = ref->Value.substr(2);
    // Walks the pointer one segment at a time from the root. For "#/components/examples/cat" the
    // rest is "components/examples/cat", and Get is called with "components", "examples" and "cat"
    // in turn. A segment that isn't found makes `at` null, which ends the walk and makes Deref
    // return null.
    for (std::size_t pos; at && !rest.empty();) {
      pos = rest.find('/');
      at = Get(at, rest.substr(0, pos));
      rest = pos == std::string::npos ? "" : rest.substr(pos + 1);
    }
    node = at;
  }
  return node;
}

// The examples of one operation by name, as the examples step records them: each named example
// of a parameter, request body or response content under its own name, and one default example
// with the single `example` values and every declared response code.
class Recorder {
 public:
  // `ids`: "<method> <path>" -> the operation's id in the AST (made up for operations that the
  // document gives none).
  Recorder(y::NodePtr root, std::map<std::string, std::string> ids) : root_(std::move(root)), ids_(std::move(ids)) {}

  // Walks every path and method of the raw YAML and gives a map from operation id to that
  // operation's examples by name. order_ and entries_ are scratch state for one operation at a
  // time, filled through Entry by Parameter, Responses and Contents. A document without paths
  // gives an empty map, not null.
  std::shared_ptr<lf::Examples> Record() {
    auto out = seq::New<std::string, std::shared_ptr<lf::ExampleMap>>();
    auto paths = Get(root_, "paths");
    if (!paths) return out;
    for (std::size_t i = 0; i + 1 < paths->Content.size(); i += 2) {
      auto item = paths->Content[i + 1];
      for (const char* method : {"get", "put", "post", "delete", "patch", "head", "options", "trace"}) {
        auto op = Get(item, method);
        if (!op) continue;
        // The key must be spelled as RunTests builds it: lower-case method, one space, then the
        // path as the document has it, for example "get /pets". An operation that isn't in the map
        // is left out, since there is no id to record it under.
        auto known = ids_.find(std::string(method) + " " + paths->Content[i]->Value);
        if (known == ids_.end()) continue;
        // Both are emptied together for each operation; otherwise example names of the previous
        // operation would show up under this one.
        order_.clear();
        entries_.clear();
        // Creating the default entry first guarantees that an operation without any examples still
        // gets one entry, and that the default comes first in the recorded order. The added
        // example in the second test run is copied from that first entry.
        Entry(kDefault);
        // Parameters of the path item are handled before those of the operation itself. The raw
        // pointers outlive the temporary smart pointers they come from because the nodes are also
        // held by the tree under root_.
        for (auto* list : {Get(item, "parameters").get(), Get(op, "parameters").get()})
          if (list)
            for (const auto& p : list->Content) Parameter(Deref(root_, p));
        if (auto body = Deref(root_, Get(op, "requestBody"))) Contents(Get(body, "content"), nullptr);
        if (auto responses = Get(op, "responses"))
          for (std::size_t r = 0; r + 1 < responses->Content.size(); r += 2) {
            const std::string code = responses->Content[r]->Value;
            // Registers the code on the default example even when the response has no content, so
            // a bare 204, say, is recorded with an empty map of media types.
            Responses(*Entry(kDefault), code);
            // Passing the address of `code` is what sends the values to the responses; the request
            // body call above passes null instead.
            Contents(Get(Deref(root_, responses->Content[r + 1]), "content"), &code);
          }
        auto byName = seq::New<std::string, lf::OperationExamples>();
        // entries_ is sorted by name, so the names are taken from order_ to keep the order in
        // which the document first mentions them.
        for (const auto& name : order_) byName->Set(name, entries_[name]);
        out->Set(known->second, byName);
      }
    }
    return out;
  }

 private:
  static constexpr const char* kDefault = "vantorel-default-example";

  // Finds or creates the entry for a name. The name must be added to order_ before operator[]
  // creates the entry, because afterwards `contains` would be true. The returned pointer stays
  // valid while further entries are added, since std::map doesn't move its elements; it ends with
  // entries_.clear().
  lf::OperationExamples* Entry(const std::string& name) {
    if (!entries_.contains(name)) order_.push_back(name);
    return &entries_[name];
  }
  // Creates the response map and the map for this code on first use, then returns the stored
  // shared pointer, so a Set on the result changes the recorded example itself. Calling it twice
  // for one code keeps what is already there.
  static std::shared_ptr<lf::ValueMap> Responses(lf::OperationExamples& e, const std::string& code) {
    if (!e.Responses) e.Responses = seq::New<std::string, std::shared_ptr<lf::ValueMap>>();
    if (!e.Responses->Has(code)) e.Responses->Set(code, seq::New<std::string, lf::YamlValue>());
    return e.Responses->GetOrZero(code);
  }
  // (name, value) of every example of an object with `examples` or `example`.
  std::vector<std::pair<std::string, y::NodePtr>> Examples(const y::NodePtr& holder) {
    // A single `example` is listed under the default name, ahead of the named ones, and both forms
    // can appear in one result. Named examples may be references and are followed first; one
    // without a `value` key is dropped.
    std::vector<std::pair<std::string, y::NodePtr>> out;
    if (auto one = Get(holder, "example")) out.emplace_back(kDefault, one);
    if (auto many = Get(holder, "examples"); many && many->Kind == y::Kind::Mapping)
      for (std::size_t i = 0; i + 1 < many->Content.size(); i += 2)
        if (auto value = Get(Deref(root_, many->Content[i + 1]), "value"))
          out.emplace_back(many->Content[i]->Value, value);
    return out;
  }
  // Adds each example value of one parameter to the entry of the same example name, so an example
  // called "cat" on two parameters ends up as one entry holding both values. A parameter without a
  // name or a location is ignored, which includes one whose reference did not resolve.
  void Parameter(const y::NodePtr& p) {
    auto name = Get(p, "name");
    auto in = Get(p, "in");
    if (!name || !in) return;
    for (auto& [example, value] : Examples(p)) {
      lf::OperationExamples* e = Entry(example);
      if (!e->Parameters) e->Parameters = std::make_shared<lf::ParameterExamples>();
      // Points at the member that holds the map rather than at the map, because the map may not
      // exist yet and is created through this pointer below.
      std::shared_ptr<lf::ValueMap>* slot = in->Value == "path"    ? &e->Parameters->Path
                                            : in->Value == "query" ? &e->Parameters->Query
                                            : in->Value == "header" ? &e->Parameters->Header
                                                                    : nullptr;
      // Any other location, such as a cookie, has no map to go into. The entry was already created
      // above, so the example name still appears for the operation, only without this value.
      if (!slot) continue;
      if (!*slot) *slot = seq::New<std::string, lf::YamlValue>();
      (*slot)->Set(name->Value, value);
    }
  }
  // Request contents when `code` is none, else the contents of that response.
  void Contents(const y::NodePtr& content, const std::string* code) {
    // Covers a request body or response with no content as well as one whose reference did not
    // resolve, because Get has turned both into null.
    if (!content || content->Kind != y::Kind::Mapping) return;
    for (std::size_t i = 0; i + 1 < content->Content.size(); i += 2) {
      const std::string mediaType = content->Content[i]->Value;
      for (auto& [example, value] : Examples(content->Content[i + 1])) {
        lf::OperationExamples* e = Entry(example);
        if (code) {
          Responses(*e, *code)->Set(mediaType, value);
        } else {
          if (!e->RequestBody) e->RequestBody = seq::New<std::string, lf::YamlValue>();
          // A body value already recorded for this media type is kept, so when a named example has
          // the same name as the default one, the single `example`, which is listed first, stays.
          if (!e->RequestBody->Has(mediaType)) e->RequestBody->Set(mediaType, value);
        }
      }
    }
  }

  // Must be the top-level mapping, not the document node around it: Get finds nothing in a node of
  // another kind, and Record would then return an empty map.
  y::NodePtr root_;
  std::map<std::string, std::string> ids_;
  // Holds the same names as entries_, each once, in order of first mention.
  std::vector<std::string> order_;
  std::map<std::string, lf::OperationExamples> entries_;
};

// When loading, building or populating examples fails, only `err` is set. An error from the test
// step itself still comes with the tree and whatever document is on disk.
struct RunOutcome {
  std::shared_ptr<ast::AST> tree;
  support::Error err;
  std::string text;
};

// One target run's test step over `docText` into `out`, continuing from `lock`.
RunOutcome RunTests(const std::string& docText, const std::string& rel, const std::string& out,
             const std::shared_ptr<lf::LockFile>& lock, const std::function<void(lf::Examples&)>& edit = nullptr) {
  RunOutcome r;
  // The document is loaded and built from scratch on each call, so nothing passes from one run to
  // the next except the output folder and the lock file.
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), docText);
  if (!loaded || !loaded->first) {
    r.err = support::New("does not load");
    return r;
  }
  // SchemaPath is the relative name, not the place the text was read from; the first run's check
  // expects the written document to name it in a "Created from" summary.
  document::DocumentInfo info{.Doc = loaded->first, .Schema = docText, .SchemaPath = rel, .IsRemote = false,
                              .Validator = nullptr};
  auto built = testing::BuildValidationOnly(document::WithEmbedded(support::Context()), info, "typescript");
  if (built.Err) {
    r.err = built.Err;
    return r;
  }
  // A reference into `built`, which therefore has to live until the end of the function.
  auto& g = *built.Gen;
  g.outDir = out;
  // The caller passes the same lock object to each run, so changes a run makes to it, such as to
  // GeneratedTests, are there for the next. Only Examples is replaced on every call.
  g.lockFile = lock;
  g.subsystem->Config->Generation.Tests.GenerateTests = true;
  g.subsystem->Config->Generation.Tests.GenerateNewTests = true;
  auto root = y::Parse(docText);
  std::map<std::string, std::string> ids;
  // Turns the index from id to operations around, into "<method> <path>" to id, which is the
  // direction the Recorder needs while it walks the raw YAML. Several operations may share an id,
  // and each then gets its own key with that same id.
  for (const auto& [id, ops] : tests::GetOperationsByID(*built.Tree))
    for (const auto* op : ops) {
      std::string method = op->Method;
      // The cast to unsigned char is needed because std::tolower is undefined for negative values,
      // which a plain char can have.
      for (char& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ids[method + " " + op->Path] = id;
    }
  // The parser may wrap the content in a document node, whose first child is then the mapping the
  // Recorder has to start from.
  Recorder recorder((*root)->Kind == y::Kind::Document ? (*root)->Content[0] : *root, std::move(ids));
  // This discards the examples of an earlier run, including ones added by an `edit`. A caller that
  // wants an added example to persist has to pass the same `edit` again.
  lock->Examples = recorder.Record();
  // Has to come before populateSDKExamples, so that a changed example reaches both the lock file
  // and the AST.
  if (edit) edit(*lock->Examples);
  const support::Context ctx = logging::WithWarningLogger(logging::WithLogger(support::Context(), g.log), g.warningLogger);
  Builder b(g);
  // The assignment inside the condition is intended: a set error converts to true and ends the run
  // with r.err filled.
  if ((r.err = b.populateSDKExamples(ctx, built.Tree->MainSDK.get(), lock->Examples.get()))) return r;
  // The wrapper holds the same shared tree as built.Tree, which is how tests added through the
  // seam can be counted afterwards through r.tree.
  AST wrapper{.Model = support::reflect::AnyValue(built.Tree)};
  // The process's default seam.
  auto seam = DefaultServices().Tests;
  if (!seam) {
    r.err = support::New("no test generation seam");
    return r;
  }
  r.err = seam->ResolveTests(ctx, g, wrapper, info);
  r.tree = built.Tree;
  // Read after the step whatever its result. A missing file is not reported here; it leaves the
  // text empty, and the first run's assertion on the text catches that.
  auto text = support::fs::OS().ReadFile(out + "/.vantorel/tests.arazzo.yaml");
  if (text) r.text = *text;
  return r;
}

// Tests is a type-erased value, so it has to be asked for its exact type. When it holds another
// type or a null pointer, the tree has no tests and the count is 0.
std::size_t CountTests(const ast::AST& tree) {
  const auto* tests = tree.Tests.As<std::shared_ptr<ast::Tests>>();
  if (!tests || !*tests) return 0;
  std::size_t n = 0;
  for (const auto& g : (*tests)->TestGroups) n += g->Tests.size();
  return n;
}

// Findings of the document library, then of the published schema.
std::string Check(const std::string& text, const support::jsonschema::Schema& schema, std::size_t* workflows) {
  // An empty result means the text passed both checks. Findings of the library don't stop the
  // schema check, so one call can report both kinds. If loading fails, `*workflows` is left
  // untouched, so callers have to initialise it.
  std::istringstream in(text);
  auto loaded = ::openapi::arazzo::Unmarshal(support::Context(), in);
  if (!loaded) return "load: " + loaded.error().Message();
  std::string out;
  for (const auto& f : loaded->findings) out += f.Message() + "\n";
  *workflows = loaded->document->Workflows.size();
  auto node = y::Parse(text);
  // The schema validator works on JSON values, so the YAML is first written as JSON text and
  // parsed again.
  std::ostringstream json;
  if (support::Error err = ::openapi::json::YAMLToJSON(*node, 0, json)) return "json: " + err.Message();
  auto instance = support::jsonschema::ParseJSON(json.str());
  if (!instance) return "parse: " + instance.error().Message();
  if (support::Error err = schema.Validate(*instance)) out += "schema: " + err.Message() + "\n";
  return out;
}

TEST(TestGeneration, OASExamplesThroughTheSeam) {
  // SharedSuite's path is empty when the shared data is missing, and the test is then skipped
  // instead of failing.
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  const stdfs::path schemaPath = support::testing::SharedSuite("arazzo/schema");
  if (root.empty() || schemaPath.empty()) GTEST_SKIP() << "the shared OpenAPI examples or the Arazzo schema are absent";
  ::openapi::arazzo::RegisterTypes();
  auto schemaDoc = support::jsonschema::ParseJSON(ReadText(schemaPath / "v1.0.json"));
  ASSERT_TRUE(schemaDoc);
  support::jsonschema::Compiler compiler;
  // The schema is registered under this id and then compiled by it, so the two calls must use the
  // same string.
  const std::string id = "https://spec.openapis.org/arazzo/1.0/schema/2024-08-01";
  ASSERT_FALSE(compiler.AddResource(id, *schemaDoc));
  auto schema = compiler.Compile(id);
  ASSERT_TRUE(schema) << schema.error().Message();

  for (const char* rel : {"3.0/yaml/request-examples.yaml", "3.0/yaml/response-examples.yaml", "3.0/yaml/petstore.yaml",
                          "3.1/yaml/train-travel.yaml"}) {
    SCOPED_TRACE(rel);
    const std::string doc = ReadText(root / rel);
    // The process id keeps test processes that run at the same time apart. The four documents use
    // the same folder one after another, so it is removed first; a leftover tests document would
    // turn the first run into an update.
    const std::string out = ::testing::TempDir() + "tests_arazzo_" + std::to_string(::getpid());
    (void)support::fs::OS().RemoveAll(out);
    ASSERT_FALSE(support::fs::OS().MkdirAll(out + "/.vantorel"));
    // A new lock for each document, then shared by its three runs, so no generated test of another
    // document is known to it.
    auto lock = std::make_shared<lf::LockFile>();

    // First run: the document is created, one workflow per recorded example that has a test.
    RunOutcome first = RunTests(doc, rel, out, lock);
    ASSERT_FALSE(first.err) << first.err.Message();
    ASSERT_FALSE(first.text.empty());
    if (std::getenv("VANTOREL_PRINT_TABLE")) std::printf("%s\n", first.text.c_str());
    // Starts at 0 because Check doesn't write it when the document fails to load.
    std::size_t workflows = 0;
    EXPECT_EQ(Check(first.text, *schema, &workflows), "");
    EXPECT_GT(workflows, 0u);
    // Three counts have to agree: lock file entries, workflows in the written document and tests
    // in the AST. A test missing from any one of them shows up here.
    EXPECT_EQ(lock->GeneratedTests->Len(), static_cast<std::int64_t>(workflows));
    EXPECT_EQ(CountTests(*first.tree), workflows);
    EXPECT_NE(first.text.find("summary: Created from " + std::string(rel)), std::string::npos);

    // Hand edits: a comment, the first workflow taken over (flag false, summary added), a
    // hand-written workflow calling the first workflow's operation.
    std::string edited = first.text;
    // The edits depend on their order. This insertion comes before firstWf is searched, so that
    // offset already includes the comment; all later edits lie behind firstWf and leave it valid.
    edited.insert(edited.find("workflows:"), "# reviewed by hand\n");
    const auto firstWf = edited.find("  - workflowId: ");
    const auto eol = edited.find('\n', firstWf);
    // Inserted at the start of the line after the workflow's id. The four spaces line it up with
    // the other keys of the same list item.
    edited.insert(eol + 1, "    summary: edited by hand\n");
    const std::string flag = "x-vantorel-test-rebuild: true";
    // Replaces the first flag in the text, the one of the first workflow. The new value is one
    // character longer, so positions behind it shift, and opAt is searched only afterwards.
    edited.replace(edited.find(flag), flag.size(), "x-vantorel-test-rebuild: false");
    // 13 is the length of "operationId: ", so the offset lands on the first character of the id,
    // and the substring below runs to the end of that line.
    const auto opAt = edited.find("operationId: ", firstWf) + 13;
    const std::string opID = edited.substr(opAt, edited.find('\n', opAt) - opAt);
    const std::string mine = "  - workflowId: handWritten\n    steps:\n      - stepId: call\n        operationId: " + opID +
                             "\n        successCriteria:\n          - condition: $statusCode == 200\n";
    // Appending works because the workflows list is the last section of the document: a list item
    // at the same indentation simply continues it.
    edited += mine;
    ASSERT_FALSE(support::fs::OS().WriteFile(out + "/.vantorel/tests.arazzo.yaml", edited));

    // Second run with a new example of the first workflow's operation.
    const std::string added = opID;
    // Adds "addedLater" to the operation that the first workflow calls, as a copy of its first
    // example. It finds the operation by the id read from the written document, so that id has to
    // equal the key the Recorder used.
    auto addExample = [&](lf::Examples& examples) {
      auto byName = examples.GetOrZero(added);
      // A failed assertion here leaves only the lambda, not the test; RunTests goes on without the
      // added example, and the count of workflows below then fails as well.
      ASSERT_TRUE(byName && byName->Len() > 0);
      // A shallow copy: both examples share the same parameter, request and response maps, so
      // changing a value in one would change it in the other.
      lf::OperationExamples copy = byName->First()->Value;
      byName->Set("addedLater", copy);
    };
    RunOutcome second = RunTests(doc, rel, out, lock, addExample);
    ASSERT_FALSE(second.err) << second.err.Message();
    std::size_t now = 0;
    EXPECT_EQ(Check(second.text, *schema, &now), "");
    // One of the two is the hand-written workflow and the other the test of the added example: 4
    // workflows after the first run would have to be 6 now.
    EXPECT_EQ(now, workflows + 2);
    // The edited text must survive as an unchanged prefix, with its comment, summary and flag, so
    // new workflows may only be added behind it.
    EXPECT_EQ(second.text.substr(0, edited.size()), edited);
    // rfind with position 0 returns 0 only when the text starts with the pattern. The appended
    // part must therefore begin with the new workflow, named after the operation id, a hyphen and
    // the example name.
    EXPECT_EQ(second.text.substr(edited.size()).rfind("  - workflowId: " + added + "-addedLater\n", 0), 0u)
        << second.text.substr(edited.size());

    // Third run, nothing changed: the same bytes.
    RunOutcome third = RunTests(doc, rel, out, lock, addExample);
    ASSERT_FALSE(third.err) << third.err.Message();
    EXPECT_EQ(third.text, second.text);
    (void)support::fs::OS().RemoveAll(out);
  }
}

}  // namespace
}  // namespace generator::generate

namespace generator::generate {
namespace {

// One line per step: "op <ID> a<assertions> e<examples named for the step>[ <reference kinds>]"
// or "wf <id>", then the incomplete reasons.
std::string Describe(const ast::Test& t) {
  std::string out;
  for (const auto& s : t.Workflow->Steps) {
    // As gives a null pointer when the step holds another type. A step that calls a workflow has
    // no operation or examples to count, so only its id is printed.
    if (const auto* w = s.As<std::shared_ptr<ast::ArazzoWorkflowStep>>(); w && *w) {
      out += "wf " + (*w)->WorkflowID + "; ";
      continue;
    }
    // Anything that isn't a workflow step is taken to be an operation step and dereferenced
    // without a check, so a third kind of step would need its own branch above.
    const auto& op = *s.As<std::shared_ptr<ast::ArazzoOperationStep>>();
    if (!op->Operation) {
      out += "none; ";
      continue;
    }
    const std::string name = op->UsageContext ? op->UsageContext->ExampleName : "";
    int examples = 0;
    // A set prints each reference kind once and in sorted order, so the line doesn't depend on the
    // order in which the examples are visited.
    std::set<std::string> refs;
    // Counts the examples whose name is the step's example name, since an operation may also carry
    // examples that belong to other tests. Reference kinds are collected from the example itself
    // and from its replacements.
    auto look = [&](const std::shared_ptr<ast::Examples>& list) {
      if (!list) return;
      for (const auto& e : *list)
        if (e && e->Name() == name) {
          ++examples;
          if (e->Reference) refs.insert(e->Reference->Type);
          for (const auto& r : e->Replacements)
            if (r && r->Value && r->Value->Reference) refs.insert(r->Value->Reference->Type);
        }
    };
    // Only the request side is counted: the body first, then path, query and header parameters.
    // Example values of responses don't add to the number.
    if (op->Operation->Request) {
      look(op->Operation->Request->Examples);
      if (op->Operation->Request->Params)
        for (auto* params : {&op->Operation->Request->Params->PathParams, &op->Operation->Request->Params->QueryParams,
                             &op->Operation->Request->Params->HeaderParams})
          for (const auto& p : *params) look(p.Examples);
    }
    // A step with one assertion whose name occurs on three request examples reads "op
    // findPetsByStatus a1 e3". A step without a usage context counts as having no assertions.
    out += "op " + op->Operation->ID + " a" + std::to_string(op->UsageContext ? op->UsageContext->Assertions.size() : 0) +
           " e" + std::to_string(examples);
    for (const auto& r : refs) out += " " + r;
    out += "; ";
  }
  // Removes the last "; ". The size check matters for a workflow without steps, where the
  // subtraction would wrap around.
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

TEST(TestGeneration, ArazzoExamplesTable) {
  const stdfs::path dir = support::testing::SharedSuite("arazzo/examples");
  if (dir.empty()) GTEST_SKIP() << "the shared Arazzo examples are absent";
  ::openapi::arazzo::RegisterTypes();
  // One pair of files from the shared examples and the complete result expected for it. The
  // comparison is exact: an additional workflow, or a reason that is repeated, missing or in
  // another place, fails the row.
  struct Row {
    const char* arazzo;
    const char* openapi;
    // Workflow id -> the steps (Describe) and the incomplete reasons.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> want;
  };
  // Each step: "op <ID> a<assertions> e<examples named for the step>" or "wf <id>"; "none" for
  // the placeholder of a workflow whose steps all failed.
  const std::vector<Row> rows = {
      {"pet-coupons.arazzo.yaml", "pet-coupons.openapi.yaml",
       {
           {"apply-coupon",
            {"none",
             {"workflow apply-coupon has input reference which is currently unsupported",
              "workflow step apply-coupon.find-pet referencing operation findPetsByTags does not contain query parameter pet_tags",
              "workflow step apply-coupon.find-coupons referencing operation getPetCoupons does not contain path parameter pet_id",
              "workflow step apply-coupon.find-coupons referencing operation getPetCoupons missing required path parameter petId",
              "workflow step place-order.place-order referencing operation placeOrder with expression in requestBody targeting unresolved input schema",
              "workflow step place-order.place-order referencing operation placeOrder with expression in requestBody targeting unresolved input schema",
              "workflow step place-order.place-order referencing operation placeOrder with expression in requestBody targeting unresolved input schema",
              "workflow place-order with expression in output workflow_order_id referencing step with no response body assertion",
              "workflow apply-coupon with expression in output apply_coupon_pet_order_id referencing output my_order_id with unsupported expression type outputs"}}},
           {"buy-available-pet",
            {"op findPetsByStatus a1 e3",
             {"workflow buy-available-pet has input reference which is currently unsupported",
              "workflow step place-order.place-order referencing operation placeOrder with expression in requestBody targeting unresolved input schema",
              "workflow step place-order.place-order referencing operation placeOrder with expression in requestBody targeting unresolved input schema",
              "workflow step place-order.place-order referencing operation placeOrder with expression in requestBody targeting unresolved input schema",
              "workflow place-order with expression in output workflow_order_id referencing step with no response body assertion",
              "workflow buy-available-pet with expression in output buy_pet_order_id referencing output my_order_id with unsupported expression type outputs"}}},
           {"place-order",
            {"none",
             {"workflow step place-order.place-order referencing operation placeOrder with expression in requestBody targeting unresolved input schema",
              "workflow step place-order.place-order referencing operation placeOrder with expression in requestBody targeting unresolved input schema",
              "workflow step place-order.place-order referencing operation placeOrder with expression in requestBody targeting unresolved input schema",
              "workflow place-order with expression in output workflow_order_id referencing step with no response body assertion"}}},
       }},
      {"bnpl-arazzo.yaml", "bnpl-openapi.yaml",
       {
           {"ApplyForLoanAtCheckout",
            {"op findEligibleProducts a1 e1; op getTermsAndConditions a1 e0; op createBnplTransaction a1 e1",
             {"workflow step ApplyForLoanAtCheckout.createCustomer contains criterion simple with invalid condition",
              "workflow step ApplyForLoanAtCheckout.authenticateCustomerAndAuthorizeLoan referencing operation getAuthorization does not contain query parameter redirectAuthToken",
              "workflow step ApplyForLoanAtCheckout.authenticateCustomerAndAuthorizeLoan referencing operation getAuthorization missing required query parameter AuthorizationToken",
              "workflow step ApplyForLoanAtCheckout.retrieveFinalizedPaymentPlan with expression in parameter references empty output loanTransactionId",
              "workflow step ApplyForLoanAtCheckout.updateOrderStatus with expression in parameter references empty output loanTransactionId",
              "workflow ApplyForLoanAtCheckout with expression in output finalizedPaymentPlan referencing unresolved step retrieveFinalizedPaymentPlan"}}},
       }},
      {"oauth.arazzo.yaml", "oauth.openapi.yaml",
       {
           {"authorization-code-flow",
            {"none",
             {"workflow step authorization-code-flow.browser-authorize with expression in parameter referencing input client_id with no examples",
              "workflow step authorization-code-flow.browser-authorize with expression in parameter referencing input redirect_uri with no examples",
              "workflow step authorization-code-flow.browser-authorize does not contain $contentType successCriteria and required for response body assertion",
              "workflow step authorization-code-flow.get-access-token referencing operation get-token with expression in requestBody referencing unresolved step browser-authorize",
              "workflow step authorization-code-flow.get-access-token referencing operation get-token with expression in requestBody targeting unresolved input schema",
              "workflow step authorization-code-flow.get-access-token referencing operation get-token with expression in requestBody targeting unresolved input schema",
              "workflow step authorization-code-flow.get-access-token referencing operation get-token with expression in requestBody targeting unresolved input schema",
              "workflow step authorization-code-flow.get-access-token does not contain $contentType successCriteria and required for response body assertion",
              "workflow authorization-code-flow with expression in output access_token referencing unresolved step get-access-token",
              "workflow authorization-code-flow with expression in output refresh_token referencing unresolved step get-access-token",
              "workflow authorization-code-flow with expression in output expires_in referencing unresolved step get-access-token"}}},
           {"client-credentials-flow",
            {"none",
             {"workflow step client-credentials-flow.get-client-creds-token referencing operation get-token with expression in requestBody targeting unresolved input schema",
              "workflow step client-credentials-flow.get-client-creds-token referencing operation get-token with expression in requestBody targeting unresolved input schema",
              "workflow step client-credentials-flow.get-client-creds-token contains unsupported criterion type jsonpath",
              "workflow client-credentials-flow with expression in output access_token referencing step with no response body assertion"}}},
           {"refresh-token-flow",
            {"none",
             {"workflow step authorization-code-flow.browser-authorize does not contain $contentType successCriteria and required for response body assertion",
              "workflow step authorization-code-flow.get-access-token referencing operation get-token with expression in requestBody referencing unresolved step browser-authorize",
              "workflow step authorization-code-flow.get-access-token referencing operation get-token with expression in requestBody targeting unresolved input schema",
              "workflow step authorization-code-flow.get-access-token referencing operation get-token with expression in requestBody targeting unresolved input schema",
              "workflow step authorization-code-flow.get-access-token referencing operation get-token with expression in requestBody targeting unresolved input schema",
              "workflow step authorization-code-flow.get-access-token does not contain $contentType successCriteria and required for response body assertion",
              "workflow authorization-code-flow with expression in output access_token referencing unresolved step get-access-token",
              "workflow authorization-code-flow with expression in output refresh_token referencing unresolved step get-access-token",
              "workflow authorization-code-flow with expression in output expires_in referencing unresolved step get-access-token",
              "workflow step refresh-token-flow.do-the-refresh referencing operation get-token with expression in requestBody referencing output my_refresh_token with unsupported expression type outputs",
              "workflow step refresh-token-flow.do-the-refresh contains unsupported criterion type jsonpath",
              "workflow refresh-token-flow with expression in output access_token referencing unresolved step do-the-refresh",
              "workflow refresh-token-flow with expression in output refresh_token referencing unresolved step do-the-refresh",
              "workflow refresh-token-flow with expression in output expires_in referencing unresolved step do-the-refresh"}}},
       }},
      {"FAPI-PAR.arazzo.yaml", "FAPI-PAR.openapi.yaml",
       {
           {"OIDC-PAR-AuthzCode",
            {"none",
             {"workflow step OIDC-PAR-AuthzCode.PARStep with operationId using runtime expression not currently supported",
              "workflow step OIDC-PAR-AuthzCode.AuthzCodeStep with operationId using runtime expression not currently supported",
              "workflow step OIDC-PAR-AuthzCode.TokenStep with operationId using runtime expression not currently supported",
              "workflow OIDC-PAR-AuthzCode with expression in output access_token referencing unresolved step TokenStep"}}},
       }},

  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arazzo);
    const std::string text = ReadText(dir / row.openapi);
    auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), text);
    ASSERT_TRUE(loaded && loaded->first);
    document::DocumentInfo info{.Doc = loaded->first, .Schema = text, .SchemaPath = row.openapi, .IsRemote = false,
                                .Validator = nullptr};
    auto built = testing::BuildValidationOnly(document::WithEmbedded(support::Context()), info, "typescript");
    ASSERT_FALSE(built.Err) << built.Err.Message();
    // The Arazzo file is copied into an in-memory file system at the place under the output folder
    // where the tests document is kept, so the shared example on disk is not touched.
    auto mem = support::fs::NewMemFS();
    ASSERT_FALSE(mem->MkdirAll("/t/.vantorel"));
    ASSERT_FALSE(mem->WriteFile("/t/.vantorel/tests.arazzo.yaml", ReadText(dir / row.arazzo)));
    auto& g = *built.Gen;
    g.subsystem->Config->Generation.Tests.GenerateTests = true;
    const support::Context ctx = logging::WithWarningLogger(logging::WithLogger(support::Context(), g.log), g.warningLogger);
    auto doc = tests::ManageArazzoDoc(ctx, tests::ManageArazzoDocOptions{.OutDir = "/t", .OpenAPIDocPath = row.openapi,
                                                                        .AST = built.Tree, .FileSystem = mem.get(),
                                                                        .LockFile = std::make_shared<lf::LockFile>(),
                                                                        .IsInternalTestSpec = false, .LoadOnly = true,
                                                                        .Config = g.subsystem->Config});
    // Three things are checked in turn: that the call succeeded, that the result isn't null and
    // that it holds a document. The error text is read only when the call failed.
    ASSERT_TRUE(doc && *doc && (*doc)->Doc) << (doc ? "" : doc.error().Message());
    // Built with the aliasing constructor from an empty pointer, so it owns nothing and deletes
    // nothing. The subsystem still belongs to the generator in `built`, which has to outlive
    // `sub`.
    std::shared_ptr<subsystem::Subsystem> sub(std::shared_ptr<void>(), g.subsystem.get());
    auto groups = tests::PopulateTests(ctx, tests::PopulateTestsOptions{.AST = built.Tree, .DocInfo = *doc, .Subsystem = sub,
                                                                        .Target = g.target, .InternalTestGroupName = "",
                                                                        .OutDir = "/t"});
    // Keyed by test name across all groups, so the grouping itself is not compared.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> got;
    for (const auto& group : groups)
      for (const auto& t : group->Tests) got[t->Name] = {Describe(*t), t->Incomplete};
    // With the variable set, each result is also printed as a tab-separated row: file, workflow,
    // steps, then the reasons. The comparison below still runs.
    if (std::getenv("VANTOREL_PRINT_TABLE"))
      for (const auto& [k, v] : got) {
        std::printf("ROW\t%s\t%s\t%s", row.arazzo, k.c_str(), v.first.c_str());
        for (const auto& m : v.second) std::printf("\t%s", m.c_str());
        std::printf("\n");
      }
    EXPECT_EQ(got, row.want);
  }
}

}  // namespace
}  // namespace generator::generate

namespace generator::generate {
namespace {

// Stands in for test generation: counts its calls and answers `err`.
class RecordingTests final : public TestGenerator {
 public:
  support::Error err;
  // Never reset, so it adds up over all runs that use the same object.
  std::atomic<int> calls{0};
  support::Error ResolveTests(const support::Context&, Generator& g, AST&, const document::DocumentInfo& doc) override {
    ++calls;
    // Copies are kept because the document info and the generator are only references, while the
    // test reads these values after the run has ended.
    seenPath = doc.SchemaPath;
    seenOut = g.outDir;
    return err;
  }
  std::string seenPath, seenOut;
};

class TestStepOfARun : public testutil::GenerateTest {};

TEST_F(TestStepOfARun, RunsOnceWhenTheTargetSupportsTestsAndItsErrorEndsTheRun) {
  // The default catalogue applies to the whole process, so the previous one is kept here and put
  // back before the last part of the test, which needs the target's own features.
  auto previous = subsystem::DefaultCatalogue();
  subsystem::SetDefaultCatalogue(std::make_shared<testing::AllFeaturesCatalogue>(previous));
  auto seam = std::make_shared<RecordingTests>();
  Services services = fixture::NewServices(engine_);
  services.Tests = seam;
  // The log sink ignores what it is given, so the error provoked in the second run doesn't clutter
  // the test output.
  auto made = New({WithServices(services), WithLogger(logging::NewWriterLogger(logging::Level::Error, [](std::string_view) {}, {}))});
  ASSERT_TRUE(made);
  Errors errs = Run(**made, testutil::Doc(testutil::kThreeOps));
  EXPECT_TRUE(errs.empty()) << Messages(errs);
  EXPECT_EQ(seam->calls.load(), 1);
  EXPECT_EQ(seam->seenPath, "openapi.yaml");
  EXPECT_EQ(seam->seenOut, out_);

  // The generators get the same seam object through `services`, so setting the error here affects
  // the next run without building new services.
  seam->err = support::New("tests document broken");
  auto again = New({WithServices(services), WithLogger(logging::NewWriterLogger(logging::Level::Error, [](std::string_view) {}, {}))});
  ASSERT_TRUE(again);
  errs = Run(**again, testutil::Doc(testutil::kThreeOps));
  ASSERT_FALSE(errs.empty());
  EXPECT_NE(Messages(errs).find("tests document broken"), std::string::npos) << Messages(errs);
  subsystem::SetDefaultCatalogue(previous);

  // The toy target's own features do not include tests: no call.
  seam->err = {};
  auto plain = New({WithServices(services), WithLogger(logging::NewWriterLogger(logging::Level::Error, [](std::string_view) {}, {}))});
  ASSERT_TRUE(plain);
  errs = Run(**plain, testutil::Doc(testutil::kThreeOps));
  EXPECT_TRUE(errs.empty()) << Messages(errs);
  // Still the 2 calls of the earlier runs. The count is what proves that the step was left out,
  // since a call that succeeded would leave the errors empty too.
  EXPECT_EQ(seam->calls.load(), 2);
}

}  // namespace
}  // namespace generator::generate

namespace generator::generate {
namespace {

// The operation index as the AST walk gives it.
tests::OperationIndex WalkIndex(ast::AST& tree, bool webhooks) {
  // Builds the expected index by visiting every operation of the tree and filing it under its
  // original id. Operations with the same id stay in the order of the walk, and the entries are
  // pointers into `tree`, so the index must not outlive it.
  tests::OperationIndex out;
  ast::Matchers m;
  m.Operation = [&](ast::Operation* op) -> support::Error {
    // Webhook operations are filed only when asked for; other operations always are. Returning no
    // error lets the walk continue.
    if (!op->Webhook || webhooks) out[op->OriginalID].push_back(op);
    return {};
  };
  (void)ast::Walk(tree, [&](ast::Node node, const ast::Ancestors&, ast::AST&) { return node.Match(m); });
  return out;
}

TEST(TestGeneration, OperationIndexIsTheWalks) {
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are absent";
  for (const char* rel : {"3.0/yaml/petstore.yaml", "3.1/yaml/webhooks.yaml", "3.1/yaml/train-travel.yaml",
                          "3.0/yaml/request-examples.yaml"}) {
    SCOPED_TRACE(rel);
    const std::string text = ReadText(root / rel);
    auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), text);
    ASSERT_TRUE(loaded && loaded->first);
    document::DocumentInfo info{.Doc = loaded->first, .Schema = text, .SchemaPath = rel, .IsRemote = false,
                                .Validator = nullptr};
    auto built = testing::BuildValidationOnly(document::WithEmbedded(support::Context()), info, "typescript");
    ASSERT_FALSE(built.Err) << built.Err.Message();
    for (bool webhooks : {false, true}) {
      auto got = tests::GetOperationsByID(*built.Tree, tests::GetOperationsByIDOptions{.IncludeWebhooks = webhooks});
      // Compares ids, the operations under each id and their order. Since the entries are
      // pointers, both sides have to refer to the same nodes of the tree, not merely to equal
      // ones.
      EXPECT_EQ(got, WalkIndex(*built.Tree, webhooks));
      // Only the run with webhooks has to find something: a document that describes nothing but
      // webhooks rightly gives an empty index without them.
      if (webhooks) {
        EXPECT_FALSE(got.empty());
      }
    }
  }
}

}  // namespace
}  // namespace generator::generate
