// Every reader over the example documents of ../shared/testdata/oas-examples, as they are and
// edited by overlays that add one extension in a valid and in an invalid form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/extensions/sweep.h"
#include "jsonpath/token/token.h"
#include "openapi/overlay/overlay.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
namespace fs = std::filesystem;

// Collects the .json, .yaml and .yml files below the suite's folder. An empty result means that
// the suite is not there, and the tests then skip instead of failing.
std::vector<fs::path> ExampleDocuments() {
  std::vector<fs::path> out;
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".json" || ext == ".yaml" || ext == ".yml")) out.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes failures appear in the same order on
  // each run.
  std::sort(out.begin(), out.end());
  return out;
}

std::string ReadAll(const fs::path& p) {
  // Binary mode keeps line ends as they are in the file. A file that cannot be opened reads as an
  // empty text, which the callers' parsing then has to deal with.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// `info.Doc` points to the same document as `doc`, so both views describe one tree and share its
// ownership.
struct Loaded {
  std::shared_ptr<oa::OpenAPI> doc;
  document::DocumentInfo info;
};

// Gives nothing when the bytes do not parse or yield no document, and leaves the verdict to the
// caller: the plain corpus test skips such a file, the overlay test treats it as a failure.
std::optional<Loaded> Load(const std::string& bytes, const fs::path& path) {
  support::Context ctx;
  auto loaded = oa::UnmarshalBytes(ctx, bytes);
  if (!loaded || !loaded->first) return std::nullopt;
  Loaded out{loaded->first, {}};
  out.info.Doc = out.doc;
  out.info.SchemaPath = path.string();
  return out;
}

TEST(ExtensionCorpus, EveryReaderOverEveryExample) {
  const auto docs = ExampleDocuments();
  if (docs.empty()) GTEST_SKIP() << "oas-examples not found under ../shared/testdata";
  support::Context ctx;
  std::size_t objects = 0;
  for (const auto& path : docs) {
    auto loaded = Load(ReadAll(path), path);
    if (!loaded) continue;
    // A new reader object per document, so nothing kept from one example can affect the next.
    Extensions ext(types::Target{.Target = "typescript", .Template = "typescriptv2", .Maturity = "GA"});
    // Done before the sweep, and with the document's own extensions, so that the readers work with
    // any rewriting already in place.
    ASSERT_FALSE(ext.HandleRewriteExtension({WithDocumentExtensions(loaded->doc->Extensions)})) << path;
    auto counts = SweepReaders(ctx, ext, loaded->doc.get(), &loaded->info, true);
    objects += counts.objects;
    // The examples carry no extensions of ours: only references that do not resolve may fail.
    for (const auto& m : counts.messages) {
      EXPECT_NE(m.find("failed to resolve reference"), std::string::npos) << path << ": " << m;
    }
  }
  // Files that do not load are skipped, so this guards against a pass in which hardly anything was
  // read.
  EXPECT_GT(objects, 100u);
}

// One extension key tried at one place in a document. `valid` and `invalid` are pasted behind
// "key: " on a single line of the overlay, so they must be YAML in flow or scalar form. `fragment`
// is matched as a substring, which lets a row name the part of the message that matters and leave
// out the rest.
struct OverlayCase {
  const char* key;
  const char* target;  // RFC 9535 path of the objects that get the extension
  const char* valid;
  const char* invalid;
  const char* fragment;  // of the invalid form's failure
  bool located;          // the failure is a ValidationError with a line
};

constexpr const char* kRoot = "$";
// The names are in single quotes because `Edited` places the whole path between double quotes in
// the overlay.
constexpr const char* kOps = "$.paths.*['get','put','post','delete','patch']";
constexpr const char* kSchemas = "$.components.schemas.*";

// A key has one row for each place where it is tried: x-vantorel-retries appears under the root
// and under operations, with different mistakes. The invalid form should break just the rule its
// fragment names. In the operations row for retries, for example, both forms are alike except for
// the exponent, 2 against 0, so the failure can only come from that field. To add an extension,
// add a row; the loops below need no change.
const OverlayCase kOverlayCases[] = {
    {"x-vantorel-retries", kRoot, "{strategy: backoff, statusCodes: ['429']}", "{strategy: sometimes}",
     ".strategy must be one of backoff or attempt-count-backoff", true},
    {"x-vantorel-timeout", kRoot, "1000", "-1", "must be greater than 0 milliseconds", true},
    {"x-vantorel-name-override", kRoot, "[{operationId: a, methodNameOverride: b}]", "[{operationId: a}]",
     "methodNameOverride is required", true},
    {"x-vantorel-globals", kRoot, "{parameters: [{name: a, in: query}]}", "{parameters: [{name: a}]}",
     "failed to validate x-vantorel-globals", true},
    {"x-vantorel-webhooks", kRoot, "{security: {}}", "{security: {type: other}}", "security.type supported", true},
    {"x-vantorel-group", kOps, "pets", "{a: 1}", "failed to unmarshal x-vantorel-group", true},
    {"x-vantorel-name-override", kOps, "renamed", "{a: b}", "Value is required for x-vantorel-name-override", true},
    {"x-vantorel-pagination", kOps, "{type: url, outputs: {nextUrl: $.next}}", "{type: pages}",
     "invalid x-vantorel-pagination.type 'pages'", true},
    {"x-vantorel-retries", kOps, "{strategy: backoff, statusCodes: ['503'], backoff: {exponent: 2}}",
     "{strategy: backoff, statusCodes: ['503'], backoff: {exponent: 0}}", ".backoff.exponent must be", true},
    {"x-vantorel-timeout", kOps, "500", "soon", "failed to unmarshal x-vantorel-timeout", true},
    {"x-vantorel-mcp", kOps, "{scopes: [read.pets]}", "{scopes: ['read:pets']}", "x-vantorel-mcp error", true},
    {"x-vantorel-polling", kOps, "[{name: a, successCriteria: [{condition: $statusCode == 200}]}]", "[{name: a}]",
     "at least one successCriteria must be defined", false},
    {"x-vantorel-entity-operation", kOps, "Pet#read", "Pet#fetch", "invalid entity operation type: fetch", true},
    {"x-vantorel-react-hook", kOps, "{type: query}", "{type: other}", "react hook type must be", true},
    {"x-vantorel-docs-rate-limits", kOps, "[{strategy: s}]", "{a: 1}", "failed to unmarshal x-vantorel-docs-rate-limits",
     true},
    {"x-vantorel-errors", kOps, "{statusCodes: [404]}", "{override: true}", ".statusCodes is required", true},
    {"x-vantorel-ignore", kOps, "python", "[a]", "unsupported YAML node kind: 2", false},
    {"x-vantorel-test", kOps, "true", "{a: 1}", "failed to unmarshal x-vantorel-test", true},
    {"x-vantorel-exports", kOps, "[{group: g, name: n}]", "[{group: g}]", "x-vantorel-exports.name is required", true},
    {"x-vantorel-entity-missing-codes", kOps, "[404]", "[a]", "failed to parse x-vantorel-entity-missing-codes", false},
    {"x-vantorel-max-method-params", kOps, "3", "x", "failed to unmarshal x-vantorel-max-method-params", true},
    {"x-vantorel-sse-overload", kOps, "false", "maybe", "failed to unmarshal x-vantorel-sse-overload", true},
    {"x-vantorel-enums", kSchemas, "[A]", "scalar", "failed to unmarshal x-vantorel-enums", true},
    {"x-vantorel-unknown-values", kSchemas, "allow", "open", "invalid value for x-vantorel-unknown-values", true},
    {"x-vantorel-base64-input-mode", kSchemas, "file", "stream", "invalid value for x-vantorel-base64-input-mode", true},
    {"x-vantorel-model-namespace", kSchemas, "models", "1abc", "invalid value for x-vantorel-model-namespace", true},
    {"x-vantorel-type-override", kSchemas, "any", "object", "invalid value for x-vantorel-type-override", true},
    {"x-vantorel-entity", kSchemas, "[a]", "{a: 1}", "unsupported YAML node kind: 4", false},
    {"x-vantorel-entity-version", kSchemas, "2", "v2", "failed to parse integer value", false},
    {"x-vantorel-terraform-ignore", kSchemas, "schema", "dataModel", "invalid string value", false},
    {"x-vantorel-transform-from-api", kSchemas, "{jq: .}", "{jq: ' '}", "jq expression cannot be empty", true},
    {"x-vantorel-example-unset", kSchemas, "true", "yes", "failed to parse boolean value", false},
    {"x-vantorel-discriminator", kSchemas, "{a: b}", "[a]", "failed to unmarshal x-vantorel-discriminator", true},
};

// The document with the overlay that merges {key: value} into every target applied, or none
// when the overlay selects nothing.
std::optional<std::string> Edited(const std::string& bytes, const OverlayCase& c, const char* value) {
  auto tree = support::yaml::Parse(bytes);
  if (!tree) return std::nullopt;
  // For the root timeout row the last line reads "x-vantorel-timeout: 1000", indented by six
  // blanks so that it falls under `update`.
  const std::string overlay = std::string("overlay: 1.1.0\ninfo: {title: t, version: '1'}\nactions:\n  - target: \"") +
                              c.target + "\"\n    update:\n      " + c.key + ": " + value + "\n";
  auto ov = openapi::overlay::ParseText(overlay);
  // An overlay that does not parse is a mistake in the table, so it fails the test. The other
  // early returns mean that this document does not suit the case, and it is passed over.
  if (!ov) {
    ADD_FAILURE() << overlay << ov.error().Message();
    return std::nullopt;
  }
  openapi::overlay::ApplyReport report;
  if (support::Error err = ov->ApplyTo(*tree, &report)) return std::nullopt;
  auto text = support::yaml::Emit(**tree);
  // The key's absence from the printed text shows that the target selected nothing, as with a
  // schema case on a document without components.
  if (!text || text->find(c.key) == std::string::npos) return std::nullopt;
  return *text;
}

TEST(ExtensionCorpus, OverlaysAddValidAndInvalidForms) {
  const auto docs = ExampleDocuments();
  if (docs.empty()) GTEST_SKIP() << "oas-examples not found under ../shared/testdata";
  support::Context ctx;
  std::size_t checked = 0;
  for (const auto& path : docs) {
    // The 3.x documents in their YAML form (the JSON ones are the same documents), leaving out
    // the few large ones, which add time and no new shapes.
    if (path.string().find("/3.") == std::string::npos || path.extension() != ".yaml") continue;
    // 60 * 1024 is 61440 bytes. Each document is edited, printed, parsed and swept up to twice per
    // row, so size counts many times over.
    if (fs::file_size(path) > 60 * 1024) continue;
    const std::string bytes = ReadAll(path);
    for (const auto& c : kOverlayCases) {
      for (bool valid : {true, false}) {
        auto edited = Edited(bytes, c, valid ? c.valid : c.invalid);
        // A case that does not apply is left out of `checked` too.
        if (!edited) continue;
        auto loaded = Load(*edited, path);
        // Stricter than the plain corpus test: an edit that stops the document from loading would
        // hide what the readers say about the extension.
        ASSERT_TRUE(loaded) << path;
        Extensions ext(types::Target{.Target = "python", .Template = "python", .Maturity = "GA"});
        auto counts = SweepReaders(ctx, ext, loaded->doc.get(), &loaded->info, true);
        // `ours` counts failures other than unresolved references, which the examples produce by
        // themselves; `located` counts those that match the row.
        std::size_t ours = 0, located = 0;
        for (const auto& m : counts.messages) {
          if (m.find("failed to resolve reference") != std::string::npos) continue;
          ++ours;
          // The line marker is demanded just for rows with `located` set; for the others the
          // fragment is enough.
          if (m.find(c.fragment) != std::string::npos && (!c.located || m.find("[line ") != std::string::npos)) {
            ++located;
          }
        }
        if (valid) {
          EXPECT_EQ(ours, 0u) << path << " " << c.key << ": " << (counts.messages.empty() ? "" : counts.messages[0]);
        } else {
          // One matching failure suffices. An invalid value may cause further messages, and these
          // are not checked.
          EXPECT_GT(located, 0u) << path << " " << c.key << ": "
                                 << (counts.messages.empty() ? "no failure" : counts.messages[0]);
        }
        ++checked;
      }
    }
  }
  // Catches a change to the path or size filter that would leave next to nothing to check.
  EXPECT_GT(checked, 100u);
}

// The dotted form applies only to paths of the root, child separators and plain names.
TEST(ExtensionCorpus, DotNotationAgainstTheJSONPathSuite) {
  const auto root = support::testing::SharedSuite("jsonpath-cts");
  if (root.empty()) GTEST_SKIP() << "jsonpath-cts not found under ../shared/testdata";
  // With exceptions turned off, bad or empty input gives a discarded value, which the next line
  // reports as a test failure.
  const auto suite = nlohmann::json::parse(ReadAll(root / "cts.json"), nullptr, false);
  ASSERT_FALSE(suite.is_discarded());
  namespace tok = ::jsonpath::token;
  std::size_t dotted = 0, total = 0;
  for (const auto& test : suite.at("tests")) {
    {
      // Selectors that the suite marks as invalid are kept: the two readings have to agree on
      // those as well.
      if (!test.contains("selector") || !test.at("selector").is_string()) continue;
      const std::string selector = test.at("selector").get<std::string>();
      Pagination p;
      p.Outputs.Results = selector;
      const bool got = canUseDotNotation(p);
      // An independent reading of the rule: "$" then any number of ".name" with plain names.
      bool want = selector.starts_with("$");
      tok::Tokenizer t(selector);
      const auto& tokens = t.Tokenize();
      // Walks the tokens by position: the root first, then a child separator at odd places and a
      // plain name at even ones. "$.a.b" passes as root, child, name, child, name; a path whose
      // second token is no child separator stops at position 1.
      for (std::size_t k = 0; k < tokens.size() && want; ++k) {
        const auto kind = tokens[k].Token;
        want = k == 0 ? kind == tok::Token::ROOT
                      : (k % 2 == 1 ? kind == tok::Token::CHILD : kind == tok::Token::STRING);
      }
      // An empty path counts as usable although it lacks the "$", so the prefix test above is
      // overruled.
      if (selector.empty()) want = true;
      ++total;
      if (got) ++dotted;
      EXPECT_EQ(got, want) << selector;
      if (got && !selector.empty()) {
        auto dot = jsonpathToDot(selector);
        ASSERT_TRUE(dot.has_value()) << selector;
        // Blanks between tokens ("$ .a") are no part of the path.
        std::string plain;
        for (char ch : selector) {
          if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') plain += ch;
        }
        // For "$ .a" the stripped text is "$.a" and the dotted form "a", so both sides read "$.a".
        // The bare root has an empty dotted form, which makes the left side "$." and needs the
        // special case.
        EXPECT_EQ("$." + *dot, plain == "$" ? "$." : plain) << selector;
      }
    }
  }
  EXPECT_GT(total, 500u);
  // Without a single accepted selector the conversion check above would never have run.
  EXPECT_GT(dotted, 0u);
}

}  // namespace
}  // namespace generator::extensions

namespace generator::extensions {
namespace {

// The fuzz target's body over values of every shape: refusals, no crash, every reader asked.
TEST(ExtensionFuzzSeeds, AnyValueUnderEveryKey) {
  // Besides ordinary shapes, these cover a number beyond the range of a double, an anchor with its
  // alias, a binary tag, a NUL character and a list used as a mapping key.
  const char* seeds[] = {
      "null", "true", "0", "-1", "1e400", ".nan", "''", "text", "'#read'", "Pet#read#0", "[]", "{}", "[[[]]]",
      "{a: {b: {c: [1, 2]}}}", "[{name: a, successCriteria: [{condition: $x == 1}]}]", "[&a x, *a]", "!!binary aGk=",
      "{security: {}}", "{type: url, outputs: {nextUrl: '$..x'}}", "{jq: '.a | .b'}", "\"\\u0000\"", "- - - x",
      "{x-vantorel-group: g}", "? [a]\n: b",
  };
  for (const char* seed : seeds) {
    auto counts = SweepValue(seed);
    // Either outcome will do, a value read or a refusal; a sum of zero would mean that no reader
    // looked at the seed.
    EXPECT_GT(counts.values + counts.failures, 0u) << seed;
  }
}

}  // namespace
}  // namespace generator::extensions
