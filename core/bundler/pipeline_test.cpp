/*
 * Runs pipeline stages and the file-system adapters against an in-memory file system, so the
 * expected paths are absolute and nothing reaches the disk. The stage tests hand executeStage a
 * callback, write through the stage it receives, and compare the returned paths or error with what
 * the memory file system holds afterwards. Two tests also build a Stage directly, to reach writes
 * after finalizing and a target that refuses. The adapter tests go through a wrapper and check the
 * outcome against the store beneath it.
 */
#include "core/bundler/pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bundler/adapters.h"
#include "core/fsextras/memfs.h"
#include "core/log/log.h"

namespace bu = core::bundler;
namespace fx = core::fsextras;

namespace {

TEST(Pipeline, StageBaseFromOutputPath) {
  struct Case {
    std::string output;
    std::string wantBase;
    std::string wantPath;  // of "a.txt" written through the stage
  };
  // The output is the base itself for /openapi/bundle, but /out/doc.yaml gives its parent /out.
  // The trailing slash of /workflow/ stays in the base and is not doubled in the joined path.
  const Case cases[] = {
      {"/openapi/bundle", "/openapi/bundle", "/openapi/bundle/a.txt"},
      {"/out/doc.yaml", "/out", "/out/a.txt"},
      {"/workflow/", "/workflow/", "/workflow/a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    auto mem = fx::NewMemFS();
    bu::Pipeline p(core::log::DiscardLogger());
    std::string base;
    auto paths = p.executeStage(support::Background(), *mem, "localize-document", c.output,
                                [&](const support::slog::Logger&, bu::Stage& st) {
                                  // The stage is only reachable inside the callback, so its base
                                  // is copied out here for the check below.
                                  base = st.Base();
                                  return st.WriteBytesMultisource({"file:///in.yaml"}, "a.txt", "A", 0644);
                                });
    ASSERT_TRUE(paths.has_value()) << paths.error().Message();
    EXPECT_EQ(base, c.wantBase);
    EXPECT_EQ(*paths, (std::vector<std::string>{c.wantPath}));
    EXPECT_EQ(*mem->ReadFile(c.wantPath), "A");
    // Nothing in the test creates this directory, so finding it with the store mode shows that the
    // stage run made it.
    EXPECT_EQ(mem->Stat(c.wantBase)->Mode, fx::kStoreDirMode);
  }
}

TEST(Pipeline, StageWritesRecordAndRefuse) {
  auto mem = fx::NewMemFS();
  bu::Pipeline p(core::log::DiscardLogger());
  std::vector<bu::StageFile> files;
  auto paths = p.executeStage(support::Background(), *mem, "embed-source", "/workflow/",
                              [&](const support::slog::Logger&, bu::Stage& st) -> support::Error {
                                // An Error converts to true when it holds a failure, so this form
                                // leaves the callback only on failure.
                                if (auto e = st.WriteBytesMultisource({"a.yaml", "b.yaml"}, "x", "first", 0644)) return e;
                                // "./x" and "x" name the same file once cleaned, so the second
                                // write is refused. The error is held rather than returned, which
                                // lets the callback go on.
                                support::Error again = st.WriteBytesMultisource({}, "./x", "second", 0644);
                                EXPECT_EQ(again.Message(), "file already written by this stage");
                                // A rooted name is still placed under the base: /rooted/y becomes
                                // /workflow/rooted/y.
                                if (auto e = st.WriteBytesMultisource({"c"}, "/rooted/y", "y", 0644)) return e;
                                // Written through the target directly: not recorded.
                                if (auto e = st.GetTarget().WriteBytes("/workflow/direct", "d", 0644)) return e;
                                files = st.Files();
                                return {};
                              });
  ASSERT_TRUE(paths.has_value()) << paths.error().Message();
  // Paths come back in the order of writing, without the refused write and without the direct one.
  EXPECT_EQ(*paths, (std::vector<std::string>{"/workflow/x", "/workflow/rooted/y"}));
  EXPECT_EQ(files, (std::vector<bu::StageFile>{{"/workflow/x", {"a.yaml", "b.yaml"}}, {"/workflow/rooted/y", {"c"}}}));
  EXPECT_EQ(*mem->ReadFile("/workflow/x"), "first");
  EXPECT_FALSE(mem->Stat("/rooted").has_value());

  auto direct = p.executeStage(support::Background(), *mem, "s", "/d",
                               [](const support::slog::Logger&, bu::Stage& st) {
                                 return st.GetTarget().WriteBytes("/d/f", "f", 0644);
                               });
  ASSERT_TRUE(direct.has_value());
  // A stage that recorded nothing still succeeds, with an empty list rather than an error.
  EXPECT_TRUE(direct->empty());
}

TEST(Pipeline, FailedWorkKeepsFilesAndFinalizes) {
  auto mem = fx::NewMemFS();
  bu::Pipeline p(core::log::DiscardLogger());
  auto paths = p.executeStage(support::Background(), *mem, "s", "/b",
                              [&](const support::slog::Logger&, bu::Stage& st) -> support::Error {
                                if (auto e = st.WriteBytesMultisource({}, "kept", "k", 0644)) return e;
                                // The failure replaces the list of paths, but nothing is rolled
                                // back: the file written before it stays in the target.
                                return support::New("work failed");
                              });
  ASSERT_FALSE(paths.has_value());
  EXPECT_EQ(paths.error().Message(), "work failed");
  EXPECT_EQ(*mem->ReadFile("/b/kept"), "k");

  bu::Stage st(*mem, "/b");
  // ASSERT_FALSE on an Error means success here. Finalizing closes the stage, so the next write
  // fails before it reaches the target.
  ASSERT_FALSE(st.Finalize());
  EXPECT_EQ(st.WriteBytesMultisource({}, "late", "l", 0644).Message(), "cannot write to finalized stage");
  EXPECT_FALSE(mem->Stat("/b/late").has_value());
}

TEST(Pipeline, TargetFailureIsReturnedAndNotRecorded) {
  auto mem = fx::NewMemFS();
  // A regular file at /b stops the stage from using /b as a directory.
  ASSERT_FALSE(mem->WriteBytes("/b", "a file where the base should be", 0644));
  bu::Stage st(*mem, "/b");
  support::Error err = st.WriteBytesMultisource({}, "f", "x", 0644);
  EXPECT_TRUE(support::Is(err, fx::ErrExist)) << err.Message();
  EXPECT_TRUE(st.GetOutputPaths().empty());
}

TEST(Adapters, PrefixTargetPlacesUnderBase) {
  auto mem = fx::NewMemFS();
  bu::PrefixTarget under(*mem, "/oci");
  ASSERT_FALSE(under.MkdirAll("/blobs/sha256"));
  // The name is relative and holds "..", yet it lands at /oci/blobs/sha256/ab: it is cleaned and
  // then joined to the prefix.
  ASSERT_FALSE(under.WriteBytes("blobs/sha256/../sha256/ab", "blob", 0644));
  EXPECT_EQ(*mem->ReadFile("/oci/blobs/sha256/ab"), "blob");
  // WriteBytes does not create the parent "missing", and the error names the full path below the
  // prefix.
  support::Error err = under.WriteBytes("missing/x", "x", 0644);
  EXPECT_EQ(err.Message(), "writebytes /oci/missing/x: file does not exist");
}

TEST(Adapters, ReadWriteFSAndScrubbedView) {
  auto mem = fx::NewMemFS();
  ASSERT_FALSE(mem->MkdirAll("/t"));
  for (std::string n : {"b", "a", "B"}) ASSERT_FALSE(mem->WriteBytes("/t/" + n, "data-" + n, n == "a" ? 0444 : 0644));
  // One memory file system serves as both halves, so a write through the wrapper can be read back
  // from either.
  auto rw = std::make_shared<bu::ReadWriteFS>(mem, mem);
  ASSERT_FALSE(rw->WriteBytes("/t/c", "through rw", 0644));
  EXPECT_EQ(*mem->ReadFile("/t/c"), "through rw");

  auto listed = rw->ReadDir("t");
  ASSERT_TRUE(listed.has_value());
  std::vector<std::string> names;
  for (const auto& e : *listed) names.push_back(e.Name);
  // Names are sorted by byte value, which puts the upper-case "B" before "a".
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "c"}));

  auto scrub = bu::NewScrubFS(rw);
  auto info = scrub->Stat("t/a");
  ASSERT_TRUE(info.has_value());
  auto raw = mem->Stat("t/a");
  EXPECT_EQ(info->Name, "a");
  EXPECT_EQ(info->Size, raw->Size);
  EXPECT_EQ(info->Mode, 0444u);
  // Without a real time in the raw entry, the check for a zero time below would prove nothing.
  EXPECT_NE(raw->ModTime, std::chrono::system_clock::time_point{});
  EXPECT_EQ(info->ModTime, std::chrono::system_clock::time_point{});
  auto scrubbed = scrub->ReadDir("t");
  ASSERT_TRUE(scrubbed.has_value());
  for (const auto& e : *scrubbed) EXPECT_EQ(e.ModTime, std::chrono::system_clock::time_point{}) << e.Name;
  auto f = scrub->Open("t/b");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ((*f)->Stat().ModTime, std::chrono::system_clock::time_point{});
  EXPECT_EQ(*scrub->ReadFile("t/b"), "data-b");
  // The sub view has to keep scrubbing, or times would leak through Sub.
  auto sub = scrub->Sub("t");
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ((*sub)->Stat("a")->ModTime, std::chrono::system_clock::time_point{});
  EXPECT_EQ(*(*sub)->ReadFile("c"), "through rw");

  // Each name is refused for its form: rooted, trailing slash, dot elements, empty, or a doubled
  // slash.
  for (std::string bad : {"/t", "t/", "./t", "t/../t", "", "a//b", ".."}) {
    auto refused = rw->Sub(bad);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().Message(), "sub " + bad + ": invalid argument");
  }
  // "." is the one dot name accepted; it yields the root itself, so t/b keeps its full path.
  auto self = rw->Sub(".");
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(*(*self)->ReadFile("t/b"), "data-b");
}

}  // namespace
