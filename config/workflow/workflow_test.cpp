/*
 * Exercises the workflow configuration model and the functions that load, save, lock and migrate
 * it. YAML text is decoded into model values by `Read`, changed or validated, and compared as
 * exact error text or as text written back by `Yaml`. The load, save and lock tests put fixture
 * texts into an in-memory file system and compare the stored text afterwards. The location test
 * instead needs a real temporary directory and swaps HOME while it runs. Environment variables
 * belong to the whole process, so a test that depends on one sets or clears it before the calls
 * that read it.
 */
#include "config/workflow/workflow.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "config/internal/testing/memfs_test.h"
#include "config/workflow/load.h"
#include "support/reflect/codec.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace wf = config::workflow;
namespace sr = support::reflect;
using config::testing::Get;
using config::testing::Put;

// Reads in binary mode because the save and lock tests compare stored files with this text byte
// for byte. A file that cannot be opened yields an empty string rather than an error, so a wrong
// name shows up later as a failed comparison or load.
std::string Fixture(const char* name) {
  std::ifstream in(support::testing::SourcePath(std::string("config/testdata/") + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes into a value-initialised T and returns the first error, from the parser or from the
// decoder. It does not call Validate, so a value that breaks the model's rules still comes back
// and the caller can check Validate on its own.
template <class T>
support::Result<T> Read(std::string_view text) {
  T out{};
  auto doc = support::yaml::Parse(text);
  if (!doc) return std::unexpected(doc.error());
  if (auto err = sr::DecodeNode(**doc, out)) return std::unexpected(err);
  return out;
}
// An encoding failure comes back as text starting with "error: ", so one string comparison covers
// both outcomes. The indent of 4 matches the layout the save tests expect in workflow files.
template <class T>
std::string Yaml(const T& v) {
  auto n = sr::EncodeNode(v);
  if (!n) return "error: " + n.error().Message();
  return *support::yaml::Emit(**n, {.Indent = 4});
}

// Kept as a std::string so that joining it with a literal builds a location or an expected
// message.
const std::string kRegistry(wf::kRegistryPrefix);

// Sets nothing but the locations, in the given order. Output and auth stay unset, so output paths
// in the tests below are derived from the inputs unless a test sets Output itself.
wf::Source Inputs(std::initializer_list<std::string> locations) {
  wf::Source s;
  for (const auto& l : locations) {
    wf::Document d;
    d.Location = l;
    s.Inputs.push_back(d);
  }
  return s;
}

TEST(Workflow, ModelRules) {
  // An empty version becomes "latest" and a bare number gains a "v", while one that has it is not
  // prefixed twice. Case matters: "Latest" turns into "vLatest" and is not taken for the special
  // word.
  const std::pair<std::string, std::string> versions[] = {{"", "latest"}, {"1.2.3", "v1.2.3"}, {"v1.2.3", "v1.2.3"},
                                                          {"pinned", "pinned"}, {"Latest", "vLatest"}};
  for (const auto& [in, out] : versions) EXPECT_EQ(wf::Version(in).String(), out) << in;

  // An Error converts to true when it holds a failure, so EXPECT_FALSE around a validation or save
  // call means that it succeeded. A secret has to be a reference from its first character on: the
  // leading space in " $X" is enough to reject it.
  for (const char* ok : {"$", "$TOKEN", "${TOKEN}"}) EXPECT_FALSE(wf::validateSecret(ok)) << ok;
  for (const char* bad : {"", "abc$X", " $X", "literal"}) {
    auto err = wf::validateSecret(bad);
    ASSERT_TRUE(err) << bad;
    EXPECT_EQ(err.Message(), "secret must be a environment variable reference (ie $MY_SECRET)");
  }
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ((wf::Dependent{"", "git clone x"}.Validate().Message()), "remote must have a location");

  // An overlay is one of two forms, told apart by its keys. With both keys present the fallback
  // form wins and Document stays empty. With neither key, decoding fails, and so does encoding an
  // overlay that has no form set.
  auto both = Read<wf::Overlay>("location: a.yaml\nfallbackCodeSamplesLanguage: go\n");
  ASSERT_TRUE(both.has_value());
  EXPECT_TRUE(both->FallbackCodeSamples && !both->Document);
  EXPECT_EQ(Read<wf::Overlay>("other: 1\n").error().Message(), "failed to unmarshal Overlay");
  EXPECT_FALSE(Read<wf::Overlay>("just text\n").has_value());
  EXPECT_EQ(Yaml(wf::Overlay{}), "error: failed to marshal Overlay");

  // The auth keys sit beside the location in YAML but form one optional Auth in the model. A
  // header alone is enough to create it, and the missing secret is then written back as an empty
  // string.
  auto doc = Read<wf::Document>("location: https://x/api.yaml\nauthHeader: X-Key\n");
  ASSERT_TRUE(doc->Auth.has_value());
  EXPECT_EQ(Yaml(*doc), "location: https://x/api.yaml\nauthHeader: X-Key\nauthSecret: \"\"\n");

  wf::Workflow empty;
  empty.Version = "1.0.0";
  // Sources and targets are written even when empty, while the unset vantorelVersion leaves no
  // line.
  EXPECT_EQ(Yaml(empty), "workflowVersion: 1.0.0\nsources: {}\ntargets: {}\n");
  // An explicit false has to survive the round trip, since it is different from an absent key: the
  // transformation rule counts which keys are set, not which are true.
  auto t = Read<wf::Transformation>("removeUnused: false\n");
  EXPECT_EQ(Yaml(*t), "removeUnused: false\n");
}

TEST(Workflow, LocationKinds) {
  // mkdtemp overwrites the trailing X characters in place, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/vantorel-wf-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // lookups below.
  std::ofstream(dir + "/api.yaml") << "openapi: 3.1.0\n";
  const char* home = std::getenv("HOME");
  // Copied before setenv runs, because the pointer from getenv may no longer be valid once the
  // variable changes.
  const std::string saved_home = home ? home : "";
  ::setenv("HOME", dir.c_str(), 1);
  struct Case {
    std::string location;
    wf::LocationKind kind;
  };
  // The prefix "source:" decides by itself, even with no name after it, whereas plain "source" is
  // looked up as a path and is missing. A registry location is recognised without a scheme. "~/"
  // is resolved through HOME, which now points at the temporary directory, but "~\" is not.
  const Case cases[] = {
      {"source:", wf::LocationKind::SourceRef},
      {"source", wf::LocationKind::Missing},
      {"source:other", wf::LocationKind::SourceRef},
      {kRegistry + "acme/main/petstore", wf::LocationKind::Registry},
      {"https://example.com/openapi.yaml", wf::LocationKind::Remote},
      {"does/not/exist.yaml", wf::LocationKind::Missing},
      {"/does/not/exist.yaml", wf::LocationKind::Missing},  // no scheme: never fetched
      {dir + "/api.yaml", wf::LocationKind::Local},
      {"~/api.yaml", wf::LocationKind::Local},
      {"~\\api.yaml", wf::LocationKind::Missing},
  };
  for (const auto& c : cases) EXPECT_EQ(wf::getFileStatus(c.location), c.kind) << c.location;

  // A single local input is its own output, returned as written: the "~" is not expanded even
  // though the file is found through it.
  wf::Source local = Inputs({"~/api.yaml"});
  EXPECT_EQ(*local.GetOutputLocation(), "~/api.yaml");
  ::setenv("HOME", saved_home.c_str(), 1);
  (void)support::fs::OS().RemoveAll(dir);
}

TEST(Workflow, SourcePaths) {
  ::setenv("VANTOREL_TEST_HOST", "example.com", 1);
  // A single remote input gets a path in the temp directory. This URL has no extension, so the
  // name falls back to .yaml; the next case shows that .json in a URL is kept.
  wf::Source remote = Inputs({"https://${VANTOREL_TEST_HOST}/spec"});
  const std::string out = *remote.GetOutputLocation();
  EXPECT_TRUE(out.ends_with(".yaml") && out.find("/.vantorel/temp/registry_") != std::string::npos) << out;
  wf::Source json = Inputs({"https://example.com/v1/openapi.json"});
  EXPECT_TRUE(json.GetOutputLocation()->ends_with(".json"));

  // Two inputs need a merged file of their own. Its name ends in .json here, like the first input,
  // although the second is YAML.
  wf::Source two = Inputs({"a.json", "b.yaml"});
  const std::string merged = *two.GetOutputLocation();
  EXPECT_TRUE(support::fs::Base(merged).starts_with("output_") && merged.ends_with(".json")) << merged;
  EXPECT_EQ(merged, *two.GetOutputLocation());  // derived from the locations only
  // An explicit Output takes precedence over the derived name and is returned unchanged.
  two.Output = "out/final.yml";
  EXPECT_EQ(*two.GetOutputLocation(), "out/final.yml");
  // The extension now follows Output, so it is .yml and no longer .json. The name is 6 characters
  // of "merge_", 10 that vary and 4 of ".yml", 20 in all. Each of the two calls gives a different
  // path, so a caller has to keep the result to find its file again.
  const std::string m1 = two.GetTempMergeLocation(), m2 = two.GetTempMergeLocation();
  EXPECT_TRUE(m1.ends_with(".yml") && support::fs::Base(m1).size() == std::string("merge_").size() + 10 + 4) << m1;
  EXPECT_NE(m1, m2);

  // VANTOREL_TEST_HOST is set at the top of this test, so a message that used the expanded
  // location would show example.com and fail the comparison.
  wf::Source missing = Inputs({"nope/${VANTOREL_TEST_HOST}.yaml"});
  auto err = missing.Validate();
  ASSERT_TRUE(err);
  // The location as written, never with its references filled in.
  EXPECT_EQ(err.Message(), "failed to get output location: input file nope/${VANTOREL_TEST_HOST}.yaml does not exist");
}

TEST(Workflow, EntryValidation) {
  struct Case {
    std::string yaml;
    std::string error;  // "" when valid
  };
  // Messages gather context from the outside in, with entries counted from 0. The auth rules run
  // before the file is looked up: missing.yaml is reported for its auth, not for being absent. A
  // key counts as set even when its value is false, so `removeUnused: false` with `cleanup: true`
  // makes two operations, and `include: false` with `exclude: false` is a conflict. The operations
  // text " , " splits into blanks alone and so counts as empty.
  const Case sources[] = {
      {"inputs: []\n", "no inputs found"},
      {"inputs:\n  - location: \"\"\n", "failed to validate input 0: location is required"},
      {"inputs:\n  - location: source:a\n    authHeader: X\n", "failed to validate input 0: auth is not supported for source references"},
      {"inputs:\n  - location: missing.yaml\n    authHeader: X\n    authSecret: $S\n",
       "failed to validate input 0: auth is only supported for remote documents"},
      {"inputs:\n  - location: https://x/a.yaml\n    authHeader: X\n    authSecret: literal\n",
       "failed to validate input 0: failed to validate authSecret: secret must be a environment variable reference (ie $MY_SECRET)"},
      {"inputs:\n  - location: https://x/a.yaml\noverlays:\n  - fallbackCodeSamplesLanguage: \"\"\n",
       "failed to validate overlay 0: failed to validate overlay fallbackCodeSamples: fallbackCodeSamplesLanguage is required"},
      {"inputs:\n  - location: https://x/a.yaml\ntransformations:\n  - removeUnused: false\n    cleanup: true\n",
       "failed to validate transformation 0: transformation must have exactly one of removeUnused, filterOperations, cleanup, format, "
       "jqSymbolicExecution, normalize"},
      {"inputs:\n  - location: https://x/a.yaml\ntransformations:\n  - {}\n",
       "failed to validate transformation 0: transformation must have exactly one of removeUnused, filterOperations, cleanup, format, "
       "jqSymbolicExecution, normalize"},
      {"inputs:\n  - location: https://x/a.yaml\ntransformations:\n  - filterOperations:\n      operations: \" , \"\n",
       "failed to validate transformation 0: filterOperations.operations must not be empty"},
      {"inputs:\n  - location: https://x/a.yaml\ntransformations:\n  - filterOperations:\n      operations: a\n      include: false\n      exclude: false\n",
       "failed to validate transformation 0: filterOperations.include and filterOperations.exclude cannot both be set"},
      {"inputs:\n  - location: https://x/a.yaml\nregistry:\n  location: other.example/acme/main/x\n",
       "failed to validate registry: registry location must begin with " + kRegistry},
      {"inputs:\n  - location: https://x/a.yaml\n    authHeader: X\n    authSecret: $S\n", ""},
  };
  for (const auto& c : sources) {
    auto s = Read<wf::Source>(c.yaml);
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(s.has_value()) << c.yaml << s.error().Message();
    auto err = s->Validate();
    EXPECT_EQ(err ? err.Message() : "", c.error) << c.yaml;
  }

  // Operations may be separated by commas or written as a dash list inside one string. Surrounding
  // spaces are trimmed and blank items dropped, so "getPets, ,createPet" gives two names, not
  // three.
  const std::pair<std::string, std::vector<std::string>> ops[] = {
      {"getPets, ,createPet", {"getPets", "createPet"}},
      {"- getPets\n- createPet\n", {"getPets", "createPet"}},  // the first item is kept
      {"\n  - a\n  -   b  \n", {"a", "b"}},
  };
  for (const auto& [text, want] : ops) EXPECT_EQ((wf::FilterOperationsOptions{text, {}, {}}.ParseOperations()), want) << text;
}

TEST(Workflow, Registry) {
  wf::SourceRegistry r{wf::SourceRegistryLocation(kRegistry + "acme/main/petstore"), {}};
  EXPECT_FALSE(r.Validate());
  wf::SourceRegistry https{wf::SourceRegistryLocation("https://" + kRegistry + "acme/main/petstore"), {}};
  EXPECT_FALSE(https.Validate());
  EXPECT_EQ(https.Location.Namespace(), "acme/main/petstore");
  EXPECT_EQ(https.Location.NamespaceName(), "petstore");
  // The namespace needs exactly three segments; two and four are refused with the same message.
  for (std::string bad : {"acme/petstore", "acme/main/petstore/extra"}) {
    wf::SourceRegistry b{wf::SourceRegistryLocation(kRegistry + bad), {}};
    EXPECT_EQ(b.Validate().Message(), "registry location should look like " + kRegistry + "<org>/<workspace>/<image>");
  }
  // ParseRegistryLocation splits without validating: a missing reference and a missing image both
  // come back as empty strings. After "@" the whole digest is the reference, including its own
  // colon, so "sha256:ab12" is not cut at the ":".
  const std::pair<std::string, std::vector<std::string>> parses[] = {
      {"acme/main/petstore@sha256:ab12", {"acme", "main", "petstore", "sha256:ab12"}},
      {"acme/main/petstore:stable", {"acme", "main", "petstore", "stable"}},
      {"acme/main/petstore", {"acme", "main", "petstore", ""}},
      {"acme/main/", {"acme", "main", "", ""}},
  };
  for (const auto& [loc, want] : parses) {
    wf::SourceRegistry p{wf::SourceRegistryLocation(kRegistry + loc), {}};
    auto parts = p.ParseRegistryLocation();
    ASSERT_TRUE(parts.has_value()) << loc;
    const std::vector<std::string> got = {parts->Org, parts->Workspace, parts->Image, parts->Reference};
    EXPECT_EQ(got, want) << loc;
  }
  // Unlike ParseRegistryLocation, which leaves a missing reference empty, this parser fills in
  // "latest".
  auto ref = wf::ParseVantorelRegistryReference(kRegistry + "acme/main/petstore");
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(ref->NamespaceID, "acme/main/petstore");
  EXPECT_EQ(ref->Reference, "latest");
  EXPECT_EQ(wf::ParseVantorelRegistryReference(kRegistry + "acme/main/p@sha256:ff")->Reference, "sha256:ff");
  EXPECT_FALSE(wf::ParseVantorelRegistryReference("https://" + kRegistry + "acme/main/petstore"));
  EXPECT_FALSE(wf::ParseVantorelRegistryReference(kRegistry + "a/b/c/d"));
  wf::SourceRegistry set;
  EXPECT_FALSE(set.SetNamespace("acme/main/petstore"));
  // The location is stored even though an error is returned, so a caller cannot take a failure to
  // mean that the old value is still there.
  EXPECT_TRUE(set.SetNamespace("acme"));
  EXPECT_EQ(set.Location.str(), kRegistry + "acme");
}

TEST(Workflow, TargetsAndPublishing) {
  const std::vector<std::string> supported = {"go", "python", "java", "mcp-typescript", "typescript"};
  // With no named sources, a target's source is judged as a location in its own right: a URL
  // passes, a path has to exist, and "source:nobody" passes although nothing has that name.
  const std::map<std::string, wf::Source> sources;
  struct Case {
    std::string yaml;
    std::string error;
    // Checked whether or not validation succeeds, because IsPublished looks at which settings are
    // present and not at whether they are valid. A row may therefore have both an error and true.
    bool published;
  };
  // Publishing settings count only for the matching target: an npm block under go is neither
  // validated nor published. Java counts as published once its four values are present, even if
  // one is a literal that validation rejects. Trusted publishing needs no token, but when it is
  // false and there is no token, nothing is published. The code samples extension is
  // case-sensitive, so .yml passes and .YAML does not. `disabled: true` skips the output check.
  // `omit: false` beside a fixedValue is still a conflict, as both are set. An unsupported
  // language is reported before its source is looked up.
  const Case cases[] = {
      {"target: go\nsource: https://x/a.yaml\npublish:\n  npm:\n    token: literal\n", "", false},
      {"target: python\nsource: https://x/a.yaml\npublish:\n  pypi:\n    useTrustedPublishing: true\n    token: $T\n",
       "failed to validate publish: pypi token should not be provided when using trusted publishing", true},
      {"target: python\nsource: https://x/a.yaml\npublish:\n  pypi:\n    useTrustedPublishing: false\n", "", false},
      {"target: python\nsource: https://x/a.yaml\npublish:\n  pypi:\n    useTrustedPublishing: true\n", "", true},
      {"target: java\nsource: https://x/a.yaml\npublish:\n  java:\n    ossrhUsername: u\n",
       "failed to validate publish: java publishing requires ossrhUsername, ossrhPassword, gpgSecretKey, and gpgPassPhrase", false},
      {"target: java\nsource: https://x/a.yaml\npublish:\n  java:\n    ossrhUsername: u\n    ossrhPassword: p\n    gpgSecretKey: $K\n    gpgPassPhrase: $P\n",
       "failed to validate publish: failed to validate ossrhPassword: secret must be a environment variable reference (ie $MY_SECRET)", true},
      {"target: mcp-typescript\nsource: https://x/a.yaml\npublish:\n  mcpRegistry:\n    auth: github-oidc\n", "", true},
      {"target: mcp-typescript\nsource: https://x/a.yaml\npublish:\n  mcpRegistry:\n    auth: GitHub\n",
       "failed to validate publish: mcpRegistry auth must be 'github-oidc', 'github', or 'dns'", true},
      {"target: typescript\nsource: https://x/a.yaml\npublish:\n  npm:\n    token: abc\n",
       "failed to validate publish: failed to validate npm token: secret must be a environment variable reference (ie $MY_SECRET)", true},
      {"target: go\nsource: https://x/a.yaml\ncodeSamples:\n  output: samples.json\n",
       "failed to validate target: code samples output must be a yaml file", false},
      {"target: go\nsource: https://x/a.yaml\ncodeSamples:\n  output: samples.YAML\n",
       "failed to validate target: code samples output must be a yaml file", false},
      {"target: go\nsource: https://x/a.yaml\ncodeSamples:\n  output: samples.yml\n", "", false},
      {"target: go\nsource: https://x/a.yaml\ncodeSamples: {}\n", "failed to validate target: code samples output must be a yaml file", false},
      {"target: go\nsource: https://x/a.yaml\ncodeSamples:\n  disabled: true\n  style: odd\n", "", false},
      {"target: go\nsource: https://x/a.yaml\ncodeSamples:\n  output: a.yaml\n  labelOverride:\n    omit: false\n", "", false},
      {"target: go\nsource: https://x/a.yaml\ncodeSamples:\n  output: a.yaml\n  labelOverride:\n    omit: false\n    fixedValue: x\n",
       "failed to validate target: code samples labelOverride cannot be both fixedValue and omit", false},
      {"target: go\nsource: ./missing.yaml\n", "source ./missing.yaml does not exist", false},
      {"target: go\nsource: /missing/abs.yaml\n", "source /missing/abs.yaml does not exist", false},
      {"target: go\nsource: source:nobody\n", "", false},
      {"target: swift\nsource: x\n", "target swift is not supported", false},
      {"target: \"\"\nsource: x\n", "target is required", false},
  };
  for (const auto& c : cases) {
    auto t = Read<wf::Target>(c.yaml);
    ASSERT_TRUE(t.has_value()) << c.yaml;
    auto err = t->Validate(supported, sources);
    EXPECT_EQ(err ? err.Message() : "", c.error) << c.yaml;
    EXPECT_EQ(t->IsPublished(), c.published) << c.yaml;
  }
}

TEST(Workflow, WholeWorkflowChecks) {
  // Takes the indented body of the sources block. value() throws if the text does not decode, so a
  // mistake in the YAML fails the test at once.
  auto with = [](std::string sources) { return Read<wf::Workflow>("workflowVersion: 1.0.0\nsources:\n" + sources).value(); };
  // The quotes keep 1.0 a string, since YAML reads it plain as a number. The workflow has no
  // sources either, so this also pins the order: the version is checked before the content.
  EXPECT_EQ(Read<wf::Workflow>("workflowVersion: \"1.0\"\n")->Validate({}).Message(), "unsupported workflow version: 1.0");
  // Dependents alone do not make a workflow; it needs a source or a target.
  EXPECT_EQ(Read<wf::Workflow>("workflowVersion: 1.0.0\ndependents:\n  d:\n    location: x\n")->Validate({}).Message(),
            "no sources or targets found");
  // The walk may start at either source, so both spellings of the same cycle are accepted.
  auto cycle = with("  a:\n    inputs: [{location: 'source:b'}]\n  b:\n    inputs: [{location: 'source:a'}]\n");
  const std::string msg = cycle.ValidateSourceDependencies().Message();
  EXPECT_TRUE(msg == "circular source dependency detected: a -> b -> a" || msg == "circular source dependency detected: b -> a -> b") << msg;
  EXPECT_EQ(with("  a:\n    inputs: [{location: 'source:a'}]\n").ValidateSourceDependencies().Message(),
            "circular source dependency detected: a -> a");
  EXPECT_EQ(with("  a:\n    inputs: [{location: 'source:missing'}]\n").ValidateSourceDependencies().Message(),
            "source \"a\" references unknown source \"missing\"");
  // A diamond is not a cycle: d is reached through b and again through c, but no path returns to
  // its start. A check that treated every source seen before as a cycle would wrongly refuse this.
  EXPECT_FALSE(with("  a:\n    inputs: [{location: 'source:b'}, {location: 'source:c'}]\n  b:\n    inputs: [{location: 'source:d'}]\n"
                    "  c:\n    inputs: [{location: 'source:d'}]\n  d:\n    inputs: [{location: 'https://x/d.yaml'}]\n")
                   .ValidateSourceDependencies());
  auto bad_input = with("  api:\n    inputs: [{location: ''}]\n");
  EXPECT_EQ(bad_input.Validate({}).Message(), "failed to validate source api: failed to validate input 0: location is required");

  // One target names an entry in sources and the other gives a path. GetTargetSource fills Source
  // for the first and only Location for the second, so callers have to check Source before using
  // it. An unknown target name is an error.
  auto w = Read<wf::Workflow>("workflowVersion: 1.0.0\nsources:\n  api:\n    inputs: [{location: 'https://x/a.yaml'}]\n"
                              "targets:\n  sdk:\n    target: go\n    source: api\n  direct:\n    target: go\n    source: ./openapi.yaml\n")
               .value();
  EXPECT_EQ(w.GetTargetSource("sdk")->Source->Inputs[0].Location.str(), "https://x/a.yaml");
  EXPECT_FALSE(w.GetTargetSource("direct")->Source.has_value());
  EXPECT_EQ(w.GetTargetSource("direct")->Location, "./openapi.yaml");
  EXPECT_EQ(w.GetTargetSource("nope").error().Message(), "target nope not found");
}

TEST(WorkflowFile, LoadFindsAndMergesTheOverride) {
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/p/.vantorel/workflow.yaml", Fixture("workflow.yaml"));
  Put(*fs, "/p/.vantorel/workflow.local.yaml", Fixture("workflow.local.yaml"));
  // The search climbs from the starting directory through its parents until it finds /p/.vantorel.
  auto loaded = wf::Load("/p/a/b/c", fs.get());
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  EXPECT_EQ(loaded->Path, "/p/.vantorel/workflow.yaml");
  const auto& w = loaded->Workflow;
  ASSERT_EQ(w.Sources.at("petstore").Inputs.size(), 1u);  // lists replaced whole
  EXPECT_EQ(w.Sources.at("petstore").Inputs[0].Location.str(), "./local/petstore.yaml");
  EXPECT_EQ(*w.Targets.at("typescript").Output, "./local-out");
  EXPECT_EQ(w.Targets.at("typescript").Source, "petstore");  // untouched by the override
  EXPECT_TRUE(*w.Targets.at("typescript").CodeSamples->Disabled);  // false does not clear true
  EXPECT_TRUE(w.Targets.contains("scratch"));

  // The error can still be matched as ErrNotExist, and its message names the path under the
  // starting directory rather than the last parent tried.
  auto none = wf::Load("/elsewhere", fs.get());
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(support::Is(none.error(), support::fs::ErrNotExist));
  EXPECT_TRUE(none.error().Message().ends_with(" in /elsewhere/.vantorel/workflow.yaml")) << none.error().Message();

  // An unclosed list makes the override unreadable. Load then fails as a whole instead of falling
  // back to the shared file, and the message says which of the two files is broken.
  Put(*fs, "/p/.vantorel/workflow.local.yaml", "sources: [\n");
  auto broken = wf::Load("/p", fs.get());
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().Message().starts_with("failed to unmarshal workflow.local.yaml: ")) << broken.error().Message();

  // Only the last path component is rewritten; the directory name that also contains workflow.yaml
  // stays as it is.
  EXPECT_EQ(wf::LocalOverridePath("/p/workflow.yaml.d/workflow.yaml"), "/p/workflow.yaml.d/workflow.local.yaml");

  wf::Workflow base = Read<wf::Workflow>("workflowVersion: 1.0.0\nsources: {}\n").value();
  // The merged-in text has no workflowVersion, which is fine because Read does not validate. Merge
  // adds a target to a base that had none.
  base.Merge(Read<wf::Workflow>("targets:\n  t:\n    target: go\n    source: x\n").value());
  EXPECT_TRUE(base.Targets.contains("t"));
}

// The shared file alone: nothing of the override, not even an unreadable one, and the same
// not-found and parse errors as `Load`.
TEST(WorkflowFile, LoadSharedIgnoresTheOverride) {
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/p/.vantorel/workflow.yaml", Fixture("workflow.yaml"));
  Put(*fs, "/p/.vantorel/workflow.local.yaml", Fixture("workflow.local.yaml"));
  auto shared = wf::LoadShared("/p/a", fs.get());
  ASSERT_TRUE(shared.has_value()) << shared.error().Message();
  EXPECT_EQ(shared->Path, "/p/.vantorel/workflow.yaml");
  EXPECT_FALSE(shared->Workflow.Targets.contains("scratch"));
  EXPECT_NE(shared->Workflow.Sources.at("petstore").Inputs[0].Location.str(), "./local/petstore.yaml");
  // An empty LocalOverride records that no values came from an override, which is what Save goes
  // by when it decides what to keep out of the shared file.
  EXPECT_FALSE(shared->Workflow.LocalOverride);
  Put(*fs, "/p/.vantorel/workflow.local.yaml", "sources: [\n");
  EXPECT_TRUE(wf::LoadShared("/p", fs.get()).has_value());
  EXPECT_TRUE(support::Is(wf::LoadShared("/elsewhere", fs.get()).error(), support::fs::ErrNotExist));
  Put(*fs, "/p/.vantorel/workflow.yaml", "targets: [\n");
  auto broken = wf::LoadShared("/p", fs.get());
  ASSERT_FALSE(broken.has_value());
  // A parse failure has to stay distinguishable from a missing file, so that a caller does not
  // treat a damaged workflow as no workflow.
  EXPECT_FALSE(support::Is(broken.error(), support::fs::ErrNotExist)) << broken.error().Message();
}

// Only what a workflow took from the override when it was loaded stays out of the shared file:
// the caller's own values are written, also where the override holds the same.
TEST(WorkflowFile, SaveKeepsOutOnlyWhatCameFromTheOverride) {
  auto fs = support::fs::NewMemFS();
  const std::string shared = Fixture("workflow.yaml");
  Put(*fs, "/p/.vantorel/workflow.yaml", shared);
  auto loaded = wf::Load("/p", fs.get());  // before the override exists
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->Workflow.LocalOverride);
  // The override appears only after loading. Save has to go by what the workflow took in at load
  // time and not by what is on disk now, or the equal values set below would be dropped.
  Put(*fs, "/p/.vantorel/workflow.local.yaml", Fixture("workflow.local.yaml"));
  wf::Target scratch;  // the override's entry, to the letter
  scratch.Target = "go";
  scratch.Source = "petstore";
  loaded->Workflow.Targets["scratch"] = scratch;
  loaded->Workflow.Targets["typescript"].Output = "./local-out";  // the override's value too
  ASSERT_FALSE(wf::Save("/p", loaded->Workflow, fs.get()));
  auto written = wf::Load("/p", fs.get());
  ASSERT_TRUE(written.has_value());
  // The raw text is checked because `written` was loaded with the override merged in and would
  // contain scratch even if Save had left it out.
  std::string text = Get(*fs, "/p/.vantorel/workflow.yaml");
  EXPECT_NE(text.find("    scratch:\n        target: go\n        source: petstore\n"), std::string::npos) << text;
  EXPECT_NE(text.find("output: ./local-out"), std::string::npos) << text;

  // Loaded with the override: its values stay out, also once the override is gone.
  Put(*fs, "/p/.vantorel/workflow.yaml", shared);
  auto withOverride = wf::Load("/p", fs.get());
  ASSERT_TRUE(withOverride.has_value());
  ASSERT_TRUE(withOverride->Workflow.LocalOverride);
  // With the file gone, the values to keep out can come only from what the loaded workflow
  // remembers in LocalOverride.
  ASSERT_FALSE(fs->Remove("/p/.vantorel/workflow.local.yaml"));
  // Source is the caller's change and has to be written, while Output in the same target came from
  // the override and has to stay out. The two are told apart field by field, not by whole target.
  withOverride->Workflow.Targets["typescript"].Source = "other";
  ASSERT_FALSE(wf::Save("/p", withOverride->Workflow, fs.get()));
  text = Get(*fs, "/p/.vantorel/workflow.yaml");
  EXPECT_EQ(text.find("scratch"), std::string::npos) << text;
  // One search covers both "./local-out" and "./local/petstore.yaml". It works only while the
  // shared fixture itself does not contain the word "local".
  EXPECT_EQ(text.find("local"), std::string::npos) << text;
  EXPECT_NE(text.find("source: other"), std::string::npos) << text;
}

TEST(WorkflowFile, SaveKeepsTheFileAndTheOverrideOutOfIt) {
  auto fs = support::fs::NewMemFS();
  const std::string shared = Fixture("workflow.yaml");
  Put(*fs, "/p/.vantorel/workflow.yaml", shared);
  Put(*fs, "/p/.vantorel/workflow.local.yaml", Fixture("workflow.local.yaml"));
  auto loaded = wf::Load("/p", fs.get());
  ASSERT_TRUE(loaded.has_value());
  ASSERT_FALSE(wf::Save("/p", loaded->Workflow, fs.get()));
  // Saving a merged but otherwise unchanged workflow leaves the existing text alone, including its
  // layout.
  EXPECT_EQ(Get(*fs, "/p/.vantorel/workflow.yaml"), shared);  // byte for byte

  // A new target changes only its own lines; the override's values still stay out.
  wf::Target added;
  added.Target = "python";
  added.Source = "petstore";
  loaded->Workflow.Targets["python"] = added;
  ASSERT_FALSE(wf::Save("/p", loaded->Workflow, fs.get()));
  // The new entry is expected at the very end, which relies on the fixture ending with its targets
  // block and a newline.
  std::string want = shared;
  want += "    python:\n        target: python\n        source: petstore\n";
  EXPECT_EQ(Get(*fs, "/p/.vantorel/workflow.yaml"), want);

  // A value the caller changed is written, also where the override had one.
  loaded->Workflow.Targets["typescript"].Output = "./chosen";
  ASSERT_FALSE(wf::Save("/p", loaded->Workflow, fs.get()));
  EXPECT_NE(Get(*fs, "/p/.vantorel/workflow.yaml").find("output: ./chosen"), std::string::npos);

  // Save also reads the override on disk, and returns an error when it cannot be parsed.
  Put(*fs, "/p/.vantorel/workflow.local.yaml", "targets: [\n");
  auto refused = wf::Save("/p", loaded->Workflow, fs.get());
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused.Message().starts_with("failed to unmarshal workflow.local.yaml: ")) << refused.Message();

  auto fresh = support::fs::NewMemFS();
  // Save does not create the .vantorel directory. The same call succeeds once MkdirAll has made
  // it, and then writes a complete new file.
  auto err = wf::Save("/q", loaded->Workflow, fresh.get());
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("failed to write workflow.yaml: ")) << err.Message();
  ASSERT_FALSE(fresh->MkdirAll("/q/.vantorel"));
  ASSERT_FALSE(wf::Save("/q", loaded->Workflow, fresh.get()));
  EXPECT_TRUE(Get(*fresh, "/q/.vantorel/workflow.yaml").starts_with("workflowVersion: 1.0.0\nvantorelVersion: latest\nsources:\n    petstore:\n"))
      << Get(*fresh, "/q/.vantorel/workflow.yaml");
}

// A change that writes `lock` over whatever the file holds.
std::function<support::Error(wf::LockFile&)> Replace(const wf::LockFile& lock) {
  // The lock is captured by reference, so it has to outlive the returned function. The tests pass
  // the function straight to UpdateLockfile while the lock is still in scope. The empty Error
  // reports success.
  return [&lock](wf::LockFile& current) {
    current = lock;
    return support::Error();
  };
}

TEST(WorkflowLock, RoundTripAndCredentials) {
  auto fs = support::fs::NewMemFS();
  const std::string text = Fixture("workflow.lock");
  Put(*fs, "/p/.vantorel/workflow.lock", text);
  auto lock = wf::LoadLockfile("/p/x/y", fs.get());
  ASSERT_TRUE(lock.has_value()) << lock.error().Message();
  EXPECT_EQ(lock->Sources.at("petstore").SourceNamespace, "petstore");
  // UpdateLockfile finds the file from a nested directory, as loading does, and returns the paths
  // of the values it blanked. Here the list is empty and the text must come back byte for byte.
  auto blanked = wf::UpdateLockfile("/p/x/y", Replace(*lock), fs.get());
  ASSERT_TRUE(blanked.has_value());
  EXPECT_TRUE(blanked->empty());
  EXPECT_EQ(Get(*fs, "/p/.vantorel/workflow.lock"), text);

  // Literal credentials are put in two places, a publishing token and an input's auth, to show
  // that both are removed on the way to disk.
  lock->Workflow.Targets["typescript"].Publishing->NPM->Token = "npm_LiteralToken123";
  lock->Workflow.Sources["petstore"].Inputs[0].Auth = wf::Auth{"Authorization", "Bearer abc"};
  blanked = wf::UpdateLockfile("/p", Replace(*lock), fs.get());
  ASSERT_TRUE(blanked.has_value());
  // Paths start at the root of the lock file and use map keys and list indexes. The comparison
  // includes the order, with sources before targets.
  const std::vector<std::string> paths = {"workflow.sources.petstore.inputs[0].authSecret", "workflow.targets.typescript.publish.npm.token"};
  EXPECT_EQ(*blanked, paths);
  const std::string written = Get(*fs, "/p/.vantorel/workflow.lock");
  EXPECT_EQ(written.find("npm_LiteralToken123"), std::string::npos);
  EXPECT_EQ(written.find("Bearer abc"), std::string::npos);

  // Replacing with an empty lock drops all the earlier content. The lock's own vantorelVersion is
  // written even when empty, while the one inside the nested workflow is left out.
  wf::LockFile empty;
  ASSERT_TRUE(wf::UpdateLockfile("/p", Replace(empty), fs.get()).has_value());
  EXPECT_EQ(Get(*fs, "/p/.vantorel/workflow.lock"),
            "vantorelVersion: \"\"\nsources: {}\ntargets: {}\nworkflow:\n    workflowVersion: \"\"\n    sources: {}\n    targets: {}\n");
  auto none = wf::LoadLockfile("/other", fs.get());
  EXPECT_TRUE(support::Is(none.error(), support::fs::ErrNotExist));
  EXPECT_TRUE(none.error().Message().ends_with(" in /other/.vantorel/workflow.lock"));
}

TEST(Workflow, SecretsResolveOnlyWhereUsed) {
  ::setenv("VANTOREL_TEST_SECRET", "s3cr3t", 1);
  ::unsetenv("VANTOREL_TEST_UNSET");
  EXPECT_EQ(*wf::ResolveSecret("$VANTOREL_TEST_SECRET"), "s3cr3t");
  EXPECT_EQ(*wf::ResolveSecret("${VANTOREL_TEST_SECRET}"), "s3cr3t");
  // An unset variable is an error, not an empty secret. The message may name the variable, as that
  // is not the secret itself.
  EXPECT_EQ(wf::ResolveSecret("$VANTOREL_TEST_UNSET").error().Message(), "environment variable VANTOREL_TEST_UNSET is not set");
  EXPECT_FALSE(wf::ResolveSecret("s3cr3t").has_value());
  // A rejected literal may be a real credential, so the message must not repeat it.
  EXPECT_EQ(wf::ResolveSecret("s3cr3t").error().Message().find("s3cr3t"), std::string::npos);
}

TEST(Workflow, Migration) {
  ::unsetenv("PINNED_VERSION");
  // The targets cover the different migration cases: ts has a source with a registry and no code
  // samples, tf is a terraform target, other uses a source without a registry, and kept and moved
  // already have a code samples registry. Those two differ only in `blocking: false`.
  auto w = Read<wf::Workflow>("workflowVersion: 1.0.0\nsources:\n  api:\n    inputs: [{location: x.yaml}]\n    registry:\n      location: " +
                              kRegistry +
                              "acme/main/petstore\n  plain:\n    inputs: [{location: y.yaml}]\n"
                              "targets:\n  ts:\n    target: typescript\n    source: api\n  tf:\n    target: terraform\n    source: api\n"
                              "  other:\n    target: go\n    source: plain\n  kept:\n    target: python\n    source: api\n    codeSamples:\n"
                              "      registry:\n        location: " + kRegistry + "acme/main/mine\n  moved:\n    target: python\n    source: api\n"
                              "    codeSamples:\n      blocking: false\n      registry:\n        location: " + kRegistry + "acme/main/mine\n")
               .value();
  // PINNED_VERSION was cleared above, since an inherited value could change the version expected
  // from migration. This variant fills in the missing version and adds no code samples.
  EXPECT_EQ(w.MigrateNoTelemetry().VantorelVersion.str(), "latest");
  EXPECT_TRUE(w.MigrateNoTelemetry().Targets.at("ts").CodeSamples == std::nullopt);
  ::setenv("PINNED_VERSION", "1.2.3", 1);
  wf::Workflow m = w.Migrate();
  ::unsetenv("PINNED_VERSION");
  EXPECT_EQ(m.VantorelVersion.str(), "1.2.3");
  const auto& ts = *m.Targets.at("ts").CodeSamples;
  // The location comes from the source's registry: petstore gains the language and then the
  // suffix, giving petstore-typescript-code-samples.
  EXPECT_EQ(ts.Registry->Location.str(), kRegistry + "acme/main/petstore-typescript-code-samples");
  EXPECT_FALSE(*ts.Blocking);
  EXPECT_EQ(*ts.LabelOverride->FixedValue, "Typescript (SDK)");
  // Neither of these gains code samples: one is a terraform target, and the other's source has no
  // registry to derive a location from.
  EXPECT_FALSE(m.Targets.at("tf").CodeSamples.has_value());
  EXPECT_FALSE(m.Targets.at("other").CodeSamples.has_value());
  // Without `blocking: false` an existing registry location is left alone. With it, as in moved,
  // the location is rewritten from its own image name, so mine becomes mine-python-code-samples
  // and does not take over petstore.
  EXPECT_EQ(m.Targets.at("kept").CodeSamples->Registry->Location.str(), kRegistry + "acme/main/mine");
  EXPECT_EQ(m.Targets.at("moved").CodeSamples->Registry->Location.str(), kRegistry + "acme/main/mine-python-code-samples");
  // A suffix already present is not doubled; the language goes in front of it.
  EXPECT_EQ(wf::codeSamplesNamespace("acme/main/petstore-code-samples", "python"), "acme/main/petstore-python-code-samples");
  // The image name already contains the language, so only the suffix is added.
  EXPECT_EQ(wf::codeSamplesNamespace("acme/main/typescript-api", "typescript"), "acme/main/typescript-api-code-samples");
  // A version that is already set is not replaced by "latest".
  wf::Workflow pinned;
  pinned.VantorelVersion = "pinned";
  EXPECT_EQ(pinned.MigrateNoTelemetry().VantorelVersion.str(), "pinned");
}

}  // namespace
