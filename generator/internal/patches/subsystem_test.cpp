#include "generator/internal/patches/subsystem.h"

#include <gtest/gtest.h>

#include "config/lockfile/normalized_sha1_hasher.h"
#include "generator/pkg/merge/mem_git.h"

namespace generator::patches {
namespace {

namespace fs = support::fs;
namespace lf = config::lockfile;

// Records the steps a run reports, as "<outcome> <name>".
class StepLog final : public logging::Logger, public std::enable_shared_from_this<StepLog> {
 public:
  std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();
  void Debug(std::string_view, logging::Fields) const override {}
  void Error(std::string_view, logging::Fields) const override {}
  void Github(std::string_view) const override {}
  void Info(std::string_view, logging::Fields) const override {}
  void Warn(std::string_view m, logging::Fields) const override { events->push_back("warn " + std::string(m)); }
  logging::LoggerPtr Scope(std::string) const override { return shared_from_this(); }
  logging::LoggerPtr With(logging::Fields) const override { return shared_from_this(); }
  logging::StepPtr StartStep(std::string name) const override {
    struct S final : logging::Step {
      std::shared_ptr<std::vector<std::string>> ev;
      std::string name;
      bool done = false;
      void End(const char* how) {
        if (!done) ev->push_back(std::string(how) + " " + name);
        done = true;
      }
      void Fail() override { End("fail"); }
      void Skip() override { End("skip"); }
      void Succeed() override { End("succeed"); }
    };
    auto s = std::make_shared<S>();
    s->ev = events;
    s->name = std::move(name);
    return s;
  }
};

TEST(ComputeFileID, HashOfSlashPath) {
  EXPECT_EQ(Subsystem::ComputeFileID("abc"), "a9993e364706");
  EXPECT_EQ(Subsystem::ComputeFileID("src\\models\\pet.ts"), Subsystem::ComputeFileID("src/models/pet.ts"));
}

TEST(Subsystem, Modes) {
  struct Case {
    std::optional<std::string> enabled;
    bool on, never;
  } cases[] = {{std::nullopt, false, false}, {"true", true, false}, {"never", false, true}, {"TRUE", false, false}};
  for (const auto& c : cases) {
    Subsystem s(c.enabled, nullptr, nullptr, nullptr, nullptr, "");
    EXPECT_EQ(s.IsEnabled(), c.on);
    EXPECT_EQ(s.IsNever(), c.never);
  }
}

struct Repo {
  std::unique_ptr<fs::FS> mem = fs::NewMemFS();
  merge::MemGit git;
  std::shared_ptr<lf::LockFile> lock = lf::New();
  Repo() { EXPECT_FALSE(mem->MkdirAll("/out")); }
  void Disk(const std::string& path, const std::string& content) {
    ASSERT_FALSE(mem->MkdirAll(fs::Dir("/out/" + path)));
    ASSERT_FALSE(mem->WriteFile("/out/" + path, content));
  }
  void Track(const std::string& path) { lock->TrackedFiles->Set(path, lf::TrackedFile{}); }
};

std::string Header(const std::string& path) { return "// @generated-id: " + Subsystem::ComputeFileID(path) + "\ncode\n"; }

TEST(Subsystem, MovedFilesAreFoundByID) {
  Repo r;
  r.Track("src/pet.ts");
  r.Disk("lib/pet.ts", Header("src/pet.ts"));
  r.Disk("node_modules/x.ts", Header("src/other.ts"));
  r.Disk("bin.dat", std::string("\0", 1) + Header("src/bin.ts"));
  Subsystem s(std::string("true"), r.mem.get(), &r.git, r.lock.get(), nullptr, "/out");
  EXPECT_EQ(s.GetActualPath("src/pet.ts"), "lib/pet.ts");
  EXPECT_EQ(s.GetActualPath("src/new.ts"), "src/new.ts");
  // The ID found in the file at a path wins over the path's own hash.
  EXPECT_EQ(s.GetOrCreateID("/out/lib/pet.ts"), Subsystem::ComputeFileID("src/pet.ts"));
  EXPECT_EQ(s.GetOrCreateID("/out/src/other.ts"), Subsystem::ComputeFileID("/out/src/other.ts"));
  r.git.Root = "/";
  Subsystem rooted(std::string("true"), r.mem.get(), &r.git, r.lock.get(), nullptr, "/out");
  EXPECT_EQ(rooted.GetOrCreateID("/out/src/other.ts"), Subsystem::ComputeFileID("out/src/other.ts"));
}

// A user's copy of a generated file carries its ID too: the tracked file keeps its tracking
// while it still carries the ID, and the copy is reported.
TEST(Subsystem, CopiesDoNotTakeOverTracking) {
  Repo r;
  r.Track("src/pet.ts");
  r.Disk("src/pet.ts", Header("src/pet.ts"));
  r.Disk("z_backup/pet.ts", Header("src/pet.ts"));
  Subsystem s(std::string("true"), r.mem.get(), &r.git, r.lock.get(), nullptr, "/out");
  auto log = std::make_shared<StepLog>();
  s.Log = log;
  EXPECT_EQ(s.GetActualPath("src/pet.ts"), "src/pet.ts");
  ASSERT_EQ(log->events->size(), 1u);
  EXPECT_NE((*log->events)[0].find("z_backup/pet.ts"), std::string::npos);
}

TEST(PerformMerge, NeverAndMissingServices) {
  auto log = std::make_shared<StepLog>();
  auto ctx = logging::WithLogger(support::Context(), log);
  merge::VirtualFileMap files{{"a.ts", {"a.ts", "x\n", 0644, false}}};
  Repo r;
  Subsystem never(std::string("never"), r.mem.get(), &r.git, r.lock.get(), nullptr, "/out");
  EXPECT_EQ(never.PerformMerge(ctx, files), false);
  EXPECT_EQ(*log->events, std::vector<std::string>{"skip Skipped"});

  Subsystem noGit(std::string("true"), r.mem.get(), nullptr, r.lock.get(), nullptr, "/out");
  auto err = noGit.PerformMerge(ctx, files);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message(),
            "persistent edits is enabled but this directory is not a git repository. Either initialize git (`git "
            "init`) or disable persistent edits in gen.yaml");
  Subsystem noFS(std::string("true"), nullptr, &r.git, r.lock.get(), nullptr, "/out");
  EXPECT_EQ(noFS.PerformMerge(ctx, files).error().Message(), "persistent edits: fileSystem interface is nil (internal error)");
  Subsystem noLock(std::string("true"), r.mem.get(), &r.git, nullptr, nullptr, "/out");
  EXPECT_EQ(noLock.PerformMerge(ctx, files).error().Message(), "persistent edits: lockFile is nil (internal error)");
  Subsystem shadowNoGit(std::nullopt, r.mem.get(), nullptr, r.lock.get(), nullptr, "/out");
  EXPECT_EQ(shadowNoGit.PerformMerge(ctx, files), false);
}

TEST(PerformMerge, ShadowModeRecordsSnapshotWithoutMergeOrPush) {
  Repo r;
  r.lock->ID = "lock-1";
  filetracking::Tracker tracker(support::Context(), {.OutDir = "/out", .GenLockId = "lock-1", .FS = r.mem.get()});
  tracker.TrackFile("a.ts", "x\n");
  merge::VirtualFileMap files{{"a.ts", {"a.ts", "x\n", 0644, false}}};
  auto log = std::make_shared<StepLog>();
  Subsystem s(std::nullopt, r.mem.get(), &r.git, r.lock.get(), &tracker, "/out");
  auto noop = s.PerformMerge(logging::WithLogger(support::Context(), log), files);
  ASSERT_TRUE(noop) << noop.error().Message();
  EXPECT_FALSE(*noop);
  EXPECT_FALSE(r.mem->Exists("/out/a.ts"));
  ASSERT_TRUE(r.lock->PersistentEdits);
  EXPECT_EQ(r.lock->PersistentEdits->GenerationID.size(), 36u);
  EXPECT_TRUE(r.git.Refs.empty());
  EXPECT_EQ(*log->events, (std::vector<std::string>{"succeed Creating generation snapshot", "skip Merging custom edits",
                                                    "succeed Applying merged files"}));
  auto entry = tracker.GetResult().NewFiles->GetOrZero("a.ts");
  EXPECT_EQ(entry.ID, Subsystem::ComputeFileID("a.ts"));
  EXPECT_EQ(entry.PristineGitObject, merge::GitBlobID("x\n"));
  // The same snapshot again is a no-op that changes nothing.
  const auto before = *r.lock->PersistentEdits;
  Subsystem again(std::nullopt, r.mem.get(), &r.git, r.lock.get(), &tracker, "/out");
  EXPECT_EQ(again.PerformMerge(support::Context(), files), true);
  EXPECT_EQ(r.lock->PersistentEdits->GenerationID, before.GenerationID);
}

TEST(PerformMerge, ConflictsAndFailedPushStillUpdateTheLockFile) {
  Repo r;
  lf::TrackedFile tf;
  tf.PristineGitObject = *r.git.WriteObject("a\nb\nc\n");
  tf.LastWriteChecksum = "sha1:" + *lf::HashNormalizedSHA1("a\nb\nc\n");
  r.lock->TrackedFiles->Set("c.ts", tf);
  r.lock->PersistentEdits = std::make_shared<lf::PersistentEdits>();
  r.lock->PersistentEdits->GenerationID = "old-gen";
  r.lock->PersistentEdits->PristineCommitHash = "0123456789012345678901234567890123456789";  // gone everywhere
  r.Disk("c.ts", "a\nX\nc\n");
  r.git.FailPush = true;
  merge::VirtualFileMap files{{"c.ts", {"c.ts", "a\nY\nc\n", 0644, false}}};
  std::vector<std::string> progress;
  Subsystem s(std::string("true"), r.mem.get(), &r.git, r.lock.get(), nullptr, "/out");
  s.OnProgress = [&](const std::string& step, const MergeProgress& p) {
    EXPECT_EQ(step, "");
    progress.push_back(p.PushError ? "push: " + p.PushError.Message() : "conflict: " + p.ConflictFile);
  };
  auto result = s.PerformMerge(support::Context(), files);
  ASSERT_FALSE(result);
  const auto* conflicts = support::As<merge::ConflictsError>(result.error());
  ASSERT_NE(conflicts, nullptr);
  EXPECT_EQ(conflicts->Files, std::vector<std::string>{"c.ts"});
  EXPECT_EQ(result.error().Message(), "merge conflicts detected in 1 file(s)");
  EXPECT_EQ(progress, (std::vector<std::string>{"conflict: c.ts", "push: push rejected"}));
  EXPECT_NE(r.lock->PersistentEdits->GenerationID, "old-gen");
  // The commit has no parent: the old one could not be found.
  const std::string commit = r.git.Objects[r.lock->PersistentEdits->PristineCommitHash];
  EXPECT_EQ(commit.find("parent "), std::string::npos);
  EXPECT_EQ(commit.substr(0, 5), "tree ");
}

TEST(ScanForGeneratedIDs, NoBaseDirGivesNothing) {
  auto mem = fs::NewMemFS();
  auto scan = ScanForGeneratedIDs(*mem, "");
  ASSERT_TRUE(scan);
  EXPECT_TRUE(scan->empty());
  std::string long20;
  for (int i = 0; i < 20; ++i) long20 += "line\n";
  EXPECT_EQ(FindGeneratedID(long20 + "@generated-id: 0123456789ab\n"), "");
  EXPECT_EQ(FindGeneratedID("x\n@generated-id:0123456789ab\n"), "0123456789ab");
}

}  // namespace
}  // namespace generator::patches
