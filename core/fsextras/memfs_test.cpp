/*
 * Exercises the in-memory store through its public interface: path spellings, writes and rewrites,
 * error causes and texts, open handles and sub views. Every test builds its own store, so none
 * depends on another. An Error converts to true when something failed, so ASSERT_FALSE around a
 * write or MkdirAll means that it succeeded.
 */
#include "core/fsextras/memfs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fx = core::fsextras;

namespace {

std::vector<std::string> Names(const std::vector<fx::FileInfo>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.Name);
  return out;
}

// Each spelling is reduced to no elements at all, so the lookup returns the root node without
// touching a child map.
TEST(MemFS, FreshRootAnswersEveryRootSpelling) {
  auto fs = fx::NewMemFS();
  for (std::string p : {".", "", "/", "//", "./"}) {
    auto f = fs->Open(p);
    ASSERT_TRUE(f.has_value()) << p;
    EXPECT_TRUE((*f)->Stat().IsDir());
    // Octal 0555 is 0x16D; the top bit is the directory flag.
    EXPECT_EQ((*f)->Stat().Mode, 0x8000016Du);
    EXPECT_TRUE((*f)->ReadDir(0).Entries.empty());
  }
}

TEST(MemFS, WriteReadAndReadOnlyFile) {
  auto fs = fx::NewMemFS();
  ASSERT_FALSE(fs->MkdirAll("/openapi/bundle"));
  ASSERT_FALSE(fs->WriteBytes("/openapi/bundle/openapi.yaml", "openapi: 3.1.0\n", 0444));
  auto data = fs->ReadFile("openapi/bundle/openapi.yaml");
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(*data, "openapi: 3.1.0\n");
  auto info = fs->Stat("/openapi/bundle/openapi.yaml");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Mode, 0444u);
  // 14 visible characters and the newline.
  EXPECT_EQ(info->Size, 15);

  // The 0644 passed here does not help: the stored mode 0444 decides whether the file can be
  // written.
  support::Error err = fs->WriteBytes("/openapi/bundle/openapi.yaml", "changed", 0644);
  EXPECT_TRUE(support::Is(err, fx::ErrPermission));
  EXPECT_EQ(err.Message(), "writebytes /openapi/bundle/openapi.yaml: permission denied");
  EXPECT_EQ(*fs->ReadFile("/openapi/bundle/openapi.yaml"), "openapi: 3.1.0\n");

  // A writable file is replaced and keeps its first mode.
  ASSERT_FALSE(fs->WriteBytes("/openapi/x", "1", 0644));
  // The 0600 is ignored, as the mode check below shows.
  ASSERT_FALSE(fs->WriteBytes("/openapi/x", "22", 0600));
  EXPECT_EQ(*fs->ReadFile("/openapi/x"), "22");
  EXPECT_EQ(fs->Stat("/openapi/x")->Mode, 0644u);
}

TEST(MemFS, Failures) {
  auto fs = fx::NewMemFS();
  ASSERT_FALSE(fs->MkdirAll("d"));
  ASSERT_FALSE(fs->WriteBytes("a", "file", 0644));
  struct Case {
    std::string name;
    support::Error err;
    support::Error cause;
    std::string message;
  };
  // The operations run while this array is initialised, in order and on the same store; the loop
  // below only compares their results. A new case must therefore not disturb the ones after it or
  // the listing checked at the end.
  const Case cases[] = {
      {"missing parent", fs->WriteBytes("nope/f", "x", 0644), fx::ErrNotExist,
       "writebytes nope/f: file does not exist"},
      {"onto a directory", fs->WriteBytes("d", "x", 0644), fx::ErrExist,
       "writebytes d: file already exists: is a directory"},
      {"mkdir through a file", fs->MkdirAll("a/b"), fx::ErrExist, "mkdirall a/b: file already exists"},
      {"readdir of a file", fs->ReadDir("a").error(), fx::ErrInvalid, "readdir a: invalid argument: not a directory"},
      {"open missing", fs->Open("x/y").error(), fx::ErrNotExist, "open x/y: file does not exist"},
      {"stat missing", fs->Stat("/x").error(), fx::ErrNotExist, "stat /x: file does not exist"},
      {"readfile missing", fs->ReadFile("x").error(), fx::ErrNotExist, "readfile x: file does not exist"},
      {"sub missing", fs->Sub("oci").error(), fx::ErrNotExist, "sub oci: file does not exist"},
      {"dot-dot open", fs->Open("../a").error(), fx::ErrInvalid, "open ../a: invalid argument"},
      {"dot-dot mkdir", fs->MkdirAll("../up"), fx::ErrInvalid, "mkdirall ../up: invalid argument"},
      {"dot-dot write", fs->WriteBytes("a/../../f", "x", 0644), fx::ErrInvalid, "writebytes a/../../f: invalid argument"},
      {"write the root", fs->WriteBytes("/", "x", 0644), fx::ErrInvalid, "writebytes /: invalid argument"},
      {"write dot", fs->WriteBytes(".", "x", 0644), fx::ErrInvalid, "writebytes .: invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.err);
    // The cause is checked apart from the text because some errors wrap it with more detail, as
    // "is a directory" does with ErrExist.
    EXPECT_TRUE(support::Is(c.err, c.cause));
    EXPECT_EQ(c.err.Message(), c.message);
  }
  // Nothing was created by the failed writes, and ".." inside the tree still cleans.
  EXPECT_EQ(Names(*fs->ReadDir("/")), (std::vector<std::string>{"a", "d"}));
  // Cleaning works on the text alone and turns this into "a" before any lookup.
  EXPECT_EQ(*fs->ReadFile("d/../a"), "file");
  // A directory reads as empty content.
  auto dirData = fs->ReadFile("d");
  ASSERT_TRUE(dirData.has_value());
  EXPECT_TRUE(dirData->empty());
}

// Guards the walk against treating an element as the node it already stands on: "a/a/f" must not
// find "a/f", neither before the inner "a" exists nor after.
TEST(MemFS, NameEqualToTheCurrentNodeIsLookedUp) {
  auto fs = fx::NewMemFS();
  ASSERT_FALSE(fs->MkdirAll("a"));
  ASSERT_FALSE(fs->WriteBytes("a/f", "x", 0644));
  EXPECT_TRUE(support::Is(fs->Open("a/a/f").error(), fx::ErrNotExist));
  ASSERT_FALSE(fs->MkdirAll("a/a"));
  ASSERT_FALSE(fs->WriteBytes("a/a/f", "inner", 0644));
  EXPECT_EQ(*fs->ReadFile("a/f"), "x");
  EXPECT_EQ(*fs->ReadFile("a/a/f"), "inner");
}

// Covers what a handle captures at opening, and how reading, seeking and closing move it from one
// state to the next. The later steps depend on the position left by the earlier ones.
TEST(MemFS, HandlesListSortedAndReadTheirSnapshot) {
  auto fs = fx::NewMemFS();
  ASSERT_FALSE(fs->MkdirAll("dir"));
  // Created out of order and with mixed case, so the listing has to show byte order.
  for (std::string n : {"b", "a", "B"}) ASSERT_FALSE(fs->WriteBytes("dir/" + n, n, 0644));
  auto dir = fs->OpenFile("dir");
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(Names((*dir)->ReadDir(0).Entries), (std::vector<std::string>{"B", "a", "b"}));
  auto two = (*dir)->ReadDir(2);
  EXPECT_EQ(Names(two.Entries), (std::vector<std::string>{"B", "a"}));
  EXPECT_FALSE(two.Err);
  // More than the three entries present, so the whole listing comes with ErrEOF; the count of 2
  // above gives no error.
  auto many = (*dir)->ReadDir(5);
  EXPECT_EQ(many.Entries.size(), 3u);
  EXPECT_TRUE(support::Is(many.Err, fx::ErrEOF));
  char buf[8];
  auto r = (*dir)->Read(buf, sizeof buf);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "dir: cannot read from directory");
  EXPECT_EQ((*dir)->Seek(0, 0).error().Message(), "dir: cannot seek from directory");

  auto f = fs->OpenFile("dir/a");
  ASSERT_TRUE(f.has_value());
  // Rewritten after opening: the handle must still return the old "a", while the last check of
  // this test reads the new content from the store.
  ASSERT_FALSE(fs->WriteBytes("dir/a", "rewritten", 0644));
  auto n = (*f)->Read(buf, sizeof buf);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(std::string(buf, *n), "a");
  // The position is now 1, the length of the content, so the end shows as 0 bytes and not as an
  // error.
  EXPECT_EQ(*(*f)->Read(buf, sizeof buf), 0u);
  // One byte back from the end of a one-byte file: 1 - 1 gives position 0.
  EXPECT_EQ(*(*f)->Seek(-1, 2), 0);
  // From the start the same offset gives -1, which is refused.
  EXPECT_FALSE((*f)->Seek(-1, 0).has_value());
  EXPECT_FALSE((*f)->Close());
  EXPECT_FALSE((*f)->Close());
  EXPECT_TRUE(support::Is((*f)->Read(buf, sizeof buf).error(), fx::ErrClosed));
  EXPECT_TRUE(support::Is((*f)->Seek(0, 0).error(), fx::ErrClosed));
  // Closing affects reading and seeking only; Stat goes to the node and still answers.
  EXPECT_EQ((*f)->Stat().Name, "a");
  EXPECT_EQ(*fs->ReadFile("dir/a"), "rewritten");
}

// The store accepts a type flag in the mode and opens such a node, but the handle refuses to read
// it.
TEST(MemFS, OtherFileTypesAreNotRead) {
  auto fs = fx::NewMemFS();
  ASSERT_FALSE(fs->WriteBytes("link", "target", fx::kModeSymlink | 0777));
  auto f = fs->Open("link");
  ASSERT_TRUE(f.has_value());
  char buf[4];
  EXPECT_EQ((*f)->Read(buf, sizeof buf).error().Message(), "link: not a regular file");
}

// Checks both directions of sharing: the view sees what was written before it was made, and the
// parent store sees what is written through the view.
TEST(MemFS, SubViewSharesNodes) {
  auto fs = fx::NewMemFS();
  ASSERT_FALSE(fs->MkdirAll("/oci/blobs"));
  ASSERT_FALSE(fs->WriteBytes("/oci/index.json", "{}", 0644));
  auto oci = fs->SubFS("oci");
  ASSERT_TRUE(oci.has_value());
  EXPECT_EQ(*(*oci)->ReadFile("index.json"), "{}");
  // A leading slash does not leave the view in a lookup; it gives the same file as the line above.
  EXPECT_EQ(*(*oci)->ReadFile("/index.json"), "{}");
  EXPECT_EQ(Names(*(*oci)->ReadDir(".")), (std::vector<std::string>{"blobs", "index.json"}));
  // Relative directories are made in the view, absolute ones from the whole tree's root.
  ASSERT_FALSE((*oci)->MkdirAll("rel"));
  ASSERT_FALSE((*oci)->MkdirAll("/abs"));
  EXPECT_TRUE(fs->Stat("oci/rel").has_value());
  EXPECT_TRUE(fs->Stat("abs").has_value());
  // Unlike the absolute MkdirAll above, an absolute write stays inside the view, so the file lands
  // under "oci".
  ASSERT_FALSE((*oci)->WriteBytes("/blobs/x", "y", 0644));
  EXPECT_EQ(*fs->ReadFile("oci/blobs/x"), "y");
}

}  // namespace
