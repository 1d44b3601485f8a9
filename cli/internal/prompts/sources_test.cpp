/*
 * Plays scripted key presses against the source questions and checks the names, documents,
 * messages and changed sources that result; plain conversions are checked by tables. Each `Then`
 * answers one form, in the order the code opens them, so a form too many or too few puts the
 * script out of step. The fixtures that open forms swap the process-wide remote check for a lambda
 * and put the old one back in `TearDown`, so the authentication questions depend on that lambda
 * and not on the network.
 */
#include "cli/internal/prompts/sources.h"

#include <gtest/gtest.h>

#include "cli/internal/charm/scripted.h"
#include "cli/internal/prompts/test_helpers_test.h"

namespace {

namespace prompts = cli::prompts;
namespace charm = cli::charm;
namespace wf = config::workflow;

// A bare name takes the organisation `acme` and the row's workspace, plus `@latest` when it has
// neither tag nor digest. Values with a single slash, a leading dot or slash, an empty segment or
// a space come back unchanged, as do file names such as `api.yaml` and a bare name with an empty
// workspace.
TEST(ExpandRegistryShorthand, Table) {
  const std::string H(wf::kRegistryHost);
  struct Case {
    std::string in, ws, want;
  } cases[] = {
      {"petstore", "dev", H + "/acme/dev/petstore@latest"},
      {"petstore:main", "dev", H + "/acme/dev/petstore:main"},
      {"petstore@sha256:abc", "dev", H + "/acme/dev/petstore@sha256:abc"},
      {"acme/dev/petstore", "dev", H + "/acme/dev/petstore@latest"},
      {"acme/petstore", "dev", "acme/petstore"},
      {"./petstore", "dev", "./petstore"},
      {"/tmp/api", "dev", "/tmp/api"},
      {"api.yaml", "dev", "api.yaml"},
      {"a//b/c", "dev", "a//b/c"},
      {"pet store", "dev", "pet store"},
      {"petstore", "", "petstore"},
      {"https://x/petstore", "dev", "https://x/petstore"},
      {H + "/acme/dev/x", "dev", H + "/acme/dev/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(prompts::expandRegistryShorthand(c.in, "acme", c.ws), c.want) << c.in;
}

class Locations : public prompts_test::InTempDir {};

TEST_F(Locations, ValidationTable) {
  // Validation looks at the disk, hence the real files. `api.YAML` is accepted, so letter case in
  // the extension does not count; `dir.yaml` has a valid extension and is refused for being a
  // directory.
  Write("api.YAML");
  Write("api.txt");
  Write("noext");
  Write("home.yaml");
  std::filesystem::create_directory("dir.yaml");
  struct Case {
    std::string value;
    bool allowBlank;
    std::string want;  // "" accepted
  } cases[] = {
      {"", true, ""},
      {"", false, "please provide a valid file path"},
      {"~/home.yaml", false, "~ paths are not permitted. Please provide the exact path to your file"},
      {"api.YAML", false, ""},
      {"api.txt", false, "file extension '.txt' is invalid. Valid extensions are .yaml, .yml or .json"},
      {"noext", false, "file extension '' is invalid. Valid extensions are .yaml, .yml or .json"},
      {"missing.yaml", false, "file does not exist"},
      {"dir.yaml", false, "path is a directory, not a file"},
      {"http://localhost/api.yaml", false, "please provide a valid URL"},
      {"ftp://example.com/api.yaml", false, "please provide a valid URL"},
      {"https://api.example.com/x", false, ""},
      {"https://example.com/x", false, ""},
      {"https://example.c/x", false, "please provide a valid URL"},
      {"https://example.c:8080/x", false, ""},  // the port stays part of the last label
      {"https://%zz", false, "please provide a valid URL"},
  };
  for (const Case& c : cases) {
    support::Error err = prompts::validateOpenApiFileLocation(c.value, c.allowBlank);
    EXPECT_EQ(err ? err.Message() : "", c.want) << c.value;
  }
  // The three-item form is covered above by the message ending in `.yaml, .yml or .json`.
  EXPECT_EQ(prompts::EnglishSeries({".yaml"}), ".yaml");
  EXPECT_EQ(prompts::EnglishSeries({"a", "b"}), "a or b");
}

TEST(FormatDocument, GithubLinksAndAuth) {
  // Only the first `/blob/` is taken out: `acme/api/blob/main/docs/blob/openapi.yaml` becomes
  // `acme/api/main/docs/blob/openapi.yaml`, since a directory in the repository may itself be
  // named `blob`.
  auto doc = prompts::formatDocument("https://github.com/acme/api/blob/main/docs/blob/openapi.yaml", "x-key", false);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->Location.str(), "https://raw.githubusercontent.com/acme/api/main/docs/blob/openapi.yaml");
  ASSERT_TRUE(doc->Auth.has_value());
  EXPECT_EQ(doc->Auth->Header, "x-key");
  EXPECT_EQ(doc->Auth->Secret, "$openapi_doc_auth_token");
  auto plain = prompts::formatDocument("api.yaml", "", false);
  EXPECT_FALSE(plain->Auth.has_value());
  // With `validate` true the document's own validation runs, and its message comes back behind the
  // `failed to validate new document` prefix.
  auto bad = prompts::formatDocument("", "", true);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "failed to validate new document: location is required");
}

// The authentication confirm is asked only for a remote document the check says needs it.
class NewSource : public prompts_test::InTempDir {
 protected:
  // A URL containing `private` counts as needing a header. The lambda holds `this`, so it must not
  // stay installed after the fixture is gone.
  void SetUp() override {
    InTempDir::SetUp();
    old_ = prompts::SetRemoteCheck([this](const std::string& loc) {
      checked_.push_back(loc);
      return loc.find("private") != std::string::npos;
    });
  }
  void TearDown() override {
    prompts::SetRemoteCheck(std::move(old_));
    InTempDir::TearDown();
  }
  prompts::RemoteCheck old_;
  std::vector<std::string> checked_;
};

TEST_F(NewSource, NoOverlayGivesOneInput) {
  Write("api.yaml", "openapi: 3.1.0\n");
  wf::Workflow w;
  w.Sources["taken"] = {};
  // In the second form `api.yml` is not on disk, so `enter` is refused; two backspaces leave
  // `api.y`, and `aml` completes it to `api.yaml`.
  charm::ScriptedForms forms;
  // Name: the space key does nothing; an existing name is refused and the user stays.
  forms.Then({"type:tak en", "enter", "type:x", "enter"})
      .Then({"type:api.yml", "enter", "backspace", "backspace", "type:aml", "enter"})
      .Then({"enter"});  // no overlay: overlay and output questions hidden
  auto got = prompts::PromptForNewSource(w);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Name, "takenx");
  EXPECT_TRUE(prompts_test::Shown(forms.Runs()[0], "a source with the name taken already exists"));
  EXPECT_TRUE(prompts_test::Shown(forms.Runs()[1], "file does not exist"));
  ASSERT_EQ(got->Source.Inputs.size(), 1u);
  EXPECT_EQ(got->Source.Inputs[0].Location.str(), "api.yaml");
  EXPECT_TRUE(got->Source.Overlays.empty());
  EXPECT_FALSE(got->Source.Output.has_value());
  EXPECT_EQ(forms.Runs().size(), 3u);  // the authentication form asked nothing for a local file
  EXPECT_EQ(forms.Runs()[2].Title, "Let's set up a new source for your workflow.");
}

TEST_F(NewSource, RemoteWithAuthOverlayAndOutput) {
  wf::Workflow w;
  charm::ScriptedForms forms;
  // The document URL contains `private`, so the third form opens. The overlay URL does not, so its
  // header question stays hidden and `out.yaml` lands in the output field.
  forms.Then({"type:main", "enter"})
      .Then({"type:https://api.example.com/private.yaml", "enter"})
      .Then({"left", "enter", "type:x-api-key", "enter"})  // "Yes." then the header name
      .Then({"left", "enter", "type:https://example.com/o.yaml", "enter", "type:out.yaml", "enter"});
  auto got = prompts::PromptForNewSource(w);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_EQ(got->Source.Inputs.size(), 1u);
  ASSERT_TRUE(got->Source.Inputs[0].Auth.has_value());
  EXPECT_EQ(got->Source.Inputs[0].Auth->Header, "x-api-key");
  EXPECT_EQ(got->Source.Inputs[0].Auth->Secret, "$openapi_doc_auth_token");
  ASSERT_EQ(got->Source.Overlays.size(), 1u);
  EXPECT_EQ(got->Source.Overlays[0].Document->Location.str(), "https://example.com/o.yaml");
  EXPECT_FALSE(got->Source.Overlays[0].Document->Auth.has_value());
  EXPECT_EQ(got->Source.Output, "out.yaml");
  EXPECT_EQ(forms.Runs()[2].Title, "Looks like your document requires authentication");
}

TEST_F(NewSource, LeavingStopsWithTheFormsError) {
  wf::Workflow w;
  charm::ScriptedForms forms;
  forms.Then({"esc"});
  auto got = prompts::PromptForNewSource(w);
  ASSERT_FALSE(got.has_value());
  // In a real run "esc" ends the process; under the script it comes back as an error, which must
  // be handed on in a form that `support::Is` still recognises.
  EXPECT_TRUE(support::Is(got.error(), charm::ErrScriptedExit));
}

// The check answers false for every URL, so the remote documents used below bring up no
// authentication questions and the scripts need no keys for them.
class AddTo : public prompts_test::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    old_ = prompts::SetRemoteCheck([](const std::string&) { return false; });
  }
  void TearDown() override {
    prompts::SetRemoteCheck(std::move(old_));
    InTempDir::TearDown();
  }
  prompts::RemoteCheck old_;
};

wf::Document Doc(std::string loc, bool auth = false) {
  wf::Document d;
  d.Location = wf::LocationString(std::move(loc));
  if (auth) d.Auth = wf::Auth{.Header = "h", .Secret = "$s"};
  return d;
}

TEST_F(AddTo, ChangeLocationOfFirstMatchOnly) {
  wf::Source s;
  // Two inputs share a location, which shows that the change stops at the first match. Only that
  // first one carries authentication, and it must be gone once the location is replaced.
  s.Inputs = {Doc("https://example.com/a.yaml", true), Doc("https://example.com/a.yaml"), Doc("https://example.com/b.yaml")};
  charm::ScriptedForms forms;
  // `ctrl+u` clears the current location, which the field starts with. Unlike in `formatDocument`,
  // the GitHub page link is not turned into a raw-file link.
  forms.Then({"enter"})                                                    // the first document
      .Then({"ctrl+u", "type:https://github.com/o/r/blob/main/x.yaml", "enter"})  // stored as typed
      .Then({"enter"})                                                     // no overlay
      .Then({"type:merged.yaml", "enter"});                                // output: 3 inputs
  auto got = prompts::AddToSource("main", s);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(s.Inputs[0].Location.str(), "https://github.com/o/r/blob/main/x.yaml");
  EXPECT_FALSE(s.Inputs[0].Auth.has_value());
  EXPECT_EQ(s.Inputs[1].Location.str(), "https://example.com/a.yaml");
  EXPECT_EQ(s.Output, "merged.yaml");
  EXPECT_EQ(forms.Runs()[0].Title, "Let's modify the source main");
  const std::string& choices = forms.Runs()[0].Views[0];
  EXPECT_LT(choices.find("✎ https://example.com/a.yaml"), choices.find("✎ https://example.com/b.yaml"));
  EXPECT_LT(choices.find("✎ https://example.com/b.yaml"), choices.find("+ New Document"));
}

TEST_F(AddTo, NewDocumentsThenOverlayWithBlankLocationFails) {
  Write("two.yaml");
  wf::Source s;
  s.Inputs = {Doc("one.yaml")};
  charm::ScriptedForms forms;
  forms.Then({"down", "enter"})                         // new document
      .Then({"type:two.yaml", "enter", "enter"})         // no further document
      .Then({"left", "enter"})                           // add an overlay
      .Then({"enter", "enter"});                         // blank overlay location, no further one
  // The form accepts the blank overlay location; the error comes when the answer is made into a
  // document. By then `two.yaml` is already in `s`, which is changed in place and not rolled back.
  auto got = prompts::AddToSource("main", s);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "failed to validate new document: location is required");
  ASSERT_EQ(s.Inputs.size(), 2u);
  EXPECT_EQ(s.Inputs[1].Location.str(), "two.yaml");
}

TEST_F(AddTo, OneInputNoOverlayAsksNoOutput) {
  wf::Source s;
  s.Inputs = {Doc("https://example.com/a.yaml")};
  s.Output = "kept.yaml";
  charm::ScriptedForms forms;
  // The three answers pick the first document, keep its location and decline an overlay. With one
  // input and no overlay there is nothing to merge, so no output form follows and the old output
  // stays.
  forms.Then({"enter"}).Then({"enter"}).Then({"enter"});
  auto got = prompts::AddToSource("main", s);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(forms.Remaining(), 0u);
  EXPECT_EQ(forms.Runs().size(), 3u);
  EXPECT_EQ(s.Output, "kept.yaml");
}

}  // namespace
