/*
 * Checks that a section written by String is read back by ParseReleases with the expected values,
 * and pins the text, links and error messages. File tests work in a temporary directory passed as
 * GITHUB_WORKSPACE through a map-backed lookup, so they do not depend on the real environment. The
 * later tests write gen.yaml and gen.lock fixtures to check the record and the notes built without
 * a RELEASES.md.
 */
#include "cli/internal/ci/releases/releases.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace cli::ci::releases {
namespace {

namespace fs = std::filesystem;

// Takes the place of the process environment; a name that is not in the map reads as an empty
// string.
struct Vars {
  std::map<std::string, std::string> m;
  EnvLookup Lookup() const {
    // The lambda keeps `this`, so a lookup works only while its Vars object lives. A temporary as
    // in `Vars{}.Lookup()` lasts to the end of the full expression, which covers the call it is
    // passed to.
    return [this](const std::string& k) {
      auto it = m.find(k);
      return it == m.end() ? std::string() : it->second;
    };
  }
};

// URL and PreviousVersion stay empty, as the writer uses neither.
LanguageReleaseInfo Pkg(const std::string& name, const std::string& path, const std::string& version) {
  LanguageReleaseInfo p;
  p.PackageName = name;
  p.Path = path;
  p.Version = version;
  return p;
}

// Owns a fresh directory and deletes it with its contents in the destructor, also when a failed
// ASSERT leaves the test early.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable string rather than a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "releases-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
  void Write(const std::string& rel, const std::string& text) const {
    // Lets a test write "sdk/.vantorel/gen.yaml" straight into an empty directory.
    fs::create_directories((path / rel).parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on file before
    // the tested code reads it.
    std::ofstream(path / rel, std::ios::binary) << text;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(path / rel, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// TypeScript and Terraform get separate versions, so a test can tell which line and which section
// a value came from. Terraform is included because it is the language whose PreviousVersion the
// reader fills.
ReleasesInfo MakeRun(const std::string& title, const std::string& version, const std::string& tfVersion) {
  ReleasesInfo r;
  r.ReleaseTitle = title;
  r.DocVersion = "1.0.0";
  r.DocLocation = "https://example.com/openapi.yaml";
  r.VantorelVersion = "1.300.0";
  r.GenerationVersion = "2.500.1";
  r.LanguagesGenerated["typescript"] = {version, "."};
  r.LanguagesGenerated["terraform"] = {tfVersion, "."};
  r.Languages["typescript"] = Pkg("@acme/sdk", ".", version);
  r.Languages["terraform"] = Pkg("acme/petstore", ".", tfVersion);
  return r;
}

// Compares the text byte for byte, because the reader's header pattern depends on its exact line
// breaks and spaces.
TEST(Releases, SectionText) {
  Vars vars{{{"GITHUB_REPOSITORY", "acme/sdk"}}};
  ReleasesInfo r;
  r.ReleaseTitle = "2024-03-05 14:07:09";
  r.DocVersion = "0.1.0";
  r.DocLocation = "openapi.yaml";
  r.VantorelVersion = "1.2.3";
  r.GenerationVersion = "2.3.4";
  EXPECT_EQ(r.String(vars.Lookup()),
            "\n\n## 2024-03-05 14:07:09\n### Changes\nBased on:\n- OpenAPI Doc 0.1.0 openapi.yaml\n"
            "- Vantorel CLI 1.2.3 (2.3.4) https://github.com/vantorel/vantorel");
  // A record without languages writes neither the Generated nor the Releases heading and has to
  // come back with both maps empty.
  auto back = ParseReleases(r.String(vars.Lookup()));
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(back->ReleaseTitle, "2024-03-05 14:07:09");
  EXPECT_EQ(back->DocVersion, "0.1.0");
  EXPECT_EQ(back->DocLocation, "openapi.yaml");
  EXPECT_EQ(back->VantorelVersion, "1.2.3");
  EXPECT_EQ(back->GenerationVersion, "2.3.4");
  EXPECT_TRUE(back->Languages.empty());
  EXPECT_TRUE(back->LanguagesGenerated.empty());

  r.LanguagesGenerated["go"] = {"1.2.0", "."};
  // postman has no registry label, so it is expected under Generated but not under Releases.
  r.LanguagesGenerated["postman"] = {"0.0.1", "postman"};
  r.Languages["go"] = Pkg("github.com/acme/sdk", ".", "1.2.0");
  r.Languages["postman"] = Pkg("x", "postman", "0.0.1");
  EXPECT_EQ(r.String(vars.Lookup()),
            "\n\n## 2024-03-05 14:07:09\n### Changes\nBased on:\n- OpenAPI Doc 0.1.0 openapi.yaml\n"
            "- Vantorel CLI 1.2.3 (2.3.4) https://github.com/vantorel/vantorel\n### Generated\n- [go v1.2.0] .\n"
            "- [postman v0.0.1] postman\n### Releases\n- [Go v1.2.0] https://github.com/acme/sdk/releases/tag/v1.2.0 - .");
}

// Appends three sections to one file: the current values have to come from the third and
// Terraform's previous version from the second.
TEST(Releases, ThreeRunsReadBackTheLast) {
  TempDir dir;
  // UpdateReleasesFile creates the file but not its directory.
  fs::create_directories(dir.path / "sdk");
  Vars vars{{{"GITHUB_WORKSPACE", dir.path.string()}}};
  for (auto [title, v, tf] : {std::tuple{"one", "1.0.0", "0.1.0"}, {"two", "1.1.0", "0.2.0"}, {"three", "1.2.0-beta.1", "0.3.0"}}) {
    // An error converts to true when it holds a failure, so false means the section was written.
    ASSERT_FALSE(UpdateReleasesFile("sdk", MakeRun(title, v, tf), vars.Lookup()));
  }
  EXPECT_EQ(GetReleasesPath("sdk", vars.Lookup()), dir.path.string() + "/sdk/RELEASES.md");
  // The first run still opens the file, which shows that later runs were added behind it.
  EXPECT_TRUE(dir.Read("sdk/RELEASES.md").starts_with("\n\n## one\n"));
  struct stat st{};
  ASSERT_EQ(::stat((dir.path / "sdk/RELEASES.md").c_str(), &st), 0);
  // st_mode also holds the file type, so the mask leaves just the permission bits to compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto last = GetLastReleaseInfo("sdk", vars.Lookup());
  ASSERT_TRUE(last) << last.error().Message();
  EXPECT_EQ(last->ReleaseTitle, "three");
  EXPECT_EQ(last->DocLocation, "https://example.com/openapi.yaml");
  ASSERT_EQ(last->Languages.size(), 2u);
  const auto& ts = last->Languages.at("typescript");
  EXPECT_EQ(ts.PackageName, "@acme/sdk");
  EXPECT_EQ(ts.Version, "1.2.0-beta.1");
  EXPECT_EQ(ts.URL, "https://www.npmjs.com/package/@acme/sdk/v/1.2.0-beta.1");
  // The section before has TypeScript 1.1.0, but the reader fills a previous version for Terraform
  // alone.
  EXPECT_EQ(ts.PreviousVersion, "");
  const auto& tf = last->Languages.at("terraform");
  EXPECT_EQ(tf.PackageName, "acme/petstore");
  EXPECT_EQ(tf.Version, "0.3.0");
  // 0.2.0 belongs to run "two"; 0.1.0 would mean the first section had been used instead of the
  // one before the last.
  EXPECT_EQ(tf.PreviousVersion, "0.2.0");
  EXPECT_EQ(last->LanguagesGenerated.at("typescript").Version, "1.2.0-beta.1");
  EXPECT_EQ(last->LanguagesGenerated.at("terraform").Path, ".");
}

// Writes one published line per case and reads it back, which checks PackageLink and the patterns
// of BuildReaders against each other. `readName` is separate from `name` because for go and swift
// the reader forms the name from repository and path.
TEST(Releases, LinkFormsRoundTrip) {
  Vars vars{{{"GITHUB_REPOSITORY", "acme/sdk"}}};
  struct Case {
    std::string language, name, version, path, link, readName;
  };
  // The less obvious cases are the Python version with a pre-release part but no "-", the go
  // package in a subdirectory, whose path is part of the tag, and the Java name without a dot,
  // whose link has an empty group.
  const Case cases[] = {
      {"typescript", "@acme/sdk", "1.0.0", ".", "https://www.npmjs.com/package/@acme/sdk/v/1.0.0", "@acme/sdk"},
      {"python", "acme-sdk", "1.0.0rc1", "py", "https://pypi.org/project/acme-sdk/1.0.0rc1", "acme-sdk"},
      {"go", "ignored", "1.2.0", ".", "https://github.com/acme/sdk/releases/tag/v1.2.0", "github.com/acme/sdk"},
      {"go", "ignored", "1.2.0", "sdk/go", "https://github.com/acme/sdk/releases/tag/sdk/go/v1.2.0",
       "github.com/acme/sdk/sdk/go"},
      {"swift", "ignored", "2.0.0", ".", "https://github.com/acme/sdk/releases/tag/v2.0.0", "github.com/acme/sdk"},
      {"php", "acme/sdk", "3.1.0", "php", "https://packagist.org/packages/acme/sdk#v3.1.0", "acme/sdk"},
      {"java", "com.example.client", "1.0.0", ".", "https://central.sonatype.com/artifact/com.example/client/1.0.0",
       "com.example.client"},
      {"java", "client", "1.0.0", ".", "https://central.sonatype.com/artifact//client/1.0.0", "client"},
      {"ruby", "acme_sdk", "0.4.2", "rb", "https://rubygems.org/gems/acme_sdk/versions/0.4.2", "acme_sdk"},
      {"csharp", "Acme.Sdk", "5.0.0-rc.2", "cs", "https://www.nuget.org/packages/Acme.Sdk/5.0.0-rc.2", "Acme.Sdk"},
      {"terraform", "acme/petstore", "0.9.0", ".", "https://registry.terraform.io/providers/acme/petstore/0.9.0",
       "acme/petstore"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language + " " + c.path);
    ReleasesInfo r;
    r.ReleaseTitle = "t";
    // DocLocation and GenerationVersion are left empty; the header still matches, since its groups
    // accept empty text.
    r.DocVersion = "1";
    r.VantorelVersion = "1";
    r.Languages[c.language] = Pkg(c.name, c.path, c.version);
    auto back = ParseReleases(r.String(vars.Lookup()));
    ASSERT_TRUE(back) << back.error().Message();
    // This has to be an ASSERT, because `at` below would throw for a missing key.
    ASSERT_EQ(back->Languages.count(c.language), 1u);
    const auto& got = back->Languages.at(c.language);
    EXPECT_EQ(got.URL, c.link);
    EXPECT_EQ(got.PackageName, c.readName);
    EXPECT_EQ(got.Version, c.version);
    EXPECT_EQ(got.Path, c.path);
  }
}

TEST(Releases, UnreadableAndPartlyReadableFiles) {
  const std::string good = MakeRun("x", "1.0.0", "0.1.0").String(Vars{}.Lookup());
  // None of these ends in a readable header: empty text, a good section followed by a blank line,
  // so that the last piece is empty, a section without the Changes heading, and plain text.
  for (const std::string& text : {std::string(), good + "\n\n", std::string("\n\n## title\nBased on:\n- OpenAPI Doc 1 x\n"),
                                  std::string("just text")}) {
    auto r = ParseReleases(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().Message(), "error parsing last release info");
  }
  // Language keys other than a-z are written but not read back; no CLI generation version in
  // brackets leaves it empty.
  auto r = ParseReleases(
      "\n\n## t\n### Changes\nBased on:\n- OpenAPI Doc 1.0.0 \n- Vantorel CLI 1.2.3 https://x\n### Generated\n"
      "- [mcp-typescript v1.0.0] mcp\n- [go v1.0.0] a\n- [go v1.0.1] b\n- [java v1.0] c");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->GenerationVersion, "");
  EXPECT_EQ(r->DocLocation, "");
  // Only go is left: "v1.0" on the java line lacks the third number the version pattern needs. Of
  // the two go lines the later one wins.
  ASSERT_EQ(r->LanguagesGenerated.size(), 1u);
  EXPECT_EQ(r->LanguagesGenerated.at("go").Version, "1.0.1");
  EXPECT_EQ(r->LanguagesGenerated.at("go").Path, "b");

  TempDir dir;
  Vars vars{{{"GITHUB_WORKSPACE", dir.path.string()}}};
  // No such file exists. Only the prefix is compared, as the rest of the message comes from the
  // file layer.
  auto missing = GetLastReleaseInfo("none", vars.Lookup());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("error reading releases file: ")) << missing.error().Message();
  // O_CREAT makes a file but no parent directories, so the open call fails.
  auto bad = UpdateReleasesFile("no/such/dir", MakeRun("x", "1.0.0", "0.1.0"), vars.Lookup());
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad.Message().starts_with("error opening releases file: ")) << bad.Message();
}

// Doubled slashes and "." parts disappear, and an empty workspace leaves a relative path: "."
// gives "./RELEASES.md" before cleaning and "RELEASES.md" after it.
TEST(Releases, ReleasesPath) {
  EXPECT_EQ(GetReleasesPath("sdk/./go/", Vars{{{"GITHUB_WORKSPACE", "/w/"}}}.Lookup()), "/w/sdk/go/RELEASES.md");
  EXPECT_EQ(GetReleasesPath(".", Vars{}.Lookup()), "RELEASES.md");
  EXPECT_EQ(GetReleasesPath("sdk", Vars{}.Lookup()), "sdk/RELEASES.md");
}

// Covers a pre-release part with and without "-", build metadata, which does not count as one, and
// text that is no version, which counts as none and is logged.
TEST(Releases, Prerelease) {
  struct Case {
    std::string version;
    bool pre;
  };
  for (const auto& c : {Case{"1.2.0", false}, Case{"1.2.0-rc.1", true}, Case{"v1.2", false}, Case{"1.0.0rc1", true},
                        Case{"1.2.0+build.5", false}, Case{"1.2.0-beta+b", true}, Case{"not-a-version", false},
                        Case{"", false}}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Pkg("", "", c.version).IsPrerelease(), c.pre) << c.version;
    // Ends the capture begun above. The two calls have to stay paired in each round, as GoogleTest
    // allows one stdout capture at a time.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("version is " + c.version), std::string::npos);
    if (c.version == "not-a-version") {
      EXPECT_NE(out.find("error parsing version when deciding if it is a prerelease. Therefore assuming it is not a "
                         "prerelease. Version is not-a-version. Error details: "),
                std::string::npos)
          << out;
    }
  }
}

// Each language has its own version, and all of them differ from the lock's release version 0.7.1,
// so an expected value shows which of the two files it came from.
const char* kGenYaml =
    "configVersion: 2.0.0\ngeneration:\n  sdkClassName: Acme\ngo:\n  version: 1.4.0\n  packageName: github.com/acme/sdk\n"
    "java:\n  version: 1.0.0\n  groupID: com.acme\n  artifactID: client\n"
    "terraform:\n  version: 0.5.0\n  author: acme\n  packageName: petstore\npostman:\n  version: 0.0.1\n";

// `notes` is inserted as raw YAML, so callers bring their own quotes; a pair of quotes with
// nothing between gives an empty string.
std::string Lock(const std::string& notes) {
  return "lockVersion: 2.0.0\nid: 6c1f0a2e-8d3b-4f5a-9b7c-2e4d6f8a0b1c\nmanagement:\n  docChecksum: abc\n"
         "  docVersion: 1.4.0\n  vantorelVersion: 1.310.0\n  generationVersion: 2.512.4\n  releaseVersion: 0.7.1\n"
         "releaseNotes: " +
         notes + "\n";
}

// Feeds one pair of fixture files to both builders, then replaces the lock to see what empty notes
// do.
TEST(Releases, FromGenerationFiles) {
  TempDir dir;
  dir.Write("sdk/.vantorel/gen.yaml", kGenYaml);
  dir.Write("sdk/.vantorel/gen.lock", Lock("\"Fixed things.\""));
  Vars vars{{{"GITHUB_WORKSPACE", dir.path.string()}, {"GITHUB_REPOSITORY", "acme/sdk"}}};
  testing::internal::CaptureStdout();
  auto info = GetReleaseInfoFromGenerationFiles("sdk", vars.Lookup());
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(info) << info.error().Message();
  EXPECT_NE(out.find("lockfile release notes: Fixed things."), std::string::npos) << out;
  EXPECT_EQ(info->DocVersion, "1.4.0");
  EXPECT_EQ(info->VantorelVersion, "1.310.0");
  EXPECT_EQ(info->GenerationVersion, "2.512.4");
  // The builder does not set a document location.
  EXPECT_EQ(info->DocLocation, "");
  // The title is the start time, so only its shape can be checked: "2024-03-05 14:07:09" has 19
  // characters, with "-" at index 4 and ":" at index 13.
  EXPECT_EQ(info->ReleaseTitle.size(), 19u);
  EXPECT_EQ(info->ReleaseTitle[4], '-');
  EXPECT_EQ(info->ReleaseTitle[13], ':');
  EXPECT_EQ(info->Languages.at("java").PackageName, "com.acme.client");
  EXPECT_EQ(info->Languages.at("terraform").PackageName, "acme/petstore");
  // This is the lock's release version; the go section itself says 1.4.0.
  EXPECT_EQ(info->Languages.at("go").Version, "0.7.1");
  EXPECT_EQ(info->Languages.at("go").Path, "sdk");
  EXPECT_EQ(info->LanguagesGenerated.at("postman").Version, "0.7.1");

  auto notes = GetTargetSpecificReleaseNotes("sdk", vars.Lookup());
  ASSERT_TRUE(notes) << notes.error().Message();
  // The heading shows the release version 0.7.1, while the tag uses 1.4.0 from the go section. The
  // "sdk/" in the tag is the directory argument.
  EXPECT_EQ(notes->GetReleaseNotesForTarget("go"),
            "\n[github.com/acme/sdk 0.7.1](https://github.com/acme/sdk/releases/tag/sdk/v1.4.0)\nFixed things.\n"
            "Generated with [Vantorel CLI 1.310.0](https://github.com/vantorel/vantorel/releases)\n");
  EXPECT_EQ(notes->GetReleaseNotesForTarget("java"),
            "\n[com.acme.client 0.7.1](https://central.sonatype.com/artifact/com.acme/client/0.7.1)\nFixed things.\n"
            "Generated with [Vantorel CLI 1.310.0](https://github.com/vantorel/vantorel/releases)\n");
  // With neither a package name nor a link, the heading keeps only the space and the version, and
  // the brackets for the link are empty.
  EXPECT_TRUE(notes->GetReleaseNotesForTarget("postman").starts_with("\n[ 0.7.1]()\nFixed things.\n"));
  EXPECT_TRUE(notes->HasReleaseNotesForTarget("terraform"));
  // python is not in gen.yaml, so it has no entry at all, unlike go further down, whose entry
  // exists but is empty.
  EXPECT_FALSE(notes->HasReleaseNotesForTarget("python"));
  EXPECT_EQ(notes->GetReleaseNotesForTarget("python"), "");
  EXPECT_FALSE(TargetReleaseNotes{}.HasReleaseNotesForTarget("go"));

  dir.Write("sdk/.vantorel/gen.lock", Lock("\"\""));
  auto empty = GetTargetSpecificReleaseNotes("sdk", vars.Lookup());
  ASSERT_TRUE(empty) << empty.error().Message();
  EXPECT_EQ(empty->Notes.count("go"), 1u);
  EXPECT_FALSE(empty->HasReleaseNotesForTarget("go"));
}

// Both builders load through the same helper, so they have to fail with the same message when the
// directory holds no config or lock.
TEST(Releases, GenerationFilesMissing) {
  TempDir dir;
  fs::create_directories(dir.path / "empty");
  Vars vars{{{"GITHUB_WORKSPACE", dir.path.string()}}};
  // The captured text is dropped; capturing only keeps the log lines out of the test output.
  testing::internal::CaptureStdout();
  auto info = GetReleaseInfoFromGenerationFiles("empty", vars.Lookup());
  auto notes = GetTargetSpecificReleaseNotes("empty", vars.Lookup());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(info);
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error().Message(), info.error().Message());
  EXPECT_EQ(info.error().Message(), "config or lock file not found");

  // The unclosed bracket makes the YAML invalid. The load error is passed on unchanged, and it has
  // to name the file.
  dir.Write("bad/.vantorel/gen.yaml", "generation: [unclosed\n");
  testing::internal::CaptureStdout();
  auto broken = GetReleaseInfoFromGenerationFiles("bad", vars.Lookup());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().Message().find("gen.yaml"), std::string::npos) << broken.error().Message();
}

}  // namespace
}  // namespace cli::ci::releases
