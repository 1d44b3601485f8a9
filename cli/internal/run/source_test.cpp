#include "cli/internal/run/source.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <thread>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/run/run_testing.h"
#include "cli/internal/run/workflow.h"
#include "core/events/keys.h"
#include "support/http/http.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace run = cli::run;
namespace wf = ::config::workflow;
namespace stdfs = std::filesystem;
namespace http = support::http;

namespace {

using cli::run::testing::CountSteps;
using cli::run::testing::ReadText;
using cli::run::testing::FindStep;

// Operation ids under `paths`, in document order.
std::vector<std::string> OperationIDs(const std::string& text) {
  std::vector<std::string> out;
  auto tree = support::yaml::Parse(text);
  if (!tree || !*tree) return out;
  const support::yaml::Node* root = (*tree)->Content.empty() ? nullptr : (*tree)->Content[0].get();
  if (!root) return out;
  for (std::size_t i = 0; i + 1 < root->Content.size(); i += 2) {
    if (root->Content[i]->Value != "paths") continue;
    const auto& paths = root->Content[i + 1];
    for (std::size_t p = 1; p < paths->Content.size(); p += 2) {
      const auto& item = paths->Content[p];
      for (std::size_t m = 1; m < item->Content.size(); m += 2) {
        const auto& op = item->Content[m];
        for (std::size_t k = 0; k + 1 < op->Content.size(); k += 2) {
          if (op->Content[k]->Value == "operationId") out.push_back(op->Content[k + 1]->Value);
        }
      }
    }
  }
  return out;
}

// A project with three example documents and an overlay beside `.vantorel/`, and a home of its own.
class SourceStage : public cli::run::testing::Project {
 protected:
  void SetUp() override {
    Project::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* name : {"petstore.yaml", "uspto.yaml", "link-example.yaml"}) CopyExample(name);
    Write("title.overlay.yaml",
          "overlay: 1.0.0\ninfo:\n  title: retitle\n  version: 0.0.1\nactions:\n"
          "  - target: $.info\n    update:\n      title: Merged API\n");
    UseHome();
  }
};

// Three example documents merged, an overlay and an operation filter, with one output.
std::string MergedWorkflow() {
  return ReadText(support::testing::SourcePath("cli/internal/run/testdata/merged.workflow.yaml").string());
}

TEST_F(SourceStage, MergesOverlaysFiltersAndWritesTheOutputOnce) {
  Write(".vantorel/workflow.yaml", MergedWorkflow());
  auto w = Runner({run::WithSource("api")});
  ASSERT_TRUE(w);
  std::vector<std::string> phases;
  w->OnSourceResult = [&](const run::SourceResult&, const run::SourceStepID& id) {
    phases.push_back(id);
    return support::Error();
  };
  stdfs::current_path("/");  // nothing below may depend on the working directory
  auto out = w->RunSource(Ctx(), w->RootStep, "api", "", "");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  EXPECT_EQ(out.Result->OutputPath, dir_ + "/out/api.yaml");
  const std::string text = ReadText(dir_ + "/out/api.yaml");
  EXPECT_NE(text.find("title: Merged API"), std::string::npos) << text.substr(0, 300);
  EXPECT_EQ(OperationIDs(text), (std::vector<std::string>{"addPet", "perform-search", "getRepository"}));
  EXPECT_EQ(out.Result->MergeResult.InputSchemaLocation.size(), 3u);
  EXPECT_EQ(out.Result->OverlayResult.InputSchemaLocation,
            (std::vector<std::string>{dir_ + "/title.overlay.yaml"}));
  EXPECT_NE(out.Result->InputSpec.find("perform-search"), std::string::npos);
  ASSERT_TRUE(out.Result->LintResult);
  EXPECT_EQ(phases, (std::vector<std::string>{"Fetching spec", "Overlaying", "Transforming", "Linting", "Uploading spec",
                                              "Completed"}));
  for (const char* name : {"Source: api", "Merge Documents", "Applying Overlays", "Applying Transformations",
                           "Validating Document", "Diagnosing OpenAPI"}) {
    auto s = FindStep(w->RootStep, name);
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(s->GetStatus().String(), "success") << name;
  }

  // A second call shares the first run's outcome.
  auto again = w->RunSource(Ctx(), w->RootStep, "api", "", "");
  EXPECT_FALSE(again.Err);
  EXPECT_EQ(again.Result, out.Result);
  EXPECT_EQ(CountSteps(w->RootStep, "Source: api"), 1);
  EXPECT_EQ(w->sourceOrder, (std::vector<std::string>{"api"}));
}

TEST_F(SourceStage, ReferencedSourcesRunOnceAndCircularReferencesFail) {
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\n"
        "sources:\n"
        "  base:\n    inputs:\n      - location: petstore.yaml\n    output: base.json\n"
        "  left:\n    inputs:\n      - location: source:base\n      - location: uspto.yaml\n"
        "  right:\n    inputs:\n      - location: source:base\n      - location: link-example.yaml\n"
        "  both:\n    inputs:\n      - location: source:left\n      - location: source:right\n"
        "  a:\n    inputs:\n      - location: source:b\n"
        "  b:\n    inputs:\n      - location: source:a\n"
        "targets: {}\n");
  auto w = Runner({run::WithSkipLinting()});
  ASSERT_TRUE(w);
  auto out = w->RunSource(Ctx(), w->RootStep, "both", "", "");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  EXPECT_EQ(CountSteps(w->RootStep, "Source: base"), 1);
  EXPECT_EQ(CountSteps(w->RootStep, "Source: left"), 1);
  // A JSON output of a YAML input is rendered as JSON.
  const std::string base = ReadText(dir_ + "/base.json");
  EXPECT_EQ(base.substr(0, 1), "{");
  EXPECT_NE(base.back(), '\n');
  const auto ids = OperationIDs(ReadText(out.Path));
  // Both sides bring the base's operations; the merge keeps one of each and both sides' own.
  for (const char* id : {"perform-search", "getRepository"}) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  }
  EXPECT_GE(ids.size(), 20u + 3u + 10u);

  auto circular = w->RunSource(Ctx(), w->RootStep, "a", "", "");
  ASSERT_TRUE(circular.Err);
  EXPECT_NE(circular.Err.Message().find("circular source reference: a -> b -> a"), std::string::npos)
      << circular.Err.Message();
}

TEST_F(SourceStage, AFailedRunLeavesThePreviousOutputAsItWas) {
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\n"
        "sources:\n"
        "  api:\n    inputs:\n      - location: petstore.yaml\n"
        "    overlays:\n      - location: missing.overlay.yaml\n"
        "    output: out/api.yaml\n"
        "targets: {}\n");
  Write("out/api.yaml", "previous\n");
  auto w = Runner({run::WithSkipLinting()});
  ASSERT_TRUE(w);
  auto out = w->RunSource(Ctx(), w->RootStep, "api", "", "");
  ASSERT_TRUE(out.Err);
  EXPECT_EQ(ReadText(dir_ + "/out/api.yaml"), "previous\n");
  // The partial result is recorded; a waiting caller gets the same error.
  ASSERT_TRUE(w->SourceResults.contains("api"));
  auto again = w->RunSource(Ctx(), w->RootStep, "api", "", "");
  EXPECT_EQ(again.Err.Message(), out.Err.Message());
  EXPECT_FALSE(again.Result);
}

TEST_F(SourceStage, SingleInputsSwaggerAndSingleLineDocuments) {
  stdfs::copy_file(examples_ / "2.0/yaml/petstore.yaml", dir_ + "/swagger.yaml");
  // One line of JSON: reformatted into a temporary file that becomes the output.
  Write("oneline.json", R"({"openapi":"3.0.3","info":{"title":"T","version":"1"},"paths":{}})");
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\n"
        "sources:\n"
        "  local:\n    inputs:\n      - location: petstore.yaml\n"
        "  swagger:\n    inputs:\n      - location: swagger.yaml\n    transformations:\n      - cleanup: true\n"
        "    output: converted.yaml\n"
        "  oneline:\n    inputs:\n      - location: oneline.json\n"
        "targets: {}\n");
  const std::string before = ReadText(dir_ + "/petstore.yaml");
  auto w = Runner({run::WithSkipLinting()});
  ASSERT_TRUE(w);
  auto local = w->RunSource(Ctx(), w->RootStep, "local", "", "");
  ASSERT_FALSE(local.Err) << local.Err.Message();
  EXPECT_EQ(local.Result->OutputPath, dir_ + "/petstore.yaml");
  EXPECT_EQ(ReadText(dir_ + "/petstore.yaml"), before);

  auto swagger = w->RunSource(Ctx(), w->RootStep, "swagger", "", "");
  ASSERT_FALSE(swagger.Err) << swagger.Err.Message();
  const std::string converted = ReadText(dir_ + "/converted.yaml");
  EXPECT_NE(converted.find("openapi: 3.0"), std::string::npos) << converted.substr(0, 200);
  EXPECT_EQ(converted.find("swagger:"), std::string::npos);
  EXPECT_TRUE(FindStep(w->RootStep, "Converting Swagger 2.0 to OpenAPI 3.0"));

  auto oneline = w->RunSource(Ctx(), w->RootStep, "oneline", "", "");
  ASSERT_FALSE(oneline.Err) << oneline.Err.Message();
  EXPECT_NE(oneline.Result->OutputPath, dir_ + "/oneline.json");
  EXPECT_NE(oneline.Result->OutputPath.find("/.vantorel/temp/reformatted"), std::string::npos);
  EXPECT_EQ(ReadText(oneline.Result->OutputPath).substr(0, 4), "{\n  ");
}

TEST_F(SourceStage, TheDocumentIsDiagnosed) {
  // An operation without tags: the diagnosis says so, and the source still succeeds.
  Write("api.yaml",
        "openapi: 3.0.3\ninfo: {title: T, version: '1'}\n"
        "paths:\n  /pets:\n    get:\n      operationId: listPets\n      responses: {'200': {description: ok}}\n");
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: api.yaml\ntargets: {}\n");
  auto w = Runner({run::WithSkipLinting()});
  ASSERT_TRUE(w);
  auto out = w->RunSource(Ctx(), w->RootStep, "api", "", "");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  const auto& diagnosis = out.Result->Diagnosis;
  ASSERT_TRUE(diagnosis.contains(core::suggestions::MissingTag)) << diagnosis.Summarize();
  EXPECT_EQ(diagnosis.at(core::suggestions::MissingTag).size(), 1u);
  EXPECT_TRUE(FindStep(w->RootStep, "Diagnosing OpenAPI"));
}

TEST_F(SourceStage, LintFailuresAreLintingErrorsAfterTheOutputIsWritten) {
  Write("untitled.yaml", "openapi: 3.0.3\ninfo:\n  version: 1.0.0\npaths: {}\n");
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: untitled.yaml\n"
        "    output: out.yaml\ntargets: {}\n");
  auto w = Runner();
  ASSERT_TRUE(w);
  auto out = w->RunSource(Ctx(), w->RootStep, "api", "", "");
  ASSERT_TRUE(out.Err);
  const auto* lint = support::As<run::LintingError>(out.Err);
  ASSERT_NE(lint, nullptr) << out.Err.Message();
  EXPECT_EQ(lint->Document, dir_ + "/untitled.yaml") << out.Err.Message();
  EXPECT_EQ(lint->Message().substr(0, 16), "linting failed: ");
  ASSERT_TRUE(w->SourceResults.at("api")->LintResult);
  EXPECT_EQ(w->SourceResults.at("api")->LintResult->Status, "OpenAPI document invalid ✖");
  EXPECT_TRUE(stdfs::exists(dir_ + "/out.yaml"));
  // Lint reports go to the home directory when they cannot be uploaded.
  ASSERT_TRUE(w->SourceResults.at("api")->LintResult->Report);
  EXPECT_EQ(w->SourceResults.at("api")->LintResult->Report->LocalPath.rfind(home_ + "/.vantorel/temp/lint-report-", 0), 0u);
}

TEST_F(SourceStage, RemoteInputs) {
  auto server = http::Server::Start([&](const http::ServerRequest& req, http::ServerResponse& res) {
    if (req.Path == "/spec") {
      res.Body = ReadText(dir_ + "/petstore.yaml");
      res.Header.Set("Content-Type", "application/yaml");
      return;
    }
    if (req.Path == "/big.yaml") {
      res.Body = std::string(4096, '#');
      return;
    }
    if (req.Path == "/stall.yaml") {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      res.Body = "openapi: 3.0.3\n";
      return;
    }
    res.Status = 404;
    res.Body = "not here";
  });
  ASSERT_TRUE(server);
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n"
        "  remote:\n    inputs:\n      - location: " + (*server)->URL() + "/spec\n"
        "    transformations:\n      - removeUnused: true\n    output: remote.yaml\n"
        "  missing:\n    inputs:\n      - location: " + (*server)->URL() + "/gone.yaml\n"
        "  big:\n    inputs:\n      - location: " + (*server)->URL() + "/big.yaml\n"
        "  stalled:\n    inputs:\n      - location: " + (*server)->URL() + "/stall.yaml\n"
        "targets: {}\n");
  auto w = Runner({run::WithSkipLinting()});
  ASSERT_TRUE(w);
  // A workflow's URLs reach public addresses only, unless the user allows others.
  ASSERT_FALSE(w->DownloadSettings.PrivateAddresses);
  auto refused = w->RunSource(Ctx(), w->RootStep, "remote", "", "");
  ASSERT_TRUE(refused.Err);
  EXPECT_NE(refused.Err.Message().find("(127.0.0.1): the address is loopback, link-local or private"),
            std::string::npos)
      << refused.Err.Message();
  w = Runner({run::WithSkipLinting()});
  ASSERT_TRUE(w);
  w->DownloadSettings.PrivateAddresses = true;
  auto out = w->RunSource(Ctx(), w->RootStep, "remote", "", "");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  ASSERT_EQ(out.Result->MergeResult.InputSchemaLocation.size(), 1u);
  const std::string downloaded = out.Result->MergeResult.InputSchemaLocation[0];
  EXPECT_EQ(downloaded.rfind(dir_ + "/.vantorel/temp/downloaded_", 0), 0u) << downloaded;
  EXPECT_EQ(run::pathExtension(downloaded), ".yaml");  // sniffed from the content type
  EXPECT_EQ(OperationIDs(ReadText(dir_ + "/remote.yaml")).size(), 20u);
  EXPECT_TRUE(FindStep(w->RootStep, "Downloading remote document"));

  auto missing = w->RunSource(Ctx(), w->RootStep, "missing", "", "");
  ASSERT_TRUE(missing.Err);
  EXPECT_NE(missing.Err.Message().find("file not found: " + (*server)->URL() + "/gone.yaml"), std::string::npos)
      << missing.Err.Message();

  // The download limits come from the runner's settings: a body over the limit and an answer
  // that stalls both fail the source with an error, and nothing is left at the output.
  w->DownloadSettings.MaxBodyBytes = 1024;
  w->DownloadSettings.StallTimeout = std::chrono::seconds(1);
  auto big = w->RunSource(Ctx(), w->RootStep, "big", "", "");
  ASSERT_TRUE(big.Err);
  EXPECT_FALSE(stdfs::exists(dir_ + "/.vantorel/temp/registry_big.yaml"));
  auto stalled = w->RunSource(Ctx(), w->RootStep, "stalled", "", "");
  ASSERT_TRUE(stalled.Err);
  EXPECT_NE(stalled.Err.Message(), big.Err.Message());
}

TEST_F(SourceStage, OutputFormatCopies) {
  const std::string json = R"({"openapi": "3.0.3", "info": {"title": "T", "version": "1"}, "paths": {}})";
  Write("in.json", json);
  Write("in.yaml", "openapi: 3.0.3 # kept as written\ninfo: {title: T, version: '1'}\npaths: {}\n");
  const struct {
    const char* from;
    const char* to;
    std::string want;  // empty: the input's bytes
  } cases[] = {
      {"in.json", "out/a.json", ""},
      {"in.yaml", "out/b.yml", ""},
      {"in.json", "out/c.yaml", "openapi: \"3.0.3\"\ninfo:\n  title: \"T\"\n  version: \"1\"\npaths: {}\n"},
      {"in.yaml", "out/d.json",
       "{\n  \"openapi\": \"3.0.3\",\n  \"info\": {\n    \"title\": \"T\",\n    \"version\": \"1\"\n  },\n  \"paths\": {}\n}"},
  };
  for (const auto& c : cases) {
    const std::string from = dir_ + "/" + c.from, to = dir_ + "/" + c.to;
    ASSERT_FALSE(run::writeToOutputLocation(Ctx(), from, to)) << c.to;
    EXPECT_EQ(ReadText(to), c.want.empty() ? ReadText(from) : c.want) << c.to;
  }
  // The same path: nothing happens, not even a read.
  EXPECT_FALSE(run::writeToOutputLocation(Ctx(), dir_ + "/nowhere.yaml", dir_ + "/nowhere.yaml"));
  EXPECT_FALSE(stdfs::exists(dir_ + "/nowhere.yaml"));
  // A failed render leaves an existing output as it was.
  Write("broken.json", "{not json");
  Write("out/e.yaml", "previous\n");
  EXPECT_TRUE(run::writeToOutputLocation(Ctx(), dir_ + "/broken.json", dir_ + "/out/e.yaml"));
  EXPECT_EQ(ReadText(dir_ + "/out/e.yaml"), "previous\n");
}

TEST_F(SourceStage, NoChangeReportWithoutAPriorRevision) {
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: petstore.yaml\n"
        "targets:\n  sdk:\n    target: typescript\n    source: api\n");
  Write(".vantorel/workflow.lock",
        "vantorelVersion: 1.0.0\nsources: {}\ntargets:\n  sdk:\n    source: api\n    sourceNamespace: api\n");
  auto w = Runner({run::WithSkipLinting()});
  ASSERT_TRUE(w);
  auto out = w->RunSource(Ctx(), w->RootStep, "api", "sdk", "typescript");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  auto step = FindStep(w->RootStep, "Computing Document Changes");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->GetStatus().String(), "skipped");
  EXPECT_EQ(step->StatusExplanation(), "no previous revision found");
  EXPECT_FALSE(out.Result->ChangeReport);
  // Without the target in the previous lock file no change computation starts.
  auto other = Runner({run::WithSkipLinting()});
  ASSERT_TRUE(other);
  ASSERT_FALSE(other->RunSource(Ctx(), other->RootStep, "api", "", "").Err);
  EXPECT_FALSE(FindStep(other->RootStep, "Computing Document Changes"));
}

TEST(SourceHelpers, MaskURLSecrets) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"location: https://api.example.com/spec.yaml", "location: https://api.example.com/spec.yaml"},
      {"location: https://user:s3cret@api.example.com/spec.yaml", "location: https://REDACTED@api.example.com/spec.yaml"},
      {"location: https://api.example.com/spec.yaml?token=abc&v=2#x",
       "location: https://api.example.com/spec.yaml?token=REDACTED&v=REDACTED#x"},
      {"a: http://h/x?flag\nb: \"https://k@h/y?k=v\"", "a: http://h/x?flag\nb: \"https://REDACTED@h/y?k=REDACTED\""},
      {"no urls here: ./spec.yaml", "no urls here: ./spec.yaml"},
  };
  for (const auto& c : cases) EXPECT_EQ(run::maskURLSecrets(c.in), c.want) << c.in;
}

TEST(SourceHelpers, GroupInvalidOperations) {
  std::vector<std::string> nine;
  for (int i = 0; i < 9; ++i) nine.push_back("op" + std::to_string(i));
  auto lines = run::groupInvalidOperations(nine);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_NE(lines[0].find("- op0"), std::string::npos);
  EXPECT_NE(lines[7].find("- ... see .vantorel/vantorel-modifications-overlay.yaml"), std::string::npos);
  EXPECT_EQ(run::groupInvalidOperations({"a", "b", "c"}).size(), 3u);
}

}  // namespace
