/*
 * Runs the document operations against real files in a temporary directory and against an HTTP
 * server started inside the test. Detection and conversion are checked by exact results, while
 * resolution is followed through its local, remote and registry branches. Error checks compare the
 * message prefixes that callers see.
 */
#include "cli/internal/schemas/schemas.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/internal/log/log.h"
#include "support/http/http.h"
#include "support/testing/env.h"

namespace schemas = cli::schemas;
namespace wf = ::config::workflow;
namespace stdfs = std::filesystem;

namespace {

// Gives each test its own directory, removed afterwards with everything in it, so file names may
// repeat between tests.
class SchemasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/schemas-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(dir_ + "/" + name) << text;
    return dir_ + "/" + name;
  }
  support::Context Ctx() const { return cli::log::WithLogger(support::Context(), cli::log::NewNoop()); }
  std::string dir_;
};

// The "2.0.0" case shows that the whole text is compared, not a prefix, and the unquoted 2.0 case
// that a number is not enough.
TEST_F(SchemasTest, IsSwaggerDocument) {
  const struct {
    const char* name;
    const char* text;
    bool want;
  } cases[] = {
      {"quoted.yaml", "swagger: \"2.0\"\ninfo: {}\n", true},
      {"quoted.json", "{\"swagger\": \"2.0\", \"info\": {}}", true},
      {"number.yaml", "swagger: 2.0\n", false},
      {"later.yaml", "swagger: \"2.0.0\"\n", false},
      {"openapi.yaml", "openapi: 3.0.3\n", false},
  };
  for (const auto& c : cases) {
    auto got = schemas::IsSwaggerDocument(Ctx(), Write(c.name, c.text));
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
  // A list is valid YAML but has no top-level mapping, so it reaches the JSON reader, which cannot
  // parse it either.
  auto list = schemas::IsSwaggerDocument(Ctx(), Write("list.yaml", "- a\n- b\n"));
  ASSERT_FALSE(list);
  // rfind with position 0 can match only at the very start, so a result of 0 means the message
  // starts with this prefix.
  EXPECT_EQ(list.error().Message().rfind("failed to parse document: ", 0), 0u);
  auto missing = schemas::IsSwaggerDocument(Ctx(), dir_ + "/nope.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message().rfind("failed to read document: ", 0), 0u);
}

TEST_F(SchemasTest, FormatBetweenJSONAndYAML) {
  const std::string json = Write("doc.json", R"({"openapi": "3.0.3", "info": {"title": "T", "version": "1"}, "paths": {}})");
  auto yaml = schemas::Format(Ctx(), json, true);
  ASSERT_TRUE(yaml) << yaml.error().Message();
  // The empty paths mapping stays "{}" although its flow style is cleared, since it has no entries
  // to lay out as a block.
  EXPECT_EQ(*yaml, "openapi: \"3.0.3\"\ninfo:\n  title: \"T\"\n  version: \"1\"\npaths: {}\n");
  const std::string y = Write("doc.yaml", "openapi: 3.0.3\n# kept\ninfo:\n  title: T\n  version: '1'\npaths: {}\n");
  auto back = schemas::Format(Ctx(), y, false);
  ASSERT_TRUE(back) << back.error().Message();
  // The single-quoted '1' and the plain 3.0.3, which is not a number, both become JSON strings.
  EXPECT_EQ(*back, "{\n  \"openapi\": \"3.0.3\",\n  \"info\": {\n    \"title\": \"T\",\n    \"version\": \"1\"\n  },\n  \"paths\": {}\n}");
  auto same = schemas::Format(Ctx(), y, true);
  ASSERT_TRUE(same);
  EXPECT_NE(same->find("# kept"), std::string::npos);
}

TEST_F(SchemasTest, ResolveDocument) {
  support::testing::ScopedEnv env("SCHEMAS_TEST_DIR", dir_.c_str());
  wf::Document local;
  local.Location = wf::LocationString("$SCHEMAS_TEST_DIR/spec.yaml");
  // spec.yaml is never created, so success here shows that a local path is expanded without
  // checking that the file exists.
  auto path = schemas::ResolveDocument(Ctx(), local, "", nullptr);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, dir_ + "/spec.yaml");

  auto server = support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse& res) {
    res.Body = "{\"openapi\": \"3.1.0\"}";
    res.Header.Set("Content-Type", "application/json");
  });
  ASSERT_TRUE(server);
  wf::Document remote;
  remote.Location = wf::LocationString((*server)->URL() + "/spec");
  auto step = cli::workflowTracking::WorkflowStep::NewWorkflowStep("Workflow", cli::log::NewNoop(), std::nullopt);
  auto target = schemas::ResolveDocument(Ctx(), remote, dir_ + "/target", step);
  ASSERT_TRUE(target) << target.error().Message();
  // Neither the target nor the URL has an extension and the reply is JSON, so the returned path
  // gains ".json".
  EXPECT_EQ(*target, dir_ + "/target.json");
  ASSERT_EQ(step->Substeps().size(), 1u);
  EXPECT_EQ(step->Substeps()[0]->Name(), "Downloading remote document");
  // With no target the file name is generated under TempDir, a directory this test has not
  // created; only the start of the name is checked. The null step shows that progress reporting is
  // optional.
  auto temp = schemas::ResolveDocument(Ctx(), remote, "", nullptr, {.TempDir = dir_ + "/temp", .Download = {}});
  ASSERT_TRUE(temp) << temp.error().Message();
  EXPECT_EQ(temp->rfind(dir_ + "/temp/downloaded_", 0), 0u) << *temp;

  wf::Document registry;
  registry.Location = wf::LocationString("registry.vantorel.dev/acme/ws/api:main");
  // A location without a scheme is taken here as a registry reference, and the error passes
  // through ResolveDocument unwrapped, so the full message can be compared.
  auto reg = schemas::ResolveDocument(Ctx(), registry, "", nullptr);
  ASSERT_FALSE(reg);  // not logged in
  EXPECT_EQ(reg.error().Message(), "unable to use vantorel registry reference without authenticating");
}

}  // namespace
