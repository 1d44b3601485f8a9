// The MCP server target of the built-in template tree, generated through the whole pipeline from
// a hostile document (testdata/mcp-hostile.yaml): texts that would break out of a string
// literal, a template literal or a comment, Unicode line separators, operation ids that collide
// once sanitised into tool names, a tool disabled by x-vantorel-mcp. Two generations write the
// same files; every text reaches the sources only as an escaped literal. When the packages of
// the sdk-check's lock folder are installed (bench/sdk_check/mcp-typescript), the server is also
// compiled, started over stdio with the protocol SDK's client, and its tools are listed with
// the texts intact, without anything injected having run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/typescript_test_util.h"
#include "generator/pkg/logging/logging.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;
using typescript_testing::ReadText;
using typescript_testing::RunCommand;
using typescript_testing::WriteText;

constexpr const char* kGenYaml =
    "configVersion: 2.0.0\n"
    "mcp-typescript:\n"
    "  version: 0.1.0\n"
    "  packageName: hostile-server\n";

// The hostile texts as the tools must list them: line separators of the document become line
// breaks, the rest stays character for character.
const std::string kLS = "\xE2\x80\xA8", kPS = "\xE2\x80\xA9";

class MCPTypeScriptTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = stdfs::path(::testing::TempDir()) /
           ("mcp_target_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_MCP_OUTPUT") == nullptr) stdfs::remove_all(out_);
  }

  // Generates the hostile document into `dir`: the run's errors, empty when it succeeded.
  // `prepare` may set the standalone renders on the generator first.
  // `document` replaces the hostile one when given.
  std::string Generate(const stdfs::path& dir, const std::function<void(Generator&)>& prepare = {},
                       const std::string& document = "") {
    WriteText(dir / ".vantorel" / "gen.yaml", kGenYaml);
    const std::string text =
        document.empty() ? ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/mcp-hostile.yaml")) : document;
    EXPECT_FALSE(text.empty());
    auto g = New({WithLogger(logging::NewWriterLogger(logging::Level::Warn, [this](std::string_view l) { log_ += l; }, {})),
                  WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test")});
    if (!g) return "no generator: " + g.error().Message();
    if (prepare) prepare(**g);
    std::string errors;
    for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, "mcp-typescript", dir.string(), false)) {
      const std::string m = e.Message();
      if (!m.starts_with("validation hint:") && !m.starts_with("validation warn:")) errors += m + "\n";
    }
    return errors;
  }

  // Every generated file below `dir` by relative path (the lock file, which holds the
  // generation's own id, left out).
  static std::map<std::string, std::string> Files(const stdfs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = stdfs::relative(e.path(), dir).generic_string();
      if (rel.starts_with("node_modules/") || rel.starts_with("dist/") || rel == ".vantorel/gen.lock") continue;
      out[rel] = ReadText(e.path());
    }
    return out;
  }

  stdfs::path out_;
  std::string log_;
};

// A text as the generated code must hold it: a JSON string literal with the line separators
// escaped too.
std::string Literal(const std::string& text) {
  std::string s = nlohmann::json(text).dump();
  for (const std::string& sep : {kLS, kPS}) {
    for (auto at = s.find(sep); at != std::string::npos; at = s.find(sep, at)) s.replace(at, sep.size(), sep == kLS ? "\\u2028" : "\\u2029");
  }
  return s;
}

TEST_F(MCPTypeScriptTarget, AHostileDocumentGeneratesTheSameEscapedServerTwice) {
  ASSERT_EQ(Generate(out_ / "a"), "") << log_;
  ASSERT_EQ(Generate(out_ / "b"), "") << log_;
  const auto a = Files(out_ / "a");
  const auto b = Files(out_ / "b");
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [path, text] : a) {
    auto other = b.find(path);
    ASSERT_NE(other, b.end()) << path;
    EXPECT_EQ(text, other->second) << path << " differs between two generations";
    if (path.ends_with(".ts")) {
      EXPECT_EQ(text.find(kLS), std::string::npos) << path << " holds a raw line separator";
      EXPECT_EQ(text.find(kPS), std::string::npos) << path << " holds a raw paragraph separator";
    }
  }
  // What the server lists is a static catalog; each group's argument schemas and calls are
  // modules of their own, which the server imports on first use (no static import of them, nor
  // of the root SDK class that would load every group).
  const std::string listed = a.at("src/mcp-server/catalog/part1.ts");
  EXPECT_FALSE(a.contains("src/mcp-server/catalog/part2.ts"));
  // Names that collide once sanitised get distinct ones; the disabled operation has no tool.
  for (const char* name : {"name: \"list_items\"", "name: \"item_create\"", "name: \"item_create_2\""}) {
    EXPECT_NE(listed.find(name), std::string::npos) << name << "\n" << listed;
  }
  EXPECT_EQ(listed.find("getItem"), std::string::npos) << listed;
  EXPECT_NE(listed.find("scopes: [\"items.write\", \"admin\"]"), std::string::npos) << listed;
  // The texts are literals, whole.
  for (const std::string& text : {
           std::string("Create `an` \"item\" */ ${process.exit(6)}"),
           std::string("Creates an item.\n'); process.exit(7); ('"),
           std::string("Lists \"items\" `${globalThis.process.exit(4)}` */"),
       }) {
    EXPECT_NE(listed.find(Literal(text)), std::string::npos) << Literal(text) << "\n" << listed;
  }
  const std::string server = a.at("src/mcp-server/server.ts");
  EXPECT_NE(server.find("import(\"./inputs/sdk.js\")"), std::string::npos) << server;
  EXPECT_NE(server.find("import(\"./tools/sdk.js\")"), std::string::npos) << server;
  EXPECT_EQ(server.find("from \"./tools/"), std::string::npos) << server;
  EXPECT_EQ(server.find("from \"./inputs/"), std::string::npos) << server;
  EXPECT_EQ(server.find("sdk/sdk/sdk.js"), std::string::npos) << server;
  EXPECT_EQ(a.at("src/mcp-server/cli.ts").find("sdk/sdk/sdk.js"), std::string::npos);
  const std::string calls = a.at("src/mcp-server/tools/sdk.ts");
  EXPECT_NE(calls.find("import { SDKOperations } from \"../../sdk/sdk/sdkoperations.js\";"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("sdk/sdk/sdk.js"), std::string::npos) << calls;
  // The root class keeps its operations through the class it extends.
  EXPECT_NE(a.at("src/sdk/sdk/sdk.ts").find("extends SDKOperations"), std::string::npos);
  const std::string tools = a.at("src/mcp-server/inputs/sdk.ts");
  // Each named type's schema is a module of its own, imported by the tools and the schemas that
  // use it; no module holds every schema.
  EXPECT_FALSE(a.contains("src/mcp-server/schemas.ts"));
  std::vector<std::string> schemaModules;
  for (const auto& [path, text] : a) {
    if (path.starts_with("src/mcp-server/schemas/")) schemaModules.push_back(path);
  }
  EXPECT_EQ(schemaModules, (std::vector<std::string>{"src/mcp-server/schemas/components/item.ts",
                                                     "src/mcp-server/schemas/components/kind.ts"}));
  ASSERT_TRUE(a.contains("src/mcp-server/schemas/components/item.ts"));
  EXPECT_NE(tools.find("import { itemSchema } from \"../schemas/components/item.js\";"), std::string::npos) << tools;
  const std::string schemas = a.at("src/mcp-server/schemas/components/item.ts");
  EXPECT_NE(schemas.find("export const itemSchema: z.ZodType = z.lazy("), std::string::npos) << schemas;
  EXPECT_NE(schemas.find("import { kindSchema } from \"./kind.js\";"), std::string::npos) << schemas;
  EXPECT_NE(schemas.find("parent: itemSchema.optional()"), std::string::npos) << schemas;
  EXPECT_NE(schemas.find(Literal("The name */ ${process.exit(9)}")), std::string::npos) << schemas;
  const std::string kinds = a.at("src/mcp-server/schemas/components/kind.ts");
  EXPECT_NE(kinds.find("z.enum([" + Literal("a\"b") + ", " + Literal("c`d") + ", " + Literal("e${f}") + ", " +
                         Literal("g*/h") + "])"),
            std::string::npos)
      << kinds;
}

// A chain of 70 object types (Link0 -> Link1 -> ... -> Link69) and a pair (Pair0 -> Pair1), each
// the body of a tool: a tool's own argument types are listed whole, and so is every named type
// inside them that reaches at most 64 named types; one that reaches more stands for any object.
TEST_F(MCPTypeScriptTarget, ArgumentSchemasStayBoundedOnALargeGraphOfTypes) {
  std::string doc =
      "openapi: 3.0.3\ninfo: {title: chain, version: 1.0.0}\nservers: [{url: 'http://127.0.0.1:9'}]\npaths:\n";
  for (const char* name : {"Link0", "Pair0"}) {
    doc += std::string("  /") + name + ":\n    post:\n      operationId: send" + name +
           "\n      requestBody:\n        required: true\n        content:\n          application/json:\n"
           "            schema: {$ref: '#/components/schemas/" + name + "'}\n      responses:\n        '204': {description: ok}\n";
  }
  doc += "components:\n  schemas:\n";
  for (int i = 0; i < 70; ++i) {
    doc += "    Link" + std::to_string(i) + ":\n      type: object\n      properties:\n        id: {type: string}\n";
    if (i < 69) doc += "        next: {$ref: '#/components/schemas/Link" + std::to_string(i + 1) + "'}\n";
  }
  doc += "    Pair0:\n      type: object\n      properties:\n        next: {$ref: '#/components/schemas/Pair1'}\n";
  doc += "    Pair1:\n      type: object\n      properties:\n        id: {type: string}\n";
  ASSERT_EQ(Generate(out_ / "chain", {}, doc), "") << log_;
  const auto files = Files(out_ / "chain");
  const auto schema = [&](const std::string& stem) {
    auto it = files.find("src/mcp-server/schemas/components/" + stem + ".ts");
    return it == files.end() ? std::string("(no schema module " + stem + ")") : it->second;
  };
  // Link5 reaches 65 types (itself and Link6..Link69): inside Link4 it stands for any object;
  // Link6 reaches 64 and is listed whole inside Link5.
  EXPECT_NE(schema("link4").find("next: objectSchema({}).passthrough().optional()"), std::string::npos) << schema("link4");
  EXPECT_NE(schema("link5").find("next: link6Schema.optional()"), std::string::npos) << schema("link5");
  // A tool's arguments (the body's fields) take their types' schemas, whatever those reach.
  const std::string tools = files.at("src/mcp-server/inputs/sdk.ts");
  EXPECT_NE(tools.find("next: link1Schema.optional()"), std::string::npos) << tools;
  EXPECT_NE(tools.find("next: pair1Schema.optional()"), std::string::npos) << tools;
}

TEST_F(MCPTypeScriptTarget, TheStandaloneRendersWriteTheReadmeOrOneCallPerTool) {
  ASSERT_EQ(Generate(out_ / "readme", [](Generator& g) {
              g.standaloneReadmeConfig = StandaloneReadmeConfig{.FileName = "README.md", .HeadersOnly = true};
            }),
            "")
      << log_;
  EXPECT_EQ(ReadText(out_ / "readme" / "README.md"),
            "# hostile-server\n## Installation\n## Running the server\n## Flags\n## Authentication\n## Scopes\n## Tools\n");
  EXPECT_FALSE(stdfs::exists(out_ / "readme" / "src")) << "main.ts ran";
  ASSERT_EQ(Generate(out_ / "usage", [](Generator& g) { g.generateUsageSnippetArgs = UsageSnippetArgs{.Standalone = true, .All = true}; }),
            "")
      << log_;
  std::vector<std::string> snippets;
  for (const auto& e : stdfs::directory_iterator(out_ / "usage" / "usage")) snippets.push_back(ReadText(e.path()));
  ASSERT_EQ(snippets.size(), 3u) << "one per tool; the disabled operation has none";
  for (const std::string& s : snippets) {
    ASSERT_EQ(s.rfind("// Usage snippet provided for ", 0), 0u) << s;
    const auto call = nlohmann::json::parse(s.substr(s.find('\n') + 1), nullptr, false);
    ASSERT_TRUE(call.is_object()) << s;
    EXPECT_EQ(call.value("method", ""), "tools/call") << s;
  }
}

TEST_F(MCPTypeScriptTarget, TheHostileServerCompilesAndListsItsToolsWithTheTextsIntact) {
  const stdfs::path modules = support::testing::SourcePath("bench/sdk_check/mcp-typescript/node_modules");
  if (!support::process::LookPath("node") || !stdfs::exists(modules / "typescript/bin/tsc") ||
      !stdfs::exists(modules / "@modelcontextprotocol/sdk/package.json")) {
    GTEST_SKIP() << "node or the packages of bench/sdk_check/mcp-typescript (make sdk-check TARGET=mcp-typescript "
                    "installs them) are missing";
  }
  const stdfs::path dir = out_ / "server";
  ASSERT_EQ(Generate(dir), "") << log_;
  stdfs::create_directory_symlink(modules, dir / "node_modules");
  support::process::Command tsc{.Program = "node", .Args = {(modules / "typescript/bin/tsc").string(), "-p", "."},
                                .Dir = dir.string()};
  tsc.Timeout = std::chrono::seconds(240);
  auto [compiled, tscOut] = RunCommand(tsc);
  ASSERT_TRUE(compiled) << tscOut;
  // A client of the protocol's own lists the tools and calls one (its API is a closed port, so
  // the call ends in an error result, not in a crash or an exit).
  WriteText(dir / "list.mjs", R"(import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
async function connect(args) {
  const client = new Client({ name: "test", version: "1.0.0" });
  const transport = new StdioClientTransport({ command: process.execPath, args: ["bin/hostile-server.mjs", ...args], stderr: "pipe" });
  let log = "";
  transport.stderr.on("data", (d) => { log += d.toString(); });
  await client.connect(transport);
  return { client, log: () => log };
}
const all = await connect(["--log-level", "debug", "--key", "s3cr3t-k3y"]);
const { tools } = await all.client.listTools();
const call = await all.client.callTool({ name: "list_items", arguments: { "q\"uote": "`${process.exit(11)}`" } });
const badCursor = await all.client.listTools({ cursor: "x" }).then(() => "listed", (e) => String(e.message));
const unknown = await all.client.callTool({ name: "no_such_tool", arguments: {} });
await all.client.close();
const admin = await connect(["--scope", "admin"]);
const scoped = (await admin.client.listTools()).tools.map((t) => t.name);
await admin.client.close();
console.log(JSON.stringify({ tools, call, badCursor, unknown, scoped, log: all.log() }));
)");
  support::process::Command node{.Program = "node", .Args = {"list.mjs"}, .Dir = dir.string()};
  node.Timeout = std::chrono::seconds(60);
  auto [listed, listOut] = RunCommand(node);
  ASSERT_TRUE(listed) << listOut;
  const auto got = nlohmann::json::parse(listOut, nullptr, false);
  ASSERT_TRUE(got.is_object()) << listOut;
  std::map<std::string, nlohmann::json> byName;
  for (const auto& t : got["tools"]) byName[t.value("name", "")] = t;
  ASSERT_EQ(byName.size(), 3u) << listOut;
  ASSERT_TRUE(byName.contains("item_create") && byName.contains("list_items") && byName.contains("item_create_2")) << listOut;
  const auto& create = byName["item_create"];
  EXPECT_EQ(create.value("title", ""), "Create `an` \"item\" */ ${process.exit(6)}");
  EXPECT_EQ(create.value("description", ""), "Creates an item.\n'); process.exit(7); ('");
  EXPECT_EQ(create["annotations"].value("destructiveHint", false), true);
  // Hints the extension leaves out follow from the method: the DELETE is destructive.
  EXPECT_EQ(byName["item_create_2"]["annotations"].value("destructiveHint", false), true) << listOut;
  EXPECT_EQ(byName["list_items"]["annotations"].value("readOnlyHint", false), true) << listOut;
  const auto& list = byName["list_items"];
  EXPECT_EQ(list.value("description", ""),
            "Lists \"items\" `${globalThis.process.exit(4)}` */\n\nLine one\nline two\n and a */ comment end and a ${'$'}{x} template");
  EXPECT_EQ(list["inputSchema"]["properties"]["q\"uote"].value("description", ""), "The `query` */ ${process.exit(5)}");
  // The call reaches the API's closed port: an error result, not a crash or an exit, and the
  // credential (sent in the query) shows neither in the result nor in the log.
  EXPECT_EQ(got["call"].value("isError", false), true) << listOut;
  EXPECT_EQ(listOut.find("s3cr3t-k3y"), std::string::npos) << listOut;
  EXPECT_NE(got.value("log", "").find("tool list_items"), std::string::npos) << listOut;
  // The list fits one page here; a cursor the server did not give is refused, and so is a tool it
  // does not have (as an error result).
  EXPECT_NE(got.value("badCursor", "").find("Invalid cursor"), std::string::npos) << listOut;
  EXPECT_EQ(got["unknown"].value("isError", false), true) << listOut;
  EXPECT_NE(got["unknown"].dump().find("Tool no_such_tool not found"), std::string::npos) << listOut;
  // --scope keeps the tools that carry the scope.
  EXPECT_EQ(got["scoped"], nlohmann::json::array({"item_create"})) << listOut;
  EXPECT_FALSE(stdfs::exists(dir / "INJECTED"));
  // Starting and listing load neither the calls nor the SDK classes: without those modules the server
  // lists the same tools, and a call ends in an error result.
  for (const char* gone : {"dist/mcp-server/tools", "dist/sdk/sdk/sdk.js", "dist/sdk/sdk/sdkoperations.js",
                           "dist/sdk/models/operations"}) {
    ASSERT_TRUE(stdfs::exists(dir / gone)) << gone;
    stdfs::remove_all(dir / gone);
  }
  WriteText(dir / "again.mjs", R"(import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
const client = new Client({ name: "test", version: "1.0.0" });
await client.connect(new StdioClientTransport({ command: process.execPath, args: ["bin/hostile-server.mjs"], stderr: "pipe" }));
const { tools } = await client.listTools();
const call = await client.callTool({ name: "list_items", arguments: {} });
await client.close();
console.log(JSON.stringify({ tools, call }));
)");
  support::process::Command again{.Program = "node", .Args = {"again.mjs"}, .Dir = dir.string()};
  again.Timeout = std::chrono::seconds(60);
  auto [relisted, relistOut] = RunCommand(again);
  ASSERT_TRUE(relisted) << relistOut;
  const auto second = nlohmann::json::parse(relistOut, nullptr, false);
  ASSERT_TRUE(second.is_object()) << relistOut;
  EXPECT_EQ(second["tools"], got["tools"]);
  EXPECT_EQ(second["call"].value("isError", false), true) << relistOut;
}

}  // namespace
}  // namespace generator::generate
