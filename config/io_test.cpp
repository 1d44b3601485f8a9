/*
 * Exercises loading, upgrading and saving a target's gen.yaml and gen.lock, with the project files
 * held in a file system built inside the test. A test puts its starting files there, calls the
 * config function with that file system as an option, and checks the returned value, the bytes
 * left behind, or both. Upgrades run through a callback that records its calls, and lock IDs can
 * be pinned for a scope by swapping a process-wide hook. Write failures come from a file system
 * told which write is to fail. Hand-edited input is read from fixture files in the source tree.
 */
#include "config/io.h"

#include <gtest/gtest.h>

#include <fstream>

#include "config/internal/testing/memfs_test.h"
#include "support/hash/digests.h"
#include "support/testing/testdata.h"

namespace {

using config::testing::FailingFS;
using config::testing::Get;
using config::testing::Put;
using Mapping = config::Mapping;
namespace sr = support::reflect;

// Binary mode keeps line endings as they are, which the byte-for-byte comparison after a save
// depends on. A file that cannot be opened gives an empty string rather than an error.
std::string Fixture(const char* name) {
  std::ifstream in(support::testing::SourcePath(std::string("config/testdata/") + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records every call and returns the section unchanged, marking the step it made.
struct RecordingUpgrade {
  // One entry per call in the form target/template:from->to, so an upgrade of go from 1.0.0 to
  // 2.0.0 adds "go/go:1.0.0->2.0.0". An unversioned file leaves the part before the arrow empty.
  std::vector<std::string> calls;
  // The returned function captures `this`, so the recorder must outlive every load that is given
  // it.
  config::UpgradeFunc Func() {
    return [this](const std::string& target, const std::string& templ, const std::string& from, const std::string& to,
                  Mapping section) -> support::Result<Mapping> {
      calls.push_back(target + "/" + templ + ":" + from + "->" + to);
      return section;
    };
  }
};

// Swaps the global ID generator for a constant while an instance is in scope. The destructor
// restores it even when a failed ASSERT returns early, so later tests do not inherit the fixed ID.
struct FixedIDs {
  FixedIDs() {
    saved = config::lockfile::GenerateID;
    config::lockfile::GenerateID = [] { return std::string("00000000-0000-4000-8000-000000000001"); };
  }
  ~FixedIDs() { config::lockfile::GenerateID = saved; }
  std::function<std::string()> saved;
};

TEST(Load, EmptyProjectCreatesBothFilesOnlyWithAnUpgradeFunc) {
  auto fs = support::fs::NewMemFS();
  // An error tests true when it holds a failure, so ASSERT_FALSE here means the call must succeed.
  ASSERT_FALSE(fs->MkdirAll("/p"));
  RecordingUpgrade up;
  auto plain = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithLanguages({"go"})});
  ASSERT_TRUE(plain.has_value()) << plain.error().Message();
  EXPECT_EQ(plain->ConfigPath, "/p/.vantorel/gen.yaml");
  // ConfigPath above is only where the file would go: without an upgrade function even the
  // directory is not created.
  EXPECT_FALSE(fs->Exists("/p/.vantorel"));
  EXPECT_TRUE(plain->Config.Generation.MaintainOpenAPIOrder);  // a new SDK's defaults
  EXPECT_TRUE(plain->Config.New["go"]);

  auto made = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithLanguages({"go"}), config::WithUpgradeFunc(up.Func())});
  ASSERT_TRUE(made.has_value()) << made.error().Message();
  const std::string yaml = Get(*fs, "/p/.vantorel/gen.yaml");
  EXPECT_TRUE(yaml.starts_with("configVersion: 2.0.0\ngeneration:\n  sdkClassName: SDK\n  maintainOpenAPIOrder: true\n")) << yaml;
  EXPECT_NE(yaml.find("\ngo:\n  version: 0.0.1\n"), std::string::npos) << yaml;
  // The ID is not pinned in this test, so the lock is parsed and compared by field instead of by
  // its text.
  auto lock = config::lockfile::Load(Get(*fs, "/p/.vantorel/gen.lock"));
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ((*lock)->LockVersion, "2.0.0");
  // The ID handed to the caller must be the one written; generating it a second time while saving
  // would break this.
  EXPECT_EQ((*lock)->ID, made->LockFile->ID);
  // With no file on disk there is no old version to start from, so creating the files must not
  // call the upgrade function for go.
  EXPECT_TRUE(up.calls.empty());
}

// Whether a project counts as new depends on gen.lock, not gen.yaml. With gen.yaml alone the
// new-SDK default (order maintained) applies; once a lock lists features for go, that default is
// off and go is no longer new, while python, absent from the lock, still is and starts at 0.0.1.
TEST(Load, DefaultsFollowTheLockFile) {
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/p/.vantorel/gen.yaml", "configVersion: 2.0.0\ngeneration:\n  sdkClassName: X\n");
  auto fresh = config::Load("/p", {config::WithFileSystem(fs.get())});
  ASSERT_TRUE(fresh.has_value());
  EXPECT_TRUE(fresh->Config.Generation.MaintainOpenAPIOrder);
  EXPECT_EQ(fresh->Config.Generation.SDKClassName, "X");
  Put(*fs, "/p/.vantorel/gen.lock", "lockVersion: 2.0.0\nid: a\nfeatures:\n  go: {core: 1.0.0}\n");
  auto existing = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithLanguages({"go", "python"})});
  ASSERT_TRUE(existing.has_value());
  EXPECT_FALSE(existing->Config.Generation.MaintainOpenAPIOrder);
  EXPECT_FALSE(existing->Config.New["go"]);
  EXPECT_TRUE(existing->Config.New["python"]);
  EXPECT_EQ(existing->Config.Languages["python"].Version, "0.0.1");
}

// gen.yaml may come from an ancestor, but the lock is the target's own: loading /a/b takes
// settings from /a and the ID from /a/b.
TEST(Load, WhereTheFilesAre) {
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/a/.vantorel/gen.yaml", "configVersion: 2.0.0\n");
  Put(*fs, "/a/b/.vantorel/gen.lock", "lockVersion: 2.0.0\nid: beside-the-target\n");
  auto up = config::Load("/a/b", {config::WithFileSystem(fs.get())});
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->ConfigPath, "/a/.vantorel/gen.yaml");
  EXPECT_EQ(up->LockFile->ID, "beside-the-target");

  // Here gen.yaml lies directly in the target directory, yet the lock is still looked for under
  // .vantorel.
  Put(*fs, "/c/gen.yaml", "configVersion: 2.0.0\n");
  Put(*fs, "/c/.vantorel/gen.lock", "id: in-vantorel\n");
  auto outside = config::Load("/c", {config::WithFileSystem(fs.get())});
  EXPECT_EQ(outside->ConfigPath, "/c/gen.yaml");
  EXPECT_EQ(outside->LockFile->ID, "in-vantorel");
}

// A file with no configVersion passes through 1.0.0 before reaching 2.0.0, so the callback sees
// the go section twice, the first time with an empty from version.
TEST(Load, UpgradesTheUnversionedLayoutInTwoSteps) {
  // Needed because the start of gen.lock, ID included, is compared as text below.
  FixedIDs ids;
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/p/.vantorel/gen.yaml",
      "# old settings\nmanagement:\n  openapi-checksum: abc\n  openapi-version: 1.0.0\n  vantorel-version: 0.9.0\n"
      "comments:\n  disabled: true\nsdkclassname: Petstore\ngo:\n  version: 1.2.3\n  packagename: petstore\n  published: true\n");
  RecordingUpgrade up;
  auto cfg = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithUpgradeFunc(up.Func())});
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  EXPECT_EQ(up.calls, (std::vector<std::string>{"go/go:->1.0.0", "go/go:1.0.0->2.0.0"}));
  EXPECT_EQ(cfg->Config.ConfigVersion, "2.0.0");
  EXPECT_EQ(cfg->Config.Generation.SDKClassName, "Petstore");
  EXPECT_EQ(cfg->Config.Languages["go"].Version, "1.2.3");
  // The lock gathers values from two places in the old file: openapi-checksum and vantorel-version
  // come from management, while the release version 1.2.3 and the published flag come from the go
  // section. The version also stays in the go settings.
  const auto& m = cfg->LockFile->Management;
  EXPECT_EQ(m.DocChecksum, "abc");
  EXPECT_EQ(m.VantorelVersion, "0.9.0");
  EXPECT_EQ(m.ReleaseVersion, "1.2.3");
  EXPECT_TRUE(m.Published);
  EXPECT_EQ(cfg->LockFile->ID, "00000000-0000-4000-8000-000000000001");
  const std::string lock = Get(*fs, "/p/.vantorel/gen.lock");
  EXPECT_TRUE(lock.starts_with("lockVersion: 2.0.0\nid: 00000000-0000-4000-8000-000000000001\nmanagement:\n  docChecksum: abc\n")) << lock;
  const std::string yaml = Get(*fs, "/p/.vantorel/gen.yaml");
  EXPECT_TRUE(yaml.find("configVersion: 2.0.0") != std::string::npos) << yaml;
  // These searches cover the whole text, so the old keys must be gone entirely. The file's leading
  // comment contains neither word and cannot upset them.
  EXPECT_EQ(yaml.find("management"), std::string::npos) << yaml;
  EXPECT_EQ(yaml.find("comments"), std::string::npos) << yaml;
}

// The cases fail at different points: an unsupported version gives the bare error, two files start
// at 1.0.0, and the two unversioned ones fail on sections handled from the oldest layout. Messages
// are compared in full.
TEST(Load, UpgradeFailures) {
  auto fs = support::fs::NewMemFS();
  RecordingUpgrade up;
  const std::pair<std::string, std::string> cases[] = {
      {"configVersion: 3.0.0\n", "failed to upgrade config"},
      {"configVersion: 1.0.0\ngeneration: [a]\n", "failed to upgrade config: generation is not a map"},
      {"configVersion: 1.0.0\nmanagement: 1\n", "failed to upgrade config: management is not a map"},
      {"comments: text\n", "failed to upgrade config: comments is not a map"},
      {"go: text\n", "failed to upgrade config: go is not a map"},
  };
  for (const auto& [file, message] : cases) {
    Put(*fs, "/p/.vantorel/gen.yaml", file);
    auto r = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithUpgradeFunc(up.Func())});
    ASSERT_FALSE(r.has_value()) << file;
    EXPECT_EQ(r.error().Message(), message);
    // Callers can recognise an upgrade failure by this error value, whatever detail the message
    // adds.
    EXPECT_TRUE(support::Is(r.error(), config::ErrUpgrade));
    EXPECT_EQ(Get(*fs, "/p/.vantorel/gen.yaml"), file);  // nothing written
  }
}

TEST(Load, AWriteFailureLeavesNoHalfUpgradedProject) {
  const std::string old = "configVersion: 1.0.0\nmanagement:\n  docChecksum: abc\ngeneration:\n  sdkClassName: P\ngo:\n  version: 1.0.0\n";
  // Moves the failure one write later on each round, so that every point between the first write
  // and the last is tried.
  for (int fail_at = 1; fail_at <= 4; ++fail_at) {
    FailingFS fs(fail_at);
    Put(fs, "/p/.vantorel/gen.yaml", old);
    RecordingUpgrade up;
    auto r = config::Load("/p", {config::WithFileSystem(&fs), config::WithUpgradeFunc(up.Func())});
    const std::string yaml = Get(fs, "/p/.vantorel/gen.yaml");
    const std::string lock = Get(fs, "/p/.vantorel/gen.lock");
    if (r) {
      // A load may succeed only if it finished before reaching the write that was set to fail;
      // otherwise a write error was swallowed.
      EXPECT_GT(fail_at, fs.writes);
      continue;
    }
    // The prefix is the same whichever file could not be written, so a failed gen.lock write is
    // reported under gen.yaml too.
    EXPECT_TRUE(r.error().Message().starts_with("could not write gen.yaml: ")) << r.error().Message();
    // gen.yaml is upgraded only once its lock (with the moved management data) is written.
    if (yaml.find("configVersion: 2.0.0") != std::string::npos) {
      EXPECT_NE(lock.find("docChecksum: abc"), std::string::npos) << fail_at << "\n" << lock;
    } else {
      // If the version was not raised, the file must be untouched byte for byte, not partly
      // rewritten.
      EXPECT_EQ(yaml, old) << fail_at;
    }
  }
  FailingFS fs(2);  // the lock is written, gen.yaml is not
  Put(fs, "/p/.vantorel/gen.yaml", old);
  RecordingUpgrade up;
  ASSERT_FALSE(config::Load("/p", {config::WithFileSystem(&fs), config::WithUpgradeFunc(up.Func())}).has_value());
  EXPECT_EQ(Get(fs, "/p/.vantorel/gen.yaml"), old);
  // The same file system now holds a 2.0.0 lock beside a 1.0.0 gen.yaml. Upgrading again from that
  // mix must succeed and keep the checksum abc.
  auto again = config::Load("/p", {config::WithFileSystem(&fs), config::WithUpgradeFunc(up.Func())});
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  EXPECT_EQ(again->LockFile->Management.DocChecksum, "abc");
  EXPECT_EQ(again->Config.ConfigVersion, "2.0.0");
}

// The upgrade still happens in the returned value, which reports 2.0.0, while the old file stays
// as it was and no lock appears.
TEST(Load, DontWriteEncodesWithoutWriting) {
  auto fs = support::fs::NewMemFS();
  const std::string old = "configVersion: 1.0.0\ngeneration:\n  sdkClassName: P\n";
  Put(*fs, "/p/.vantorel/gen.yaml", old);
  RecordingUpgrade up;
  auto r = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithUpgradeFunc(up.Func()), config::WithDontWrite()});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Config.ConfigVersion, "2.0.0");
  EXPECT_EQ(r->Config.Generation.SDKClassName, "P");
  EXPECT_EQ(Get(*fs, "/p/.vantorel/gen.yaml"), old);
  EXPECT_FALSE(fs->Exists("/p/.vantorel/gen.lock"));
}

TEST(Load, BadFilesNameTheirPlaceAndWriteNothing) {
  auto fs = support::fs::NewMemFS();
  RecordingUpgrade up;
  const std::pair<std::string, std::string> cases[] = {
      {"configVersion: 2.0.0\ngeneration:\n  sdkClassName: [a, b]\n",
       "could not unmarshal gen.yaml: /p/.vantorel/gen.yaml:3:17: cannot unmarshal !!seq into string"},
      {"configVersion: 2.0.0\ngeneration: {a: [}\n", "could not unmarshal gen.yaml: /p/.vantorel/gen.yaml:2:"},
  };
  for (const auto& [file, prefix] : cases) {
    Put(*fs, "/p/.vantorel/gen.yaml", file);
    auto r = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithUpgradeFunc(up.Func())});
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Message().starts_with(prefix)) << r.error().Message();
    EXPECT_FALSE(fs->Exists("/p/.vantorel/gen.lock"));
  }
  // Now gen.yaml is good and the lock is bad. With an upgrade function the load would normally
  // write gen.yaml back, so its unchanged text shows that the lock is parsed before anything is
  // written.
  Put(*fs, "/p/.vantorel/gen.yaml", "configVersion: 2.0.0\n");
  Put(*fs, "/p/.vantorel/gen.lock", "trackedFiles: [a]\n");
  auto r = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithUpgradeFunc(up.Func())});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Message().starts_with("could not parse gen.lock: could not unmarshal lockfile: ")) << r.error().Message();
  EXPECT_EQ(Get(*fs, "/p/.vantorel/gen.yaml"), "configVersion: 2.0.0\n");
}

TEST(SaveConfig, HandEditedFileRoundTripsAndChangesOnlyWhatChanged) {
  auto fs = support::fs::NewMemFS();
  const std::string text = Fixture("gen.yaml");
  Put(*fs, "/p/.vantorel/gen.yaml", text);
  Put(*fs, "/p/.vantorel/gen.lock", Fixture("gen.lock"));
  // No upgrade function is given, so the load leaves the file alone and any difference found later
  // comes from SaveConfig.
  auto cfg = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithLanguages({"go", "python", "typescript"})});
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  // A key with no field of its own is kept here, which lets it survive the save.
  EXPECT_EQ(cfg->Config.Generation.AdditionalProperties.count("teamNote"), 1u);
  ASSERT_FALSE(config::SaveConfig("/p", cfg->Config, {config::WithFileSystem(fs.get())}));
  EXPECT_EQ(Get(*fs, "/p/.vantorel/gen.yaml"), text);

  cfg->Config.Languages["go"].Version = "1.5.0";
  cfg->Config.Languages["java"] = config::LanguageConfig{"0.1.0", {{"groupID", sr::AnyValue(std::string("com.acme"))}}};
  ASSERT_FALSE(config::SaveConfig("/p", cfg->Config, {config::WithFileSystem(fs.get())}));
  std::string want = text;
  // 14 is the length of "version: 1.4.2". The first match has to be the go section's;
  // configVersion cannot match because of its capital V.
  want.replace(want.find("version: 1.4.2"), 14, "version: 1.5.0");
  // A language new to the file is appended after the existing text, with version ahead of its
  // other settings.
  want += "java:\n  version: 0.1.0\n  groupID: com.acme\n";
  EXPECT_EQ(Get(*fs, "/p/.vantorel/gen.yaml"), want);
}

TEST(SaveConfig, WritesThroughALink) {
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/shared/gen.yaml", "configVersion: 2.0.0\n");
  ASSERT_FALSE(fs->MkdirAll("/p/.vantorel"));
  ASSERT_FALSE(fs->Symlink("/shared/gen.yaml", "/p/.vantorel/gen.yaml"));
  auto cfg = config::GetDefaultConfig(false, nullptr, {});
  ASSERT_FALSE(config::SaveConfig("/p", *cfg, {config::WithFileSystem(fs.get())}));
  // Lstat looks at the link itself, so this fails if the save put a regular file in its place. The
  // next check reads the target to see that the new content arrived there.
  EXPECT_TRUE(fs->Lstat("/p/.vantorel/gen.yaml")->IsSymlink());
  EXPECT_NE(Get(*fs, "/shared/gen.yaml").find("sdkClassName: SDK"), std::string::npos);
}

TEST(GetConfigChecksum, ExactBytes) {
  auto fs = support::fs::NewMemFS();
  // GetConfigChecksum takes its options only as a span, so they sit in a named array rather than a
  // braced list.
  const config::Option opts[] = {config::WithFileSystem(fs.get())};
  Put(*fs, "/p/.vantorel/gen.yaml", "configVersion: 2.0.0\n");
  const std::string unix_sum = *config::GetConfigChecksum("/p", opts);
  EXPECT_EQ(unix_sum, *support::hash::Md5Hex("configVersion: 2.0.0\n"));
  // The added carriage return does not alter the settings, but the checksum is taken over bytes
  // and must differ.
  Put(*fs, "/p/.vantorel/gen.yaml", "configVersion: 2.0.0\r\n");
  EXPECT_NE(*config::GetConfigChecksum("/p", opts), unix_sum);
}

// A missing gen.yaml and a file without the requested section both give an empty string, not an
// error.
TEST(GetTemplateVersion, ReadsTheTargetSection) {
  auto fs = support::fs::NewMemFS();
  const config::Option opts[] = {config::WithFileSystem(fs.get())};
  EXPECT_EQ(*config::GetTemplateVersion("/p", "go", opts), "");
  Put(*fs, "/p/.vantorel/gen.yaml", "configVersion: 2.0.0\ngo:\n  templateVersion: v2\n");
  EXPECT_EQ(*config::GetTemplateVersion("/p", "go", opts), "v2");
  EXPECT_EQ(*config::GetTemplateVersion("/p", "python", opts), "");
}

}  // namespace
