// One table of behaviour, run against the disk and against memory: the in-memory file system
// must answer exactly as the operating system's does.
#include "support/fs/fs.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

namespace fs = support::fs;

// The name selects the file system in SetUp and also labels the test instance.
struct Backend {
  const char* name;
};

// Runs each test in a fresh temporary folder of the chosen backend. Test bodies use only fs_ and
// paths made by P, so the same expectations hold for disk and memory. An Error is true when it
// holds a failure, which is why success is written as ASSERT_FALSE.
class FSTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().name) == "os") {
      fs_ = &fs::OS();
    } else {
      owned_ = fs::NewMemFS();
      fs_ = owned_.get();
    }
    auto root = fs_->MkdirTemp("", "fs-test-*");
    // A fatal failure here leaves root_ empty, and TearDown relies on that to remove nothing.
    ASSERT_TRUE(root) << root.error().Message();
    root_ = *root;
  }
  void TearDown() override {
    if (!root_.empty()) {
      EXPECT_FALSE(fs_->RemoveAll(root_));
    }
  }
  // Joins as plain text without cleaning, so trailing slashes and ".." in a test path reach the
  // file system under test.
  std::string P(std::string_view rel) const { return root_ + "/" + std::string(rel); }
  // Makes missing parents first. A failed ASSERT leaves only this helper, not the test that called
  // it.
  void Write(std::string_view rel, std::string_view data) {
    ASSERT_FALSE(fs_->MkdirAll(fs::Dir(P(rel))));
    ASSERT_FALSE(fs_->WriteFile(P(rel), data));
  }
  std::vector<std::string> Names(std::string_view rel) {
    std::vector<std::string> names;
    auto entries = fs_->ReadDir(P(rel));
    // EXPECT, because the fatal ASSERT macros need a function returning void. The message is
    // evaluated only on failure, when there is an error to read.
    EXPECT_TRUE(entries) << entries.error().Message();
    if (entries) {
      for (const auto& e : *entries) names.push_back(e.Name);
    }
    return names;
  }

  // Set for the memory backend only; the system's file system is borrowed through fs_ and not
  // owned.
  std::unique_ptr<fs::FS> owned_;
  fs::FS* fs_ = nullptr;
  std::string root_;
};

// On disk the expected 0644 and 0755 hold only under a umask that leaves those bits alone, such as
// 022.
TEST_P(FSTest, WriteReadAndDefaultModes) {
  ASSERT_FALSE(fs_->Mkdir(P("dir")));
  ASSERT_FALSE(fs_->WriteFile(P("dir/a.yaml"), "openapi: 3.1.0\n"));
  auto data = fs_->ReadFile(P("dir/a.yaml"));
  ASSERT_TRUE(data) << data.error().Message();
  EXPECT_EQ(*data, "openapi: 3.1.0\n");

  auto file = fs_->Stat(P("dir/a.yaml"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Name, "a.yaml");
  EXPECT_TRUE(file->IsRegular());
  EXPECT_EQ(file->Mode, 0644u);
  EXPECT_EQ(file->Size, 15);
  auto dir = fs_->Stat(P("dir"));
  ASSERT_TRUE(dir);
  EXPECT_TRUE(dir->IsDir());
  EXPECT_EQ(dir->Mode, 0755u);

  // Truncating an existing file keeps its mode; binary data survives.
  ASSERT_FALSE(fs_->WriteFile(P("secret"), "x", 0600));
  // The explicit length of 4 keeps the bytes after the embedded zero, where a plain C string would
  // end.
  const std::string binary("a\0b\xff", 4);
  // Passes the default mode 0644, yet the check below still finds 0600: the mode argument matters
  // only when the file is created.
  ASSERT_FALSE(fs_->WriteFile(P("secret"), binary));
  EXPECT_EQ(fs_->Stat(P("secret"))->Mode, 0600u);
  EXPECT_EQ(*fs_->ReadFile(P("secret")), binary);
  ASSERT_FALSE(fs_->WriteFile(P("secret"), ""));
  EXPECT_EQ(*fs_->ReadFile(P("secret")), "");

  EXPECT_TRUE(fs_->Exists(P("dir/a.yaml")));
  EXPECT_FALSE(fs_->Exists(P("dir/b.yaml")));
}

TEST_P(FSTest, OpenReadsInChunks) {
  // Larger than the 64 KiB buffer in ReadAll, so the rest cannot arrive in a single read.
  std::string big(200000, 'x');
  // Every seventh byte gets a changing letter (index 0 'a', 7 'h', 14 'o'), so lost or repeated
  // blocks would alter the text and not just its length.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  Write("big.bin", big);
  auto file = fs_->Open(P("big.bin"));
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)->Name(), P("big.bin"));
  EXPECT_EQ((*file)->Stat()->Size, 200000);
  char buf[10];
  auto n = (*file)->Read(buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), big.substr(0, 10));
  // Continues after the ten bytes already taken, which shows that the position belongs to the open
  // file.
  auto rest = fs::ReadAll(**file);
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, big.substr(10));
  // Reading again at the end gives 0 bytes, not an error.
  EXPECT_EQ(*(*file)->Read(buf), 0u);
}

// Every failure names the operation and the path, and the common ones match a sentinel.
TEST_P(FSTest, ErrorsNameOperationAndPath) {
  Write("file", "x");
  Write("dir/inner", "y");
  // The target is relative to the link's own folder, so the link leads to itself.
  ASSERT_FALSE(fs_->Symlink("loop", P("loop")));
  // An empty sentinel marks a failure that none of the sentinels is expected to cover; the loop
  // then skips that check.
  struct Case {
    const char* what;
    std::function<support::Error()> call;
    std::string message;
    support::Error sentinel;
  };
  const std::string R = root_;
  // The calls are lambdas so that each runs inside the loop, under its own trace. They return the
  // error by value, which lets it outlive the temporary Result. The operation in the text is the
  // step that failed: reading a folder reports "read" because opening it works, while writing to
  // one already fails at "open".
  std::vector<Case> cases = {
      {"read missing", [&] { return fs_->ReadFile(P("a.yaml")).error(); }, "open " + R + "/a.yaml: no such file or directory", fs::ErrNotExist},
      {"write without folder", [&] { return fs_->WriteFile(P("a/b.yaml"), "x"); }, "open " + R + "/a/b.yaml: no such file or directory", fs::ErrNotExist},
      {"write onto folder", [&] { return fs_->WriteFile(P("dir"), "x"); }, "open " + R + "/dir: is a directory", {}},
      {"read folder", [&] { return fs_->ReadFile(P("dir")).error(); }, "read " + R + "/dir: is a directory", {}},
      {"stat missing", [&] { return fs_->Stat(P("nope")).error(); }, "stat " + R + "/nope: no such file or directory", fs::ErrNotExist},
      {"stat below a file", [&] { return fs_->Stat(P("file/x")).error(); }, "stat " + R + "/file/x: not a directory", {}},
      {"file named as folder", [&] { return fs_->Stat(P("file/")).error(); }, "stat " + R + "/file/: not a directory", {}},
      {"lstat missing", [&] { return fs_->Lstat(P("nope")).error(); }, "lstat " + R + "/nope: no such file or directory", fs::ErrNotExist},
      {"list a file", [&] { return fs_->ReadDir(P("file")).error(); }, "open " + R + "/file: not a directory", {}},
      {"list missing", [&] { return fs_->ReadDir(P("nope")).error(); }, "open " + R + "/nope: no such file or directory", fs::ErrNotExist},
      {"mkdir existing", [&] { return fs_->Mkdir(P("dir")); }, "mkdir " + R + "/dir: file exists", fs::ErrExist},
      {"mkdir without parent", [&] { return fs_->Mkdir(P("a/b")); }, "mkdir " + R + "/a/b: no such file or directory", fs::ErrNotExist},
      {"mkdir-all through a file", [&] { return fs_->MkdirAll(P("file/sub")); }, "mkdir " + R + "/file: not a directory", {}},
      {"remove missing", [&] { return fs_->Remove(P("nope")); }, "remove " + R + "/nope: no such file or directory", fs::ErrNotExist},
      {"remove full folder", [&] { return fs_->Remove(P("dir")); }, "remove " + R + "/dir: directory not empty", fs::ErrExist},
      {"rename missing", [&] { return fs_->Rename(P("nope"), P("x")); }, "rename " + R + "/nope " + R + "/x: no such file or directory", fs::ErrNotExist},
      {"symlink over existing", [&] { return fs_->Symlink("file", P("dir")); }, "symlink file " + R + "/dir: file exists", fs::ErrExist},
      {"readlink a file", [&] { return fs_->Readlink(P("file")).error(); }, "readlink " + R + "/file: invalid argument", fs::ErrInvalid},
      {"link loop", [&] { return fs_->ReadFile(P("loop")).error(); }, "open " + R + "/loop: too many levels of symbolic links", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::Error err = c.call();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), c.message);
    if (c.sentinel) {
      EXPECT_TRUE(support::Is(err, c.sentinel));
    }
    // Guards against a match that is too broad; no case in the table is about permissions.
    EXPECT_FALSE(support::Is(err, fs::ErrPermission));
    const auto* pe = support::As<fs::PathError>(err);
    ASSERT_NE(pe, nullptr);
    // rfind with position 0 tests for a prefix: the message must begin with the operation stored
    // in the payload.
    EXPECT_EQ(c.message.rfind(pe->Op + " ", 0), 0u);
    // The system error number must still be reachable beneath the path error.
    EXPECT_NE(support::As<fs::Errno>(err), nullptr);
  }
}

// Covers new parents, a folder that already exists, a trailing slash and the test root itself.
// Repeating the call has to succeed, since callers do not check first.
TEST_P(FSTest, MkdirAllMakesEveryParent) {
  ASSERT_FALSE(fs_->MkdirAll(P("a/b/c")));
  EXPECT_TRUE(fs_->Stat(P("a/b/c"))->IsDir());
  EXPECT_EQ(fs_->Stat(P("a/b"))->Mode, 0755u);
  EXPECT_FALSE(fs_->MkdirAll(P("a/b/c")));   // already there
  EXPECT_FALSE(fs_->MkdirAll(P("a/b/c/")));  // trailing slash
  EXPECT_FALSE(fs_->MkdirAll(root_));

  // What the document library's writer does: parents 0750, then the file.
  const std::string target = P("out/sdk/models/pet.go");
  ASSERT_FALSE(fs_->MkdirAll(fs::Dir(target), 0750));
  ASSERT_FALSE(fs_->WriteFile(target, "package models\n"));
  // The requested mode applies to each folder created on the way, not just to the last one.
  EXPECT_EQ(fs_->Stat(P("out/sdk"))->Mode, 0750u);
  EXPECT_EQ(fs_->Stat(P("out/sdk/models"))->Mode, 0750u);
  EXPECT_EQ(*fs_->ReadFile(target), "package models\n");
}

// Entries are created out of order, so the sorted result cannot come from creation order.
TEST_P(FSTest, ReadDirListsByNameWithoutFollowingLinks) {
  Write("d/b.txt", "b");
  Write("d/a.txt", "a");
  ASSERT_FALSE(fs_->Mkdir(P("d/c")));
  // The digit sorts before the letters, which puts the link first. It leads to a folder but must
  // be listed as a link.
  ASSERT_FALSE(fs_->Symlink("c", P("d/0link")));
  auto entries = fs_->ReadDir(P("d"));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].Name, "0link");
  EXPECT_TRUE((*entries)[0].IsSymlink());
  EXPECT_EQ((*entries)[1].Name, "a.txt");
  EXPECT_EQ((*entries)[1].Size, 1);
  EXPECT_EQ((*entries)[2].Name, "b.txt");
  EXPECT_EQ((*entries)[3].Name, "c");
  EXPECT_TRUE((*entries)[3].IsDir());
  EXPECT_TRUE(Names("d/c").empty());
}

TEST_P(FSTest, LinksAreFollowedByPathOperationsOnly) {
  Write("real/doc.yaml", "doc");
  ASSERT_FALSE(fs_->Mkdir(P("sub")));
  // Resolved from "sub", the folder holding the link, so it reaches "real" beside it.
  ASSERT_FALSE(fs_->Symlink("../real", P("sub/rel")));
  ASSERT_FALSE(fs_->Symlink(P("real/doc.yaml"), P("abs")));
  ASSERT_FALSE(fs_->Symlink("missing", P("dangling")));

  EXPECT_EQ(*fs_->ReadFile(P("sub/rel/doc.yaml")), "doc");
  EXPECT_EQ(*fs_->ReadFile(P("abs")), "doc");
  // Following the link first lands in "real", whose parent is the test root. Cleaning the text
  // beforehand would give "sub/real/doc.yaml", which does not exist.
  EXPECT_EQ(*fs_->ReadFile(P("sub/rel/../real/doc.yaml")), "doc");  // ".." of the folder reached
  EXPECT_TRUE(fs_->Stat(P("sub/rel"))->IsDir());
  EXPECT_TRUE(fs_->Lstat(P("sub/rel"))->IsSymlink());
  EXPECT_TRUE(fs_->Stat(P("sub/rel/"))->IsDir());
  EXPECT_EQ(*fs_->Readlink(P("sub/rel")), "../real");
  // Exists goes through Stat and needs the target, whereas Lstat on the next line needs only the
  // link.
  EXPECT_FALSE(fs_->Exists(P("dangling")));
  EXPECT_TRUE(fs_->Lstat(P("dangling")));

  // Writing through a link writes its target.
  ASSERT_FALSE(fs_->WriteFile(P("abs"), "new"));
  EXPECT_EQ(*fs_->ReadFile(P("real/doc.yaml")), "new");

  // Removing a link leaves its target alone.
  ASSERT_FALSE(fs_->Remove(P("sub/rel")));
  EXPECT_TRUE(fs_->Exists(P("real/doc.yaml")));
  ASSERT_FALSE(fs_->Remove(P("dangling")));
  EXPECT_FALSE(fs_->Lstat(P("dangling")));
}

// Puts links to a folder and to a file outside the tree inside it, then checks that deleting the
// tree leaves what they point at.
TEST_P(FSTest, RemoveAllStaysInsideThePathGiven) {
  Write("keep/precious.txt", "keep");
  Write("tree/a/b/c.txt", "c");
  Write("tree/top.txt", "t");
  ASSERT_FALSE(fs_->Symlink(P("keep"), P("tree/a/outside")));
  ASSERT_FALSE(fs_->Symlink(P("keep/precious.txt"), P("tree/file-link")));

  ASSERT_FALSE(fs_->RemoveAll(P("tree")));
  EXPECT_FALSE(fs_->Lstat(P("tree")));
  EXPECT_EQ(*fs_->ReadFile(P("keep/precious.txt")), "keep");

  EXPECT_FALSE(fs_->RemoveAll(P("tree")));          // already gone
  EXPECT_FALSE(fs_->RemoveAll(P("no/such/path")));  // never there
  // An empty path counts as nothing to remove, so it succeeds.
  EXPECT_FALSE(fs_->RemoveAll(""));
  // A path ending in "." is refused as invalid, and the folder must still be there afterwards.
  EXPECT_TRUE(support::Is(fs_->RemoveAll(P("keep/.")), fs::ErrInvalid));
  EXPECT_TRUE(fs_->Exists(P("keep")));

  // A link given as the path is removed itself, not what it points at, with or without a
  // trailing slash.
  ASSERT_FALSE(fs_->Symlink(P("keep"), P("link")));
  ASSERT_FALSE(fs_->RemoveAll(P("link")));
  EXPECT_TRUE(fs_->Exists(P("keep/precious.txt")));
  // Made again because the call above removed it; this round tests the trailing slash.
  ASSERT_FALSE(fs_->Symlink(P("keep"), P("link")));
  ASSERT_FALSE(fs_->RemoveAll(P("link/")));
  EXPECT_FALSE(fs_->Lstat(P("link")));
  EXPECT_TRUE(fs_->Exists(P("keep/precious.txt")));

  // The inner folder has the same name as the outer one, so removing the wrong level would leave
  // the outer one to be found below.
  Write("slash/slash/inner", "i");
  ASSERT_FALSE(fs_->RemoveAll(P("slash/")));
  EXPECT_FALSE(fs_->Exists(P("slash")));

  Write("single", "s");
  ASSERT_FALSE(fs_->RemoveAll(P("single")));
  EXPECT_FALSE(fs_->Exists(P("single")));
  ASSERT_FALSE(fs_->Mkdir(P("empty")));
  ASSERT_FALSE(fs_->Remove(P("empty")));
  EXPECT_FALSE(fs_->Exists(P("empty")));
}

// Walks through the pairs of file and folder as source and target. Later steps depend on earlier
// ones: "b.txt" holds "a" and "empty" is no longer empty once the first two renames are done.
TEST_P(FSTest, RenameFollowsTheSystemRules) {
  Write("a.txt", "a");
  Write("b.txt", "b");
  Write("full/x", "x");
  ASSERT_FALSE(fs_->Mkdir(P("empty")));
  ASSERT_FALSE(fs_->Mkdir(P("src")));
  Write("src/inner/f", "f");

  ASSERT_FALSE(fs_->Rename(P("a.txt"), P("b.txt")));  // replaces
  EXPECT_FALSE(fs_->Exists(P("a.txt")));
  EXPECT_EQ(*fs_->ReadFile(P("b.txt")), "a");

  ASSERT_FALSE(fs_->Rename(P("src"), P("empty")));  // a folder over an empty folder
  EXPECT_EQ(*fs_->ReadFile(P("empty/inner/f")), "f");

  support::Error err = fs_->Rename(P("empty"), P("full"));
  // Checks the sentinel and not the text, because ErrExist covers both EEXIST and ENOTEMPTY.
  EXPECT_TRUE(support::Is(err, fs::ErrExist)) << err.Message();
  err = fs_->Rename(P("b.txt"), P("full"));
  EXPECT_EQ(err.Message(), "rename " + P("b.txt") + " " + P("full") + ": is a directory");
  err = fs_->Rename(P("full"), P("b.txt"));
  EXPECT_EQ(err.Message(), "rename " + P("full") + " " + P("b.txt") + ": not a directory");
  // A folder cannot move into its own subtree; this must fail as invalid and not cut the subtree
  // off.
  err = fs_->Rename(P("empty"), P("empty/inner/moved"));
  EXPECT_TRUE(support::Is(err, fs::ErrInvalid)) << err.Message();
  err = fs_->Rename(P("b.txt"), P("nowhere/b.txt"));
  EXPECT_TRUE(support::Is(err, fs::ErrNotExist)) << err.Message();
  // Renaming a file to itself succeeds and must not lose the content.
  EXPECT_FALSE(fs_->Rename(P("b.txt"), P("b.txt")));
  EXPECT_EQ(*fs_->ReadFile(P("b.txt")), "a");
}

TEST_P(FSTest, WriteFileAtomicReplacesWholly) {
  const std::string target = P("gen.lock");
  ASSERT_FALSE(fs_->WriteFileAtomic(target, "v1"));
  EXPECT_EQ(*fs_->ReadFile(target), "v1");
  EXPECT_EQ(fs_->Stat(target)->Mode, 0644u);

  ASSERT_FALSE(fs_->WriteFile(P("private"), "old", 0600));
  // Asks for 0644 on a file that has 0600; the existing mode wins.
  ASSERT_FALSE(fs_->WriteFileAtomic(P("private"), "new contents", 0644));
  EXPECT_EQ(*fs_->ReadFile(P("private")), "new contents");
  EXPECT_EQ(fs_->Stat(P("private"))->Mode, 0600u);  // the existing mode is kept

  ASSERT_FALSE(fs_->WriteFileAtomic(P("script"), "#!/bin/sh\n", 0755));
  EXPECT_EQ(fs_->Stat(P("script"))->Mode, 0755u);

  // Failures leave nothing behind.
  ASSERT_FALSE(fs_->Mkdir(P("dir")));
  support::Error err = fs_->WriteFileAtomic(P("dir"), "x");
  // The message names the path the caller gave and no temporary name. The same holds for the
  // missing folder below, where the failing step is "open".
  EXPECT_EQ(err.Message(), "rename " + P("dir") + ": is a directory");
  err = fs_->WriteFileAtomic(P("missing/x"), "x");
  EXPECT_EQ(err.Message(), "open " + P("missing/x") + ": no such file or directory");
  EXPECT_TRUE(support::Is(err, fs::ErrNotExist));
  // An exact list, so a temporary file left by either failed write would show up here.
  EXPECT_EQ(Names(""), (std::vector<std::string>{"dir", "gen.lock", "private", "script"}));
  EXPECT_TRUE(Names("dir").empty());

}

TEST_P(FSTest, WriteFileAtomicWritesThroughLinks) {
  // A file kept elsewhere and linked in (a dotfiles checkout): the link stays, the file it leads
  // to takes the new content, keeps its mode, and no temporary file is left beside either.
  ASSERT_FALSE(fs_->Mkdir(P("dotfiles")));
  ASSERT_FALSE(fs_->WriteFile(P("dotfiles/config.yaml"), "old", 0600));
  ASSERT_FALSE(fs_->Symlink("dotfiles/config.yaml", P("relative")));
  ASSERT_FALSE(fs_->WriteFileAtomic(P("relative"), "v2"));
  // The link must not have been replaced by a regular file, which renaming over the link itself
  // would do.
  EXPECT_FALSE(fs_->Lstat(P("relative"))->IsRegular());
  EXPECT_EQ(*fs_->Readlink(P("relative")), "dotfiles/config.yaml");
  EXPECT_EQ(*fs_->ReadFile(P("dotfiles/config.yaml")), "v2");
  EXPECT_EQ(fs_->Stat(P("dotfiles/config.yaml"))->Mode, 0600u);

  // An absolute target, through a chain of two links.
  ASSERT_FALSE(fs_->Symlink(P("relative"), P("chain")));
  // Both links have to be resolved before the temporary file is placed, so that it lies beside the
  // final file.
  ASSERT_FALSE(fs_->WriteFileAtomic(P("chain"), "v3"));
  EXPECT_EQ(*fs_->ReadFile(P("dotfiles/config.yaml")), "v3");
  // Together with the next check this looks in both folders, that of the file and that of the
  // links, for leftovers.
  EXPECT_EQ(Names("dotfiles"), (std::vector<std::string>{"config.yaml"}));
  EXPECT_EQ(Names(""), (std::vector<std::string>{"chain", "dotfiles", "relative"}));

  // A link to a missing file creates that file; a loop is refused and writes nothing.
  ASSERT_FALSE(fs_->Symlink("dotfiles/new.yaml", P("dangling")));
  // The missing target is created in "dotfiles" and the link is kept.
  ASSERT_FALSE(fs_->WriteFileAtomic(P("dangling"), "fresh"));
  EXPECT_EQ(*fs_->ReadFile(P("dotfiles/new.yaml")), "fresh");
  ASSERT_FALSE(fs_->Symlink("loop-b", P("loop-a")));
  ASSERT_FALSE(fs_->Symlink("loop-a", P("loop-b")));
  support::Error err = fs_->WriteFileAtomic(P("loop-a"), "x");
  EXPECT_EQ(err.Message(), "open " + P("loop-a") + ": too many levels of symbolic links");
  EXPECT_FALSE(fs_->Lstat(P("loop-a"))->IsRegular());
}

// Checks where the random part goes, that two calls differ, and that errors speak of the pattern.
TEST_P(FSTest, MkdirTempMakesPrivateUniqueFolders) {
  auto a = fs_->MkdirTemp(root_, "run-*.d");
  auto b = fs_->MkdirTemp(root_, "run-*.d");
  auto c = fs_->MkdirTemp(root_, "plain");
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(*a, *b);
  const std::string name = fs::Base(*a);
  EXPECT_EQ(name.rfind("run-", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 2), ".d");
  EXPECT_EQ(fs::Base(*c).rfind("plain", 0), 0u);
  // "plain" has five characters, so a longer name proves that something was appended although the
  // pattern has no star.
  EXPECT_GT(fs::Base(*c).size(), 5u);
  EXPECT_EQ(fs_->Stat(*a)->Mode, 0700u);
  EXPECT_EQ(fs::Dir(*a), root_);

  auto bad = fs_->MkdirTemp(root_, "a/b*");
  ASSERT_FALSE(bad);
  auto missing = fs_->MkdirTemp(P("nope"), "x*");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(support::Is(missing.error(), fs::ErrNotExist));
  // The star stays in the message, since the random name would mean nothing to the caller.
  EXPECT_EQ(missing.error().Message(), "mkdirtemp " + P("nope") + "/x*: no such file or directory");
}

// Walks record "path type [error]" lines, relative to the root.
class Recorder {
 public:
  // Without a decide function the callback returns the error it was given, so the walk ends at the
  // first failure.
  Recorder(std::string root, std::function<support::Error(const std::string&, const fs::FileInfo&)> decide = nullptr)
      : root_(std::move(root)), decide_(std::move(decide)) {}
  support::Error operator()(const std::string& path, const fs::FileInfo& info, const support::Error& err) {
    // Drops the root and the slash after it. This needs each path to start with the same root text
    // that was passed to Walk.
    std::string rel = path == root_ ? "." : path.substr(root_.size() + 1);
    const char* kind = info.IsDir() ? "dir" : info.IsSymlink() ? "link" : "file";
    lines.push_back(rel + " " + kind + (err ? " error: " + err.Message() : ""));
    // The decision replaces the error: a decide function that returns an empty Error lets the walk
    // go on after a failure. It is also asked on the second, failing call for a folder.
    if (decide_) return decide_(rel, info);
    return err;
  }
  std::vector<std::string> lines;

 private:
  std::string root_;
  std::function<support::Error(const std::string&, const fs::FileInfo&)> decide_;
};

TEST_P(FSTest, WalkVisitsInOrderAndNeverFollowsLinks) {
  Write("b/z.txt", "z");
  Write("b/c/d.txt", "d");
  Write("a.txt", "a");
  Write("outside/secret", "s");
  ASSERT_FALSE(fs_->Mkdir(P("tree")));
  ASSERT_FALSE(fs_->Rename(P("b"), P("tree/b")));
  ASSERT_FALSE(fs_->Rename(P("a.txt"), P("tree/a.txt")));
  // Leads from "tree/b/c" back to "tree/b"; following it would descend without end.
  ASSERT_FALSE(fs_->Symlink("..", P("tree/b/c/up")));           // a loop
  ASSERT_FALSE(fs_->Symlink(P("outside"), P("tree/escape")));  // a way out

  const std::string root = P("tree");
  Recorder rec(root);
  // std::ref is needed because WalkFunc stores a copy of its callable, and the lines would
  // otherwise be collected in that copy.
  ASSERT_FALSE(fs::Walk(*fs_, root, std::ref(rec)));
  EXPECT_EQ(rec.lines, (std::vector<std::string>{
                           ". dir",
                           "a.txt file",
                           "b dir",
                           "b/c dir",
                           "b/c/d.txt file",
                           "b/c/up link",
                           "b/z.txt file",
                           "escape link",
                       }));

  // A root given as a link is followed: the caller named it.
  ASSERT_FALSE(fs_->Symlink("tree", P("alias")));
  // Reported paths start with the link's name and not its target's, so this is the root to strip.
  Recorder viaLink(P("alias"));
  ASSERT_FALSE(fs::Walk(*fs_, P("alias"), std::ref(viaLink)));
  // The same eight entries as through the real name.
  EXPECT_EQ(viaLink.lines.size(), 8u);
  EXPECT_EQ(viaLink.lines[4], "b/c/d.txt file");
}

// Covers each answer a callback can give: SkipDir on a folder and on a file, SkipAll, and an error
// of its own.
TEST_P(FSTest, WalkSkipsAndStops) {
  Write("t/a/1", "");
  Write("t/a/2", "");
  Write("t/b/1", "");
  Write("t/b/2", "");
  Write("t/c", "");
  const std::string root = P("t");

  Recorder skipDir(root, [](const std::string& rel, const fs::FileInfo&) { return rel == "a" ? fs::SkipDir : support::Error(); });
  ASSERT_FALSE(fs::Walk(*fs_, root, std::ref(skipDir)));
  // The folder "a" itself is still reported, because the callback must see it in order to skip it;
  // only its entries are absent.
  EXPECT_EQ(skipDir.lines, (std::vector<std::string>{". dir", "a dir", "b dir", "b/1 file", "b/2 file", "c file"}));

  // SkipDir on a file skips the rest of its folder.
  Recorder skipRest(root, [](const std::string& rel, const fs::FileInfo&) { return rel == "a/1" ? fs::SkipDir : support::Error(); });
  ASSERT_FALSE(fs::Walk(*fs_, root, std::ref(skipRest)));
  // "a/2" is missing but "b" is visited: the skip ends the folder holding the file and goes no
  // higher.
  EXPECT_EQ(skipRest.lines, (std::vector<std::string>{". dir", "a dir", "a/1 file", "b dir", "b/1 file", "b/2 file", "c file"}));

  Recorder stop(root, [](const std::string& rel, const fs::FileInfo&) { return rel == "b/1" ? fs::SkipAll : support::Error(); });
  ASSERT_FALSE(fs::Walk(*fs_, root, std::ref(stop)));
  EXPECT_EQ(stop.lines.back(), "b/1 file");

  const support::Error boom = support::New("boom");
  Recorder fail(root, [&](const std::string& rel, const fs::FileInfo&) { return rel == "b" ? boom : support::Error(); });
  // The callback's own error comes back as it was, without a wrapper.
  EXPECT_TRUE(fs::Walk(*fs_, root, std::ref(fail)).SameAs(boom));
  EXPECT_EQ(fail.lines.back(), "b dir");

  Recorder missing(P("nope"));
  support::Error err = fs::Walk(*fs_, P("nope"), std::ref(missing));
  EXPECT_TRUE(support::Is(err, fs::ErrNotExist));
  // Shown as "file" because the description of a missing root carries only a name, and its type
  // keeps the default, Regular.
  EXPECT_EQ(missing.lines, (std::vector<std::string>{". file error: stat " + P("nope") + ": no such file or directory"}));

  // A walk of a file visits just the file.
  Recorder single(P("t/c"));
  ASSERT_FALSE(fs::Walk(*fs_, P("t/c"), std::ref(single)));
  EXPECT_EQ(single.lines, (std::vector<std::string>{". file"}));
}

// Removes a folder during its own visit, so that the listing which follows fails. The first walk
// ignores the error and continues with "b"; the second hands it back and stops.
TEST_P(FSTest, WalkReportsAFolderThatCannotBeRead) {
  Write("t/a/1", "");
  Write("t/b/1", "");
  const std::string root = P("t");
  // The folder vanishes between its visit and its listing.
  Recorder rec(root, [&](const std::string& rel, const fs::FileInfo&) {
    if (rel == "a") {
      // Runs twice, as the callback is called again with the error. The second removal finds
      // nothing and still succeeds.
      EXPECT_FALSE(fs_->RemoveAll(P("t/a")));
    }
    return support::Error();
  });
  support::Error err = fs::Walk(*fs_, root, std::ref(rec));
  EXPECT_FALSE(err);  // the callback chose to go on
  EXPECT_EQ(rec.lines, (std::vector<std::string>{". dir", "a dir", "a dir error: open " + P("t/a") + ": no such file or directory",
                                                 "b dir", "b/1 file"}));

  // Restores the folder the first walk deleted.
  Write("t/a/1", "");
  Recorder stop(root, [&](const std::string& rel, const fs::FileInfo&) {
    if (rel == "a") {
      EXPECT_FALSE(fs_->RemoveAll(P("t/a")));
    }
    return support::Error();
  });
  // Wraps the recorder because its decide function is not given the error. The line is recorded
  // first, then the error takes precedence over the recorder's answer.
  support::Error stopped = fs::Walk(*fs_, root, [&](const std::string& path, const fs::FileInfo& info, const support::Error& e) {
    support::Error mine = stop(path, info, e);
    return e ? e : mine;  // this one gives the error back: the walk ends with it
  });
  EXPECT_TRUE(support::Is(stopped, fs::ErrNotExist));
  EXPECT_EQ(stop.lines.back(), "a dir error: open " + P("t/a") + ": no such file or directory");
}

// Each thread writes below its own folder, so the threads share only the file system and the test
// root. The 25 files of a thread spread over 5 subfolders, so MkdirAll often meets a folder that
// already exists.
TEST_P(FSTest, ConcurrentWritersAndReaders) {
  constexpr int kThreads = 4, kFiles = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        const std::string dir = P("w" + std::to_string(t) + "/" + std::to_string(i % 5));
        const std::string file = dir + "/f" + std::to_string(i);
        EXPECT_FALSE(fs_->MkdirAll(dir));
        EXPECT_FALSE(fs_->WriteFileAtomic(file, file));
        EXPECT_EQ(*fs_->ReadFile(file), file);
      }
    });
  }
  // All writers must be finished before the count, or it could miss files.
  for (auto& th : threads) th.join();
  int count = 0;
  ASSERT_FALSE(fs::Walk(*fs_, root_, [&](const std::string&, const fs::FileInfo& info, const support::Error& err) {
    if (info.IsRegular()) ++count;
    // Returning the error makes an unreadable folder fail the test instead of lowering the count
    // unnoticed.
    return err;
  }));
  // 4 times 25 gives 100; a temporary file left behind would raise the number.
  EXPECT_EQ(count, kThreads * kFiles);
}

// Creates one instance of each FSTest per backend. The last argument turns the backend's name into
// the instance's suffix, which makes failures readable.
INSTANTIATE_TEST_SUITE_P(Backends, FSTest,
                         ::testing::Values(Backend{"os"}, Backend{"memory"}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

// Runs the three helpers on the same inputs, without a file system. Base does not clean its input:
// "/.." gives ".." although Clean gives "/". Dir cuts at the last slash, so "a//b/../c/" yields
// "a/c", the same as Clean.
TEST(FSPaths, LexicalHelpers) {
  struct Case {
    std::string in, clean, dir, base;
  };
  for (const Case& c : std::vector<Case>{
           {"", ".", ".", "."},
           {"a", "a", ".", "a"},
           {"a//b/../c/", "a/c", "a/c", "c"},
           {"/", "/", "/", "/"},
           {"/..", "/", "/", ".."},
           {"../../x", "../../x", "../..", "x"},
           {"./a/./b", "a/b", "a", "b"},
           {"/tmp/x.yaml", "/tmp/x.yaml", "/tmp", "x.yaml"},
       }) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(fs::Clean(c.in), c.clean);
    EXPECT_EQ(fs::Dir(c.in), c.dir);
    EXPECT_EQ(fs::Base(c.in), c.base);
  }
  // The ".." in the second part cancels the "b" of the first.
  EXPECT_EQ(fs::Join("a/b", "../c"), "a/c");
  EXPECT_EQ(fs::Join("", "x/"), "x");
  EXPECT_EQ(fs::Join("/root", ""), "/root");
}

// Tests the error types alone, without an operation that fails.
TEST(FSErrors, ErrnoTextAndSentinels) {
  EXPECT_EQ(fs::ErrnoError(ENOENT).Message(), "no such file or directory");
  EXPECT_TRUE(support::Is(fs::ErrnoError(ENOENT), fs::ErrNotExist));
  EXPECT_TRUE(support::Is(fs::ErrnoError(EACCES), fs::ErrPermission));
  EXPECT_TRUE(support::Is(fs::ErrnoError(EPERM), fs::ErrPermission));
  EXPECT_TRUE(support::Is(fs::ErrnoError(ENOTEMPTY), fs::ErrExist));
  EXPECT_FALSE(support::Is(fs::ErrnoError(EISDIR), fs::ErrNotExist));
  // Adds an outer layer with %w. The sentinel and the path payload must both be found through it,
  // as callers that add context depend on this.
  support::Error wrapped = support::Errorf("load config: %w", fs::MakePathError("open", "a/b.yaml", ENOENT));
  EXPECT_EQ(wrapped.Message(), "load config: open a/b.yaml: no such file or directory");
  EXPECT_TRUE(support::Is(wrapped, fs::ErrNotExist));
  EXPECT_EQ(support::As<fs::PathError>(wrapped)->Path, "a/b.yaml");
}

}  // namespace
