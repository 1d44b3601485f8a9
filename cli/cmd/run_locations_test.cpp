// `vantorel run` over a document written on one line: the run works on a reformatted copy, but
// what it reports about the document names the user's file, the line and the text there.
#include <gtest/gtest.h>

#include <string>

#include "cli/cmd/testdata/run_target_fixture.h"

namespace run_locations_test {

constexpr const char* kWorkflow =
    "workflowVersion: 1.0.0\n"
    "sources:\n"
    "  pets:\n    inputs:\n      - location: api.json\n"
    "targets:\n"
    "  ts:\n    target: typescript\n    source: pets\n    output: sdk\n";

// One line; the request body's media type has no slash.
constexpr const char* kOneLine =
    R"({"openapi":"3.0.3","info":{"title":"t","version":"1"},)"
    R"("servers":[{"url":"{agentUrl}/v1","variables":{"agentUrl":{"default":"https://{your-agent-url}"}}}],)"
    R"("paths":{"/pets":{"post":{"operationId":"addPet","requestBody":{"content":{"applicationjson":)"
    R"({"schema":{"type":"object"}}}},"responses":{"200":{"description":"ok"}}}}}})";

// One line; a path parameter that is a union, which leaves its operation out of the SDK.
constexpr const char* kOneLineUnionPath =
    R"({"openapi":"3.0.3","info":{"title":"t","version":"1"},"servers":[{"url":"https://api.example.com"}],)"
    R"("paths":{"/pets":{"get":{"operationId":"listPets","responses":{"200":{"description":"ok"}}}},)"
    R"("/pets/{id}":{"get":{"operationId":"getPet","parameters":[{"name":"id","in":"path","required":true,)"
    R"("schema":{"anyOf":[{"type":"integer"},{"type":"string"}]}}],"responses":{"200":{"description":"ok"}}}}}})";

class RunLocations : public cli::testing::RunTargetFixture {
 protected:
  RunLocations() : RunTargetFixture("run-locations-*", kWorkflow) {}
};

TEST_F(RunLocations, ErrorsOfAOneLineDocumentNameTheUsersFile) {
  Write("api.json", kOneLine);
  auto out = RunVantorel({"--target", "ts"}, {});
  const std::string all = out.Stdout + out.Stderr;
  EXPECT_NE(out.ExitCode, 0) << all;
  // The lint names the user's file and places each finding on its one line, at the column of
  // the text it is about.
  EXPECT_NE(all.find("linting failed: " + Project("api.json") + " - OpenAPI document invalid"), std::string::npos) << all;
  const std::string media = "[line 1:" + std::to_string(std::string(kOneLine).find("{\"schema\"") + 1) + "]";
  EXPECT_NE(all.find(media + " generator-validate-requests - content type not valid - found `applicationjson`"),
            std::string::npos)
      << media << "\n" << all;
  const std::string url = "[line 1:" + std::to_string(std::string(kOneLine).find("\"{agentUrl}/v1\"") + 1) + "]";
  // The server URL as written, then as its variables' defaults make it.
  EXPECT_NE(all.find(url + " validation-invalid-format - `server.url` is not a valid uri: `{agentUrl}/v1` (with its "
                           "variables at their defaults: `https://{your-agent-url}/v1`)"),
            std::string::npos)
      << url << "\n" << all;
  EXPECT_EQ(all.find("[line 9:"), std::string::npos) << "a line of the reformatted copy\n" << all;
}

TEST_F(RunLocations, GenerationOfAOneLineDocumentReportsTheUsersLines) {
  Write("api.json", kOneLineUnionPath);
  auto out = RunVantorel({"--target", "ts", "--skip-compile"}, {});
  const std::string all = out.Stdout + out.Stderr;
  EXPECT_NE(all.find("path parameter \"id\" is a union of types"), std::string::npos) << all;
  // The generation reads the user's file: its one line, not a line of the reformatted copy.
  EXPECT_NE(all.find("operation left out: getPet: unsupported: path parameter \"id\" is a union of types"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("(line 31)"), std::string::npos) << all;
  EXPECT_NE(all.find("(line 1)"), std::string::npos) << all;
  EXPECT_EQ(all.find("[line 16:"), std::string::npos) << all;
}

}  // namespace run_locations_test
