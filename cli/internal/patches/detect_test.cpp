#include "cli/internal/patches/detect.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/internal/env/env.h"
#include "config/lockfile/normalized_sha1_hasher.h"
#include "support/process/process.h"

namespace cli::patches {
namespace {

namespace fs = std::filesystem;
namespace lf = config::lockfile;

std::string Sh(const fs::path& dir, std::vector<std::string> args, std::optional<std::string> in = std::nullopt,
                bool mustSucceed = true) {
  support::process::Command cmd{.Program = args[0], .Args = {args.begin() + 1, args.end()}, .Dir = dir.string()};
  cmd.Env = {"GIT_CONFIG_NOSYSTEM=1"};
  cmd.Stdin = std::move(in);
  auto out = support::process::Run(cmd);
  if (mustSucceed) {
    EXPECT_TRUE(out) << out.error().Message();
  }
  if (out) return out->Stdout;
  // diff exits 1 when the files differ; its output is what we want then.
  return out.error().Message();
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string Sum(std::string_view text) { return "sha1:" + *lf::HashNormalizedSHA1(text); }

// Twenty lines of a generated Go file with the marker on the second line.
std::string Generated(std::string_view id, std::string_view tag) {
  std::string s = "// Code generated. DO NOT EDIT.\n// @generated-id: " + std::string(id) + "\n";
  for (int i = 3; i <= 20; ++i) s += "line " + std::to_string(i) + " of " + std::string(tag) + "\n";
  return s;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "detect-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

using Scan = TempDir;

TEST_F(Scan, RecordsMarkersOfRegularTextFilesOnly) {
  Write(root / "b.go", Generated("0000000000b0", "b"));
  Write(root / "a/x.py", "# @generated-id:   0000000000a1\n");
  Write(root / "bin.dat", std::string("\0@generated-id: 0000000000ff\n", 29));
  Write(root / "node_modules/m.js", "// @generated-id: 00000000000e\n");
  Write(root / "vendor/v.go", "// @generated-id: 00000000000e\n");
  Write(root / ".git/HEAD", "// @generated-id: 00000000000e\n");
  Write(root / "deep/.venv/p.py", "# @generated-id: 00000000000e\n");
  Write(root / "deep/__pycache__/p.py", "# @generated-id: 00000000000e\n");
  Write(root / "outside/o.go", "// @generated-id: 0000000000aa\n");
  fs::create_symlink(root / "outside/o.go", root / "link.go");
  fs::create_directory_symlink(root / "outside", root / "linkdir");
  ASSERT_EQ(::mkfifo((root / "pipe.go").c_str(), 0644), 0);  // opening it for reading would block
  Write(root / "dup1.go", "// @generated-id: 00000000dddd\n");
  Write(root / "dup2.go", "// @generated-id: 00000000dddd\n");

  auto scan = Scanner(root.string()).Scan();
  ASSERT_TRUE(scan);
  std::map<std::string, std::string> want = {{"a/x.py", "0000000000a1"}, {"b.go", "0000000000b0"},
                                             {"dup1.go", "00000000dddd"}, {"dup2.go", "00000000dddd"},
                                             {"outside/o.go", "0000000000aa"}};
  EXPECT_EQ(scan->PathToUUID, want);
  EXPECT_EQ(scan->UUIDToPath.at("00000000dddd"), "dup2.go");  // the last visited wins
  EXPECT_EQ(scan->UUIDToPath.at("0000000000aa"), "outside/o.go");
  EXPECT_EQ(scan->UUIDToPath.size(), 4u);

  auto excluded = Scanner((root / "node_modules").string()).Scan();
  ASSERT_TRUE(excluded);
  EXPECT_TRUE(excluded->PathToUUID.empty());
}

TEST_F(Scan, MarkerRules) {
  std::string pad19;
  for (int i = 0; i < 19; ++i) pad19 += "x\n";
  struct Case {
    std::string name, content, want;
  } cases[] = {
      {"first", "// @generated-id: 0123456789ab\n", "0123456789ab"},
      {"line20", pad19 + "// @generated-id: 0123456789ab\n", "0123456789ab"},
      {"line21", pad19 + "x\n// @generated-id: 0123456789ab\n", ""},
      {"crlf", "a\r\n// @generated-id:\t0123456789ab\r\n", "0123456789ab"},
      {"noSpace", "@generated-id:0123456789abcdef", "0123456789ab"},
      {"upper", "// @generated-id: 0123456789AB\n", ""},
      {"short", "// @generated-id: 0123456789a\n", ""},
      {"secondOnLine", "@generated-id: zz @generated-id: 0123456789ab", "0123456789ab"},
      {"noNewline", "// @generated-id: 0123456789ab", "0123456789ab"},
      {"longLine", std::string(70000, 'y') + "\n// @generated-id: 0123456789ab\n", ""},
      {"longLineAfter", "// @generated-id: 0123456789ab " + std::string(20000, 'y') + "\n", "0123456789ab"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    Write(root / c.name, c.content);
    auto id = extractGeneratedIDFromFile((root / c.name).string());
    ASSERT_TRUE(id) << c.name;
    EXPECT_EQ(*id, c.want) << c.name;
  }
  EXPECT_FALSE(extractGeneratedIDFromFile((root / "missing").string()));

  Write(root / "late-zero", std::string(8191, 'a') + std::string(1, '\0'));
  Write(root / "after-probe", std::string(8192, 'a') + std::string(1, '\0'));
  EXPECT_TRUE(isBinaryFile((root / "late-zero").string()));
  EXPECT_FALSE(isBinaryFile((root / "after-probe").string()));
  EXPECT_FALSE(isBinaryFile((root / "missing").string()));
}

TEST(Diffs, CountsAndLineEndings) {
  EXPECT_EQ(normalizeLineEndings("a\r\nb\rc\n\r\n"), "a\nb\nc\n\n");
  DiffStats s = countDiffStats("--- generated\n+++ current\n@@ -1,2 +1,2 @@\n-a\n+b\n+c\n---x\n+++y\n ctx");
  EXPECT_EQ(s.Added, 2);
  EXPECT_EQ(s.Removed, 1);
}

class Detect : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    out = root / "sdk";
    fs::create_directories(out);
    Sh(root, {"git", "init", "-q", "-b", "main"});
  }
  // Writes a generated file and its tracked entry (pristine blob stored in git).
  void Track(const std::string& path, const std::string& id, const std::string& content, bool withChecksum = true) {
    Write(out / path, content);
    std::string blob = Sh(root, {"git", "hash-object", "-w", "--stdin"}, content);
    blob.pop_back();
    lock += "  " + path + ":\n    id: " + id + "\n";
    if (withChecksum) lock += "    last_write_checksum: " + Sum(content) + "\n";
    lock += "    pristine_git_object: " + blob + "\n";
  }
  void Save(std::string_view genYamlExtra = "") {
    Write(out / ".vantorel/gen.yaml", "configVersion: 2.0.0\ngeneration:\n  sdkClassName: SDK\n" +
                                          std::string(genYamlExtra) + "go:\n  version: 1.0.0\n");
    Write(out / ".vantorel/gen.lock", "lockVersion: 2.0.0\nid: lock-1\nmanagement: {}\ntrackedFiles:\n" + lock);
  }
  std::shared_ptr<lf::LockFile> Lock() {
    auto l = lf::Load(Slurp(out / ".vantorel/gen.lock"));
    EXPECT_TRUE(l);
    return *l;
  }
  // Edits, a deletion and a move, as a user makes them.
  void EditTree() {
    Track("edited.go", "0000000000e1", Generated("0000000000e1", "edited"));
    Track("deleted.go", "0000000000d1", Generated("0000000000d1", "deleted"));
    Track("moved.go", "0000000000a1", Generated("0000000000a1", "moved"));
    Track("same.go", "0000000000c1", Generated("0000000000c1", "same"));
    Track("unchecked.go", "0000000000c2", Generated("0000000000c2", "unchecked"), false);
    Track("crlf.go", "0000000000c3", Generated("0000000000c3", "crlf"));
    Save();
    std::string e = Generated("0000000000e1", "edited");
    e.replace(e.find("line 9 of edited\n"), 17, "line 9 of edited\nadded one\nadded two\nadded three\n");
    e.erase(e.find("line 12 of edited\n"), 18);
    Write(out / "edited.go", e);
    fs::remove(out / "deleted.go");
    fs::create_directories(out / "pkg");
    fs::rename(out / "moved.go", out / "pkg/moved.go");
    Write(out / "unchecked.go", "changed by hand\n");
    std::string crlf = Generated("0000000000c3", "crlf");
    std::string withCR;
    for (char c : crlf) withCR += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Write(out / "crlf.go", withCR.substr(0, withCR.size() - 2));  // CR LF and no final line end
  }
  fs::path out;
  std::string lock;
};

TEST_F(Detect, EditedDeletedAndMovedFiles) {
  EditTree();
  auto l = Lock();
  auto found = DetectFileChanges(out.string(), l.get());
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_TRUE(found->Changed);
  EXPECT_EQ(found->Modified, std::vector<std::string>{"edited.go"});
  auto get = [&](const std::string& k) { return l->TrackedFiles->Get(k).first; };
  EXPECT_TRUE(get("deleted.go").Deleted);
  EXPECT_FALSE(get("moved.go").Deleted);
  EXPECT_EQ(get("moved.go").MovedTo, "pkg/moved.go");
  EXPECT_FALSE(get("same.go").Deleted);

  auto repo = OpenGitRepository(out.string());
  ASSERT_TRUE(repo);
  FileChangeSummary summary = GetFileChangeSummaryWithDiffs(out.string(), l.get(), found->Modified, &*repo);
  ASSERT_EQ(summary.ModifiedFiles.size(), 1u);
  EXPECT_EQ(summary.ModifiedFiles[0].Stats.Added, 3);
  EXPECT_EQ(summary.ModifiedFiles[0].Stats.Removed, 1);

  // The diff agrees with GNU diff's unified form.
  Write(root / "pristine.go", Generated("0000000000e1", "edited"));
  std::string gnu =
      Sh(root, {"sh", "-c", "diff -u --label generated --label current pristine.go sdk/edited.go; true"});
  auto first10 = [](const std::string& s) {
    std::string outText;
    std::istringstream in(s);
    std::string line;
    for (int i = 0; i < 10 && std::getline(in, line); ++i) outText += line + "\n";
    return outText;
  };
  std::string ours = summary.ModifiedFiles[0].DiffText;
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(first10(ours), first10(gnu));

  std::string text = summary.FormatSummary(kMaxSummaryLines, true);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 4u) << text;
  EXPECT_EQ(lines[0], "  D deleted.go");
  EXPECT_EQ(lines[1], "  R moved.go -> pkg/moved.go");
  EXPECT_EQ(lines[2], "  M edited.go (+3/-1)");
  EXPECT_EQ(lines[3], "      --- generated");
  EXPECT_EQ(lines.size(), 14u) << text;  // 10 diff lines and the rest counted
  EXPECT_TRUE(lines.back().starts_with("      ... (")) << text;
  EXPECT_EQ(summary.FormatSummary(2, true), "  D deleted.go\n  R moved.go -> pkg/moved.go\n  ... and 12 more");
  EXPECT_EQ(summary.FormatSummary(0, false), "  D deleted.go\n  R moved.go -> pkg/moved.go\n  M edited.go");

  // Moving the file back clears the marks without counting as a change.
  fs::rename(out / "pkg/moved.go", out / "moved.go");
  Write(out / "deleted.go", Generated("0000000000d1", "deleted"));
  Write(out / "edited.go", Generated("0000000000e1", "edited"));
  auto again = DetectFileChanges(out.string(), l.get());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->Changed);
  EXPECT_TRUE(get("moved.go").MovedTo.empty());
  EXPECT_FALSE(get("deleted.go").Deleted);
}

TEST_F(Detect, SpecialFilesAndEscapingPathsAreNotRead) {
  Track("ok.go", "000000000001", Generated("000000000001", "ok"));
  lock += "  ../escape.go:\n    id: 000000000002\n    last_write_checksum: sha1:0000000000000000000000000000000000000000\n";
  lock += "  fifo.go:\n    id: 000000000003\n    last_write_checksum: sha1:0000000000000000000000000000000000000000\n";
  lock += "  link.go:\n    id: 000000000004\n    last_write_checksum: sha1:0000000000000000000000000000000000000000\n";
  Save();
  ASSERT_EQ(::mkfifo((out / "fifo.go").c_str(), 0644), 0);
  Write(root / "escape.go", "x\n");
  fs::create_symlink(out / "ok.go", out / "link.go");
  auto l = Lock();
  auto found = DetectFileChanges(out.string(), l.get());
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->Changed);
  EXPECT_TRUE(found->Modified.empty());
}

TEST_F(Detect, FileDiffReasons) {
  Track("t.go", "000000000001", "text\n");
  Save();
  std::string binaryBlob = Sh(root, {"git", "hash-object", "-w", "--stdin"}, std::string("a\0b", 3));
  binaryBlob.pop_back();
  std::string textBlob = Sh(root, {"git", "hash-object", "-w", "--stdin"}, std::string("text\n"));
  textBlob.pop_back();
  auto repo = OpenGitRepository(out.string());
  ASSERT_TRUE(repo);
  GitRepositoryWrapper nil;
  struct Case {
    std::string path, blob;
    const GitRepository* repo;
    std::string want;
  } cases[] = {
      {"t.go", "", &*repo, "(no pristine base available)"},
      {"t.go", textBlob, nullptr, "(git repository not available)"},
      {"t.go", textBlob, &nil, "(git repository not available)"},
      {"t.go", "1111111111111111111111111111111111111111", &*repo, "(pristine object not found in git)"},
      {"gone.go", textBlob, &*repo, "(file not found on disk)"},
      {"t.go", binaryBlob, &*repo, "(binary file)"},
      {"t.go", textBlob, &*repo, ""},
  };
  for (const Case& c : cases) {
    FileDiff d = ComputeFileDiff(out.string(), c.path, c.blob, c.repo);
    EXPECT_EQ(d.DiffText, c.want) << c.path << " " << c.blob;
    EXPECT_EQ(d.Path, c.path);
    EXPECT_EQ(d.PristineHash, c.blob);
    EXPECT_EQ(d.Stats.Added + d.Stats.Removed, 0);
  }
}

// Clears the CI markers of the process environment for one test, when that is enough.
class NotCI {
 public:
  NotCI() {
    for (const char* name : {"CI", "GITHUB_ACTIONS"}) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      ::unsetenv(name);
    }
  }
  ~NotCI() {
    for (auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
  }
  NotCI(const NotCI&) = delete;
  NotCI& operator=(const NotCI&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(Detect, PrepareForGenerationBranches) {
  EditTree();
  const std::string yaml = Slurp(out / ".vantorel/gen.yaml");
  const std::string lockText = Slurp(out / ".vantorel/gen.lock");
  std::vector<std::string> warnings, asked;
  WarnFunc warn = [&](const std::string& w) { warnings.push_back(w); };
  auto answer = [&](std::string a) {
    return PromptFunc([&asked, a](const std::string& summary) -> support::Result<std::string> {
      asked.push_back(summary);
      return a;
    });
  };
  {
    NotCI notCI;
    if (env::IsCI()) GTEST_SKIP() << "the environment names a CI system";
    // Auto-yes or no prompt: nothing asked, nothing written.
    EXPECT_FALSE(PrepareForGeneration(out.string(), true, answer("yes"), warn));
    EXPECT_FALSE(PrepareForGeneration(out.string(), false, nullptr, warn));
    EXPECT_TRUE(asked.empty());
    // "no" writes nothing; the summary was shown with diffs.
    EXPECT_FALSE(PrepareForGeneration(out.string(), false, answer("no"), warn));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("  M edited.go (+3/-1)\n      --- generated"), std::string::npos) << asked[0];
    EXPECT_EQ(Slurp(out / ".vantorel/gen.yaml"), yaml);
    EXPECT_EQ(Slurp(out / ".vantorel/gen.lock"), lockText);
    // "yes" switches preservation on in gen.yaml and leaves gen.lock as it was.
    EXPECT_FALSE(PrepareForGeneration(out.string(), false, answer("yes"), warn));
    EXPECT_NE(Slurp(out / ".vantorel/gen.yaml").find("persistentEdits:\n    enabled: \"true\""), std::string::npos)
        << Slurp(out / ".vantorel/gen.yaml");
    EXPECT_EQ(Slurp(out / ".vantorel/gen.lock"), lockText);
  }
  // Enabled: the markers are stored in gen.lock, nothing is asked (in CI too).
  ::setenv("CI", "true", 1);
  EXPECT_FALSE(PrepareForGeneration(out.string(), false, answer("never"), warn));
  ::unsetenv("CI");
  EXPECT_EQ(asked.size(), 2u);
  auto stored = Lock();
  EXPECT_TRUE(stored->TrackedFiles->Get("deleted.go").first.Deleted);
  EXPECT_EQ(stored->TrackedFiles->Get("moved.go").first.MovedTo, "pkg/moved.go");
  EXPECT_TRUE(warnings.empty()) << warnings[0];
}

TEST_F(Detect, NeverAndCIDoNothing) {
  EditTree();
  Save("  persistentEdits:\n    enabled: never\n");
  const std::string lockText = Slurp(out / ".vantorel/gen.lock");
  int asked = 0;
  PromptFunc prompt = [&](const std::string&) -> support::Result<std::string> {
    ++asked;
    return std::string("yes");
  };
  EXPECT_FALSE(PrepareForGeneration(out.string(), false, prompt, nullptr));
  Save();
  ::setenv("CI", "true", 1);
  EXPECT_FALSE(PrepareForGeneration(out.string(), false, prompt, nullptr));
  ::unsetenv("CI");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Slurp(out / ".vantorel/gen.lock"), lockText);
  // No configuration at all: silently nothing.
  EXPECT_FALSE(PrepareForGeneration((root / "nowhere").string(), false, prompt, nullptr));
}

}  // namespace
}  // namespace cli::patches
