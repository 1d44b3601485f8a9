// The generator's custom-code step over the real adapter and a real repository: the calling
// pattern of a generation (blobs, snapshot tree, parent lookup and fetch, commit, push, merge
// conflicts marked in the index), checked with git itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/internal/patches/git_adapter.h"
#include "config/lockfile/normalized_sha1_hasher.h"
#include "generator/internal/patches/subsystem.h"
#include "support/fs/fs.h"
#include "support/process/process.h"

namespace cli::patches {
namespace {

namespace fs = std::filesystem;
namespace lf = config::lockfile;

std::string GitIn(const fs::path& dir, std::vector<std::string> args) {
  support::process::Command cmd{.Program = "git", .Args = std::move(args), .Dir = dir.string()};
  cmd.Env = {"GIT_CONFIG_NOSYSTEM=1", "GIT_AUTHOR_NAME=T", "GIT_AUTHOR_EMAIL=t@example.com", "GIT_COMMITTER_NAME=T",
             "GIT_COMMITTER_EMAIL=t@example.com"};
  auto out = support::process::Run(cmd);
  EXPECT_TRUE(out) << out.error().Message();
  std::string s = out ? out->Stdout : "";
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(SnapshotFlow, GenerationAgainstARealRepository) {
  std::string tmpl = (fs::temp_directory_path() / "snapflow-XXXXXX").string();
  const fs::path root = ::mkdtemp(tmpl.data());
  const fs::path origin = root / "origin.git", work = root / "work", out = work / "sdk";
  fs::create_directories(origin);
  fs::create_directories(out);
  GitIn(origin, {"init", "--bare", "-q"});
  GitIn(work, {"init", "-q", "-b", "main"});
  GitIn(work, {"remote", "add", "origin", origin.string()});

  auto repo = OpenGitRepository(out.string());
  ASSERT_TRUE(repo) << repo.error().Message();
  GitAdapter adapter = NewGitAdapter(std::make_shared<GitRepositoryWrapper>(*repo), out.string());

  // The last generation wrote c.ts; the user changed its second line since.
  auto lock = lf::New();
  lock->ID = "lock-1";
  lf::TrackedFile tf;
  tf.PristineGitObject = *adapter.WriteObject("a\nb\nc\n");
  tf.LastWriteChecksum = "sha1:" + *lf::HashNormalizedSHA1("a\nb\nc\n");
  lock->TrackedFiles->Set("c.ts", tf);
  lock->PersistentEdits = std::make_shared<lf::PersistentEdits>();
  lock->PersistentEdits->GenerationID = "old-gen";
  lock->PersistentEdits->PristineCommitHash = "0123456789012345678901234567890123456789";  // known nowhere
  std::ofstream(out / "c.ts") << "a\nX\nc\n";

  generator::merge::VirtualFileMap files{{"c.ts", {"c.ts", "a\nY\nc\n", 0644, false}},
                                         {"scripts/build.sh", {"scripts/build.sh", "#!/bin/sh\n", 0755, false}}};
  generator::patches::Subsystem edits(std::string("true"), &support::fs::OS(), &adapter, lock.get(), nullptr,
                                      out.string());
  auto result = edits.PerformMerge(support::Context(), files);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "merge conflicts detected in 1 file(s)");

  const std::string gen = lock->PersistentEdits->GenerationID;
  const std::string commit = lock->PersistentEdits->PristineCommitHash;
  ASSERT_EQ(gen.size(), 36u);
  EXPECT_EQ(GitIn(work, {"cat-file", "-t", commit}), "commit");
  EXPECT_EQ(GitIn(work, {"log", "-1", "--format=%s|%P", commit}), "Generate SDK: lock-1|");  // no parent found
  EXPECT_EQ(GitIn(work, {"rev-parse", commit + "^{tree}"}), lock->PersistentEdits->PristineTreeHash);
  const std::string tree = GitIn(work, {"ls-tree", "-r", commit});
  EXPECT_NE(tree.find("100644 blob " + GitIn(work, {"rev-parse", commit + ":c.ts"}) + "\tc.ts"), std::string::npos) << tree;
  EXPECT_NE(tree.find("100755 blob "), std::string::npos) << tree;
  EXPECT_EQ(GitIn(origin, {"rev-parse", "refs/vantorel/gen/" + gen}), commit);
  GitIn(work, {"update-ref", "refs/heads/snap", commit});
  EXPECT_EQ(GitIn(work, {"fsck", "--strict", "--no-dangling"}), "");
  // The conflict stands in the index under the output folder's path in the repository.
  const std::string unmerged = GitIn(work, {"ls-files", "-u"});
  for (const char* stage : {" 1\tsdk/c.ts", " 2\tsdk/c.ts", " 3\tsdk/c.ts"}) {
    EXPECT_NE(unmerged.find(stage), std::string::npos) << unmerged;
  }
  std::ifstream merged(out / "c.ts");
  std::stringstream text;
  text << merged.rdbuf();
  EXPECT_NE(text.str().find("<<<<<<< "), std::string::npos) << text.str();

  // Another clone gets the snapshot by its id.
  const fs::path clone = root / "clone";
  GitIn(root, {"clone", "-q", "--no-local", origin.string(), clone.string()});
  auto other = OpenGitRepository(clone.string());
  ASSERT_TRUE(other);
  GitAdapter b = NewGitAdapter(std::make_shared<GitRepositoryWrapper>(*other), "");
  EXPECT_FALSE(b.HasObject(commit));
  ASSERT_FALSE(b.FetchSnapshot(gen));
  EXPECT_TRUE(b.HasObject(commit));
  auto pristine = b.ReadBlob(GitIn(clone, {"rev-parse", commit + ":c.ts"}));
  ASSERT_TRUE(pristine) << pristine.error().Message();
  EXPECT_EQ(*pristine, "a\nY\nc\n");  // the new pristine content, not the merge result
  fs::remove_all(root);
}

}  // namespace
}  // namespace cli::patches
