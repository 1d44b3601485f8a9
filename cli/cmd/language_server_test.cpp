// `vantorel language-server` with a real editor: headless Neovim starts the built executable,
// opens example documents, checks diagnostics against the lint command's validation of the same
// files, hovers, renames a schema and writes it, and stops the server. Before that, the bare
// protocol on pipes: framed requests in, framed answers out and nothing else on standard output.
#include "cli/cmd/language_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/validation/validation.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/openapi.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace stdfs = std::filesystem;
using json = nlohmann::json;

// Binary mode keeps line endings as they are on disk. A file that can't be opened reads as an
// empty string, without an error.
std::string ReadFile(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// (code, zero-based line) of every finding the lint command's validation gives for the file.
std::multiset<std::pair<std::string, int>> Expected(const stdfs::path& file) {
  const std::string bytes = ReadFile(file);
  // The context and the call each get a no-op logger, so code that logs through either one stays
  // quiet.
  const support::Context ctx = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  auto r = cli::validation::Validate(ctx, {.Schema = bytes, .SchemaPath = file.string(), .SkipReport = true},
                                     cli::log::NewNoop());
  // An ASSERT can't be used in a function that returns a value. A failed validation is therefore
  // recorded here, and the empty set returned below also trips the caller's check that something
  // was expected.
  EXPECT_TRUE(r) << (r ? "" : r.error().Message());
  std::multiset<std::pair<std::string, int>> out;
  if (!r) return out;
  for (const support::Error& e : (*r)->AllErrors) {
    const auto* v = support::As<generator::errors::ValidationError>(e);
    // Findings of another error type and those of the `resolving-references` rule stay out of the
    // comparison with the editor.
    if (!v || v->Rule == "resolving-references") continue;
    out.insert({v->Rule, v->GetLineNumber() > 0 ? v->GetLineNumber() - 1 : 0});
  }
  return out;
}

// Every `$ref` value of a tree.
void Refs(const support::yaml::Node& n, std::vector<std::string>& out) {
  // A mapping keeps keys and values alternating in `Content`, so even indexes are keys. For `type:
  // object` followed by `$ref: X` the list is type, object, $ref, X: index 2 matches and index 3
  // is collected. The recursion runs for each child, whatever its kind, so references inside
  // sequences and nested mappings are found too.
  for (std::size_t i = 0; i < n.Content.size(); ++i) {
    if (n.Kind == support::yaml::Kind::Mapping && i % 2 == 0 && n.Content[i]->Value == "$ref" && i + 1 < n.Content.size()) {
      out.push_back(n.Content[i + 1]->Value);
    }
    Refs(*n.Content[i], out);
  }
}

// The length counts the bytes of the body alone, not the header: an empty object gives
// `Content-Length: 2`, a blank line and the two braces.
std::string Framed(const json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The messages of a framed stream, in order; a stream that is not entirely frames fails the test.
std::vector<json> Frames(const std::string& stream) {
  std::vector<json> out;
  std::size_t at = 0;
  while (at < stream.size()) {
    // Stray text printed before a frame ends up in `head` and fails the prefix check below, which
    // is how the tests notice output that isn't protocol.
    const std::size_t end = stream.find("\r\n\r\n", at);
    EXPECT_NE(end, std::string::npos) << "unframed output: " << stream.substr(at);
    if (end == std::string::npos) break;
    const std::string head = stream.substr(at, end - at);
    EXPECT_TRUE(head.starts_with("Content-Length: ")) << head;
    if (!head.starts_with("Content-Length: ")) break;
    // 16 is the length of the prefix `Content-Length: `. For a first frame with a two-byte body,
    // `head` ends at 17, the body starts at 21 and the next frame is looked for at 23.
    const std::size_t length = std::stoul(head.substr(16));
    out.push_back(json::parse(stream.substr(end + 4, length)));
    at = end + 4 + length;
  }
  return out;
}

TEST(LanguageServerCommand, AnswersFramedRequestsOnStandardOutputAndExitsOnExit) {
  if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
  const stdfs::path home = stdfs::path(::testing::TempDir()) / "language-server-pipes";
  stdfs::create_directories(home);
  support::process::Command c{.Program = support::testing::Binary().string(), .Args = {"language-server"}};
  // `HOME` points into the test's temporary directory, which keeps the run apart from the user's
  // real home.
  c.Env = {"HOME=" + home.string(), "VANTOREL_DISABLE_TELEMETRY=true"};
  // The whole session is handed over at once, and no step waits for an answer. The order still
  // counts: the protocol ties exit code 0 to a `shutdown` request that comes before `exit`, and
  // the test checks that code.
  c.Stdin = Framed({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                    {"params", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}}}}) +
            Framed({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}}) +
            Framed({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) +
            Framed({{"jsonrpc", "2.0"}, {"method", "exit"}});
  c.Timeout = std::chrono::seconds(60);
  auto started = support::process::Start(std::move(c));
  ASSERT_TRUE(started) << started.error().Message();
  auto done = (*started)->Wait();
  ASSERT_TRUE(done) << done.error().Message();
  EXPECT_EQ(done->ExitCode, 0) << done->Stderr;

  std::map<int, json> answers;
  for (const json& m : Frames(done->Stdout)) {
    EXPECT_EQ(m.value("jsonrpc", ""), "2.0") << m.dump();
    // `contains` goes first because `[]` on a const JSON value requires the key to exist.
    // Notifications have no id, so they are checked for their version and then passed over.
    if (m.contains("id") && m["id"].is_number_integer()) answers[m["id"].get<int>()] = m;
  }
  // An ASSERT, because `answers[1]` on a missing id would insert a null value and make the later
  // failures misleading.
  ASSERT_TRUE(answers.contains(1)) << done->Stdout;
  EXPECT_TRUE(answers[1]["result"]["capabilities"].is_object()) << answers[1].dump();
  EXPECT_TRUE(answers[1]["result"]["capabilities"].contains("textDocumentSync")) << answers[1].dump();
  ASSERT_TRUE(answers.contains(2)) << done->Stdout;
  // The answer to `shutdown` must carry a result that is null. Without the `contains` test a
  // missing result would pass as well, since `[]` on a non-const object inserts null for an absent
  // key.
  EXPECT_TRUE(answers[2].contains("result") && answers[2]["result"].is_null()) << answers[2].dump();
}

// A message nested deeper than documents may be (1,000 levels) is refused with -32600 before
// anything reads or writes it whole; serving goes on, and one at the bound is answered as
// usual.
TEST(LanguageServerCommand, DeeplyNestedMessagesAreRefusedAndServingGoesOn) {
  if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
  const stdfs::path home = stdfs::path(::testing::TempDir()) / "language-server-deep";
  stdfs::create_directories(home);
  // A request whose params nest so that the whole message is `depth` levels deep.
  auto deep = [](int id, int depth) {
    // The enclosing object is itself one level, so a depth of 1000 takes 999 brackets.
    const auto inner = static_cast<std::size_t>(depth - 1);
    // Written as text instead of going through `Framed`, because building and dumping a JSON value
    // of 100,000 levels would recurse once per level in the test itself.
    const std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                             R"(,"method":"textDocument/hover","params":)" + std::string(inner, '[') +
                             std::string(inner, ']') + "}";
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  support::process::Command c{.Program = support::testing::Binary().string(), .Args = {"language-server"}};
  c.Env = {"HOME=" + home.string(), "VANTOREL_DISABLE_TELEMETRY=true"};
  // Ids 3 and 4 sit on either side of the bound, with 1001 and 1000 levels, and id 2 goes far past
  // it. The ordinary request with id 5 comes after them to show that the server still answers.
  c.Stdin = Framed({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                    {"params", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}}}}) +
            deep(2, 100000) + deep(3, 1001) + deep(4, 1000) +
            Framed({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "shutdown"}}) +
            Framed({{"jsonrpc", "2.0"}, {"method", "exit"}});
  c.Timeout = std::chrono::seconds(60);
  auto started = support::process::Start(std::move(c));
  ASSERT_TRUE(started) << started.error().Message();
  auto done = (*started)->Wait();
  ASSERT_TRUE(done) << done.error().Message();
  EXPECT_EQ(done->ExitCode, 0) << done->Stderr.substr(0, 2000);

  int refused = 0;
  std::map<int, json> answers;
  for (const json& m : Frames(done->Stdout)) {
    // A refusal carries a null id, so it can't be matched to its request and is counted instead.
    if (m.contains("id") && m["id"].is_null() && m.contains("error") && m["error"]["code"] == -32600) ++refused;
    if (m.contains("id") && m["id"].is_number_integer()) answers[m["id"].get<int>()] = m;
  }
  // One refusal each for the messages of 100,000 and 1001 levels.
  EXPECT_EQ(refused, 2) << done->Stdout.substr(0, 2000);
  EXPECT_FALSE(answers.contains(2));
  EXPECT_FALSE(answers.contains(3));
  ASSERT_TRUE(answers.contains(4)) << done->Stdout.substr(0, 2000);
  // The brackets aren't valid hover parameters, so the answer may be another error; only the code
  // for refused depth is ruled out. An answer without an error falls back to code 0.
  EXPECT_NE(answers[4].value("error", json::object()).value("code", 0), -32600) << answers[4].dump();
  EXPECT_TRUE(answers.contains(5)) << done->Stdout.substr(0, 2000);
}

TEST(LanguageServerCommand, NeovimDrivesTheServer) {
  if (!stdfs::exists("/usr/bin/nvim")) GTEST_SKIP() << "Neovim is not installed (Debian package neovim): skipping the editor test";
  const auto binary = support::testing::Binary();
  if (binary.empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
  const auto examples = support::testing::SharedSuite("oas-examples");
  if (examples.empty()) GTEST_SKIP() << "oas-examples not found in the shared test data";

  char tmpl[] = "/tmp/lsp-nvim-XXXXXX";
  // `mkdtemp` replaces the X characters in place, so the template has to be a writable array and
  // `dir` is set only after the call.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const stdfs::path dir = tmpl;
  // The petstore with an extension key to hover over, and two documents as they are.
  const stdfs::path petstore = dir / "petstore.yaml";
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before `Expected` reads it.
  std::ofstream(petstore) << ReadFile(examples / "3.0/yaml/petstore.yaml") << "x-vantorel-retries:\n  strategy: none\n";
  const stdfs::path webhooks = dir / "webhooks.yaml";
  stdfs::copy_file(examples / "3.1/yaml/webhooks.yaml", webhooks);
  const stdfs::path petJSON = dir / "petstore.json";
  stdfs::copy_file(examples / "3.0/json/petstore.json", petJSON);
  // The original text and the expected findings are both taken before the editor starts, because
  // the rename rewrites this file.
  const std::string before = ReadFile(petstore);
  const std::map<stdfs::path, std::multiset<std::pair<std::string, int>>> expected = {
      {petstore, Expected(petstore)}, {webhooks, Expected(webhooks)}, {petJSON, Expected(petJSON)}};

  const stdfs::path result = dir / "result.json";
  support::process::Command c{.Program = "/usr/bin/nvim",
                              .Args = {"--headless", "--clean", "-u",
                                       support::testing::SourcePath("cli/cmd/testdata/language_server/test.lua").string()},
                              .Dir = dir.string()};
  c.Env = {"HOME=" + (dir / "home").string(), "XDG_STATE_HOME=" + (dir / "state").string(),
           "XDG_DATA_HOME=" + (dir / "data").string(), "LSP_BIN=" + binary.string(),
           "LSP_FILES=" + petstore.string() + "," + webhooks.string() + "," + petJSON.string(),
           "LSP_RESULT=" + result.string(), "LSP_RENAME=Pet"};
  c.Timeout = std::chrono::seconds(240);
  auto ran = support::process::Run(c);
  // The result file decides whether the test goes on; the outcome of the run itself serves only as
  // failure text.
  ASSERT_TRUE(stdfs::exists(result)) << (ran ? ran->Stdout + ran->Stderr : ran.error().Message());
  json out = json::parse(ReadFile(result));
  EXPECT_TRUE(out["errors"].empty()) << out["errors"].dump();

  for (const auto& [file, want] : expected) {
    std::multiset<std::pair<std::string, int>> got;
    // A file absent from the result yields null, which iterates as empty, so it shows up as a
    // mismatch with `want`.
    for (const json& d : out["diagnostics"][file.string()]) got.insert({d["code"].get<std::string>(), d["line"].get<int>()});
    EXPECT_EQ(got, want) << file;
    // Guards against two empty sets comparing equal and proving nothing.
    EXPECT_FALSE(want.empty()) << file;
  }
  const std::string title = out["hovers"].value("info.title", "");
  EXPECT_TRUE(title.starts_with("**API Title**")) << title;
  EXPECT_TRUE(out["hovers"].value("x-vantorel-retries", "").starts_with("**Vantorel Extension: Retries**"));

  // The written file: every `$ref` resolves, and only the schema key and its references changed.
  ASSERT_EQ(out.value("renamed", false), true);
  const std::string after = ReadFile(petstore);
  auto tree = support::yaml::Parse(after);
  ASSERT_TRUE(tree) << tree.error().Message();
  std::vector<std::string> refs;
  Refs(**tree, refs);
  auto loaded = openapi::openapi::UnmarshalBytes(support::Context(), after);
  ASSERT_TRUE(loaded);
  int toAnimal = 0;
  for (const std::string& ref : refs) {
    EXPECT_NE(ref, "#/components/schemas/Pet");
    if (ref == "#/components/schemas/Animal") ++toAnimal;
  }
  // At least one reference must have moved to the new name, or the checks on references would hold
  // without a rename.
  EXPECT_GT(toAnimal, 0);
  std::istringstream a(before), b(after);
  std::string la, lb;
  int changed = 0;
  // Both texts are walked in step, which works because a rename changes text within lines and adds
  // or removes none.
  while (std::getline(a, la) && std::getline(b, lb)) {
    if (la == lb) continue;
    ++changed;
    std::string restored = lb;
    // Undoes the rename on the changed line and expects the original back: `Animal:` must turn
    // into `Pet:` again. The loop ends because the replacement doesn't contain the searched word.
    for (auto at = restored.find("Animal"); at != std::string::npos; at = restored.find("Animal")) restored.replace(at, 6, "Pet");
    EXPECT_EQ(restored, la) << "an unexpected change: " << lb;
  }
  // One line for the schema key and one for each reference: with three references, four lines must
  // differ.
  EXPECT_EQ(changed, toAnimal + 1);
  EXPECT_EQ(out.value("exit_code", -1), 0);
  // A failed ASSERT returns before this point and leaves the directory in place to look at.
  stdfs::remove_all(dir);
}

}  // namespace
