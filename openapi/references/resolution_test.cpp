// The generic resolver against the same document, files and a fake server, and the safe forms
// of reading and fetching.
#include "openapi/references/resolution.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "openapi/openapi/openapi.h"
#include "openapi/system/system.h"
#include "support/http/http.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/yaml.h"

namespace openapi::references {
namespace {

namespace rf = support::reflect;
using support::yaml::Node;

// Runs during static initialisation, before the tests, so that a proxy named by these variables
// cannot come between the client and the fake server on loopback.
const bool kNoProxy = [] {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  return true;
}();

// Targets read as plain YAML nodes.
Unmarshaled<Node> NodeOf(const support::Context&, const support::yaml::NodePtr& node, bool) { return {node, {}, {}}; }

// Owns a minimal document that serves as both root and target. The options built from it hold a
// raw pointer, so a `RootDoc` has to outlive them.
struct RootDoc {
  std::shared_ptr<openapi::OpenAPI> doc;
  RootDoc() {
    auto loaded = openapi::UnmarshalBytes({}, "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n");
    // A fatal ASSERT cannot be used in a constructor, because it returns from the function.
    EXPECT_TRUE(loaded.has_value());
    doc = loaded->first;
  }
  // With the default empty location the base becomes ".", which is enough for references within
  // the document.
  ResolveOptions Options(std::string location = {}) const {
    return {.RootDocument = rf::AnyValue(doc.get()), .TargetLocation = std::move(location),
            .TargetDocument = rf::AnyValue(doc.get())};
  }
};

// Resolves with an empty context and the pass-through unmarshaler, so a test sees the parsed node
// itself and no model type gets in the way.
ResolveOutcome<Node> GetNode(const ResolveOptions& opts, const std::string& ref) {
  return Resolve<Node>({}, Reference(ref), Unmarshal<Node>(&NodeOf), opts);
}

TEST(AbsoluteReference, JoinsDocumentPartsOntoTheBase) {
  struct Case {
    const char* ref;
    const char* base;
    const char* want;
    utils::ReferenceType type;
  };
  // The last two rows are the least obvious. A Windows base is joined with backslashes on any
  // platform, and a base that is only a fragment lends its `Fragment` type to the answer, although
  // the joined text is a plain file name.
  const Case cases[] = {
      {"#/components/schemas/A", "", ".", utils::ReferenceType::FilePath},
      {"#/components/schemas/A", "specs/openapi.yaml", "specs/openapi.yaml", utils::ReferenceType::FilePath},
      {"schemas/pet.yaml#/Pet", "specs/openapi.yaml", "specs/schemas/pet.yaml", utils::ReferenceType::FilePath},
      {"../common.yaml", "specs/openapi.yaml", "common.yaml", utils::ReferenceType::FilePath},
      {"pet.yaml", "https://x.test/api/openapi.yaml", "https://x.test/api/pet.yaml", utils::ReferenceType::URL},
      {"https://y.test/a.yaml#/b", "specs/openapi.yaml", "https://y.test/a.yaml", utils::ReferenceType::URL},
      {"/abs/a.yaml", "specs/openapi.yaml", "/abs/a.yaml", utils::ReferenceType::FilePath},
      {R"(common\p.yaml)", R"(C:\specs\api.yaml)", R"(C:\specs\common\p.yaml)", utils::ReferenceType::FilePath},
      {"other.yaml", "#frag", "other.yaml", utils::ReferenceType::Fragment},
  };
  for (const Case& c : cases) {
    auto got = ResolveAbsoluteReference(Reference(c.ref), c.base);
    ASSERT_TRUE(got.has_value()) << c.ref << " on " << c.base << ": " << got.error().Message();
    EXPECT_EQ(got->AbsoluteReference, c.want) << c.ref << " on " << c.base;
    EXPECT_EQ(got->Classification->Type, c.type) << c.ref << " on " << c.base;
  }
  // A malformed base fails every time.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(ResolveAbsoluteReference(Reference("a.yaml"), "http://[::1").has_value());
}

// Answers are read in place: one place per question and cache, the same from every thread,
// and never confused between caches, however many questions share a thread's memory of them.
TEST(AbsoluteReference, AnswersStayInPlacePerCache) {
  auto a = std::make_unique<RefCache>();
  auto first = a->Find(Reference("common.yaml#/A"), "specs/api.yaml");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)->AbsoluteReference, "specs/common.yaml");
  // The fragment plays no part; the base exactly as passed does.
  EXPECT_EQ(*a->Find(Reference("common.yaml#/B"), "specs/api.yaml"), *first);
  // Both bases name the same file, but the key is the text as passed, so this question gets an
  // entry of its own.
  EXPECT_NE(*a->Find(Reference("common.yaml"), "./specs/api.yaml"), *first);
  const AbsoluteReferenceResult* other_thread = nullptr;
  // A new thread starts with empty slots, so this answer has to come from the shared map. The join
  // comes before `other_thread` is read, which makes the plain pointer enough.
  std::thread([&] { other_thread = *a->Find(Reference("common.yaml"), "specs/api.yaml"); }).join();
  EXPECT_EQ(other_thread, *first);
  EXPECT_EQ(a->Resolve(Reference("common.yaml"), "specs/api.yaml")->AbsoluteReference, "specs/common.yaml");

  // Many questions on one thread, so that they share its memory's slots; then a second cache.
  std::vector<const AbsoluteReferenceResult*> seen;
  // 200 questions on 32 slots: at least one slot is refilled seven times or more, so most answers
  // are soon pushed out of the thread's memory.
  for (int i = 0; i < 200; ++i) {
    auto got = a->Find(Reference("p" + std::to_string(i) + ".yaml"), "specs/api.yaml");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ((*got)->AbsoluteReference, "specs/p" + std::to_string(i) + ".yaml");
    seen.push_back(*got);
  }
  // At most 32 of these can come from slots; the rest are found in the map. Equal pointers also
  // show that entries stayed put while the map grew.
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(*a->Find(Reference("p" + std::to_string(i) + ".yaml"), "specs/api.yaml"), seen[i]) << i;
  for (int round = 0; round < 3; ++round) {
    // A cache made after another is gone (perhaps at its address) has answers of its own.
    auto b = std::make_unique<RefCache>();
    // The same question has the same hash and so lands in the slot that `a` filled last. Only the
    // cache id keeps `a`'s answer from being returned here.
    auto mine = b->Find(Reference("common.yaml"), "specs/api.yaml");
    ASSERT_TRUE(mine.has_value());
    // Both caches are alive at this point, so two separate entries cannot share an address.
    EXPECT_NE(*mine, *first);
    EXPECT_EQ((*mine)->AbsoluteReference, "specs/common.yaml");
    // The slot now belongs to `b`, so `a` goes back to its map, finds the old entry and takes the
    // slot over again.
    EXPECT_EQ(*a->Find(Reference("common.yaml"), "specs/api.yaml"), *first);
  }
  // Compares pointers, not texts: the fragment is dropped from the key, so both calls reach one
  // entry of the process-wide cache.
  EXPECT_EQ(*FindAbsoluteReference(Reference("x.yaml"), "specs/api.yaml"),
            *FindAbsoluteReference(Reference("x.yaml#/y"), "specs/api.yaml"));
}

TEST(GenericResolve, SameDocumentTargetsAndTheirErrors) {
  RootDoc r;
  // The whole document as itself, and a field of another type.
  auto whole = Resolve<openapi::OpenAPI>({}, Reference("#"), Unmarshal<openapi::OpenAPI>(), r.Options());
  ASSERT_FALSE(whole.Err) << whole.Err.Message();
  // The object is the root document itself, not a copy.
  EXPECT_EQ(whole.Result->Object.get(), r.doc.get());
  // The pointer does lead to something, but `info` is a field of the model and not a YAML node, so
  // the type check is what fails.
  auto wrong = GetNode(r.Options(), "#/info");
  ASSERT_TRUE(wrong.Err);
  // `rfind` with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(wrong.Err.Message().rfind("expected *yaml.Node, got ", 0), 0u) << wrong.Err.Message();
  EXPECT_NE(wrong.Err.Message().find("\"title\":\"t\""), std::string::npos) << wrong.Err.Message();
  EXPECT_TRUE(GetNode(r.Options(), "#/nope").Err);

  ResolveOptions none;
  // Both documents are missing here, and the root is the one reported, so it is checked first.
  EXPECT_EQ(GetNode(none, "#/a").Err.Message(), "root document is required");
  ResolveOptions no_target = r.Options();
  no_target.TargetDocument = {};
  EXPECT_EQ(GetNode(no_target, "#/a").Err.Message(), "target document is required");
  // `other.yaml` joined onto `#frag` keeps the base's type, as the table above shows, and the
  // resolver has no way to load a fragment. The message prints the type as a number.
  EXPECT_EQ(GetNode(r.Options("#frag"), "other.yaml").Err.Message(), "unsupported reference type: 3");
}

TEST(GenericResolve, ExternalTargetsShareOneReadAndParse) {
  RootDoc r;
  auto fs = std::make_shared<system::MemoryFS>();
  fs->Add("specs/common.yaml", "A: {x: 1}\nB: {y: 2}\n");
  ResolveOptions opts = r.Options("specs/api.yaml");
  opts.VirtualFS = fs;
  auto a = GetNode(opts, "common.yaml#/A");
  ASSERT_FALSE(a.Err) << a.Err.Message();
  // The first question builds the object; `Built` tells it from answers that were taken from a
  // cache.
  EXPECT_TRUE(a.Built);
  EXPECT_EQ(a.Result->AbsoluteDocumentPath, "specs/common.yaml");
  EXPECT_EQ(std::string(a.Result->AbsoluteReference), "specs/common.yaml#/A");
  auto b = GetNode(opts, "common.yaml#/B");
  ASSERT_FALSE(b.Err);
  auto b2 = GetNode(opts, "common.yaml#/B");
  auto a2 = GetNode(opts, "common.yaml#/A");
  // Four questions about two targets, yet the file was opened once.
  EXPECT_EQ(fs->Opens("specs/common.yaml"), 1);
  // The repeat returns the very node built before, so callers can compare objects by address.
  EXPECT_EQ(b2.Result->Object, b.Result->Object);
  EXPECT_FALSE(b2.Built);
  EXPECT_EQ(a2.Result->Object, a.Result->Object);
  EXPECT_TRUE(a2.Result->ResolvedDocument == a.Result->ResolvedDocument);

  // `common.yaml#/A` has already been resolved and cached for this root, yet it is refused: the
  // setting is applied before a cached answer can be served.
  opts.DisableExternalRefs = true;
  EXPECT_EQ(GetNode(opts, "common.yaml#/A").Err.Message(), "external reference not allowed");
}

// A pass's memo answers a question asked again exactly as the root document's caches would:
// the same object, location, key and document, built by nobody, without findings; only for
// its own root and setting of external references, and never with a failure.
TEST(GenericResolve, MemoAnswersRepeatsAsTheCachesWould) {
  RootDoc r;
  auto fs = std::make_shared<system::MemoryFS>();
  fs->Add("specs/common.yaml", "A: {x: 1}\nB: {y: 2}\n");
  fs->Add("specs/whole.yaml", "z: 3\n");
  // The target document is a tree apart from the root. `L` exists only in the tree, so `#/L` shows
  // that local references are looked up in the target and not in the root.
  auto tree = support::yaml::Parse("L: {w: 4}\n");
  ASSERT_TRUE(tree.has_value());
  ResolveOptions plain = r.Options("specs/api.yaml");
  plain.VirtualFS = fs;
  plain.TargetDocument = rf::AnyValue(*tree);
  // The memo is tied to one root and to one value of `DisableExternalRefs`, here false; both are
  // tried with other values at the end of the test.
  detail::ResolveMemo memo(plain.RootDocument, false);
  ResolveOptions with = plain;
  // `with` and `plain` differ in the memo alone, so any difference between their answers comes
  // from it. The options hold a plain pointer, so the memo must outlive them.
  with.Memo = &memo;
  // Two targets in one file, a whole file, and a target within the same document.
  for (const char* ref : {"common.yaml#/A", "common.yaml#/B", "whole.yaml", "#/L"}) {
    SCOPED_TRACE(ref);
    // Fills the memo and the root's caches at once, so that the next two questions can each be
    // answered from one of them.
    auto first = GetNode(with, ref);
    ASSERT_FALSE(first.Err) << first.Err.Message();
    auto repeat = GetNode(with, ref);
    // Asked without the memo, this shows what the root document's caches answer by themselves.
    auto cached = GetNode(plain, ref);
    ASSERT_FALSE(repeat.Err);
    ASSERT_FALSE(cached.Err);
    EXPECT_FALSE(repeat.Built);
    EXPECT_FALSE(cached.Built);
    EXPECT_TRUE(repeat.Findings.empty());
    EXPECT_EQ(repeat.Result->Object, first.Result->Object);
    EXPECT_EQ(repeat.Result->Object, cached.Result->Object);
    EXPECT_EQ(repeat.Result->AbsoluteDocumentPath, cached.Result->AbsoluteDocumentPath);
    EXPECT_EQ(std::string(repeat.Result->AbsoluteReference), std::string(cached.Result->AbsoluteReference));
    EXPECT_EQ(repeat.Result->ResolvedDocument.Type(), cached.Result->ResolvedDocument.Type());
    // Two handles may be different objects; what has to agree is the address of the document they
    // refer to.
    EXPECT_EQ(DocumentRef(repeat.Result->ResolvedDocument).Address(),
              DocumentRef(cached.Result->ResolvedDocument).Address());
  }
  // Six questions about this file so far, three for each of its two targets, and one open.
  EXPECT_EQ(fs->Opens("specs/common.yaml"), 1);

  // Failures are not remembered: the next question is asked anew.
  const std::string missing = GetNode(with, "late.yaml#/A").Err.Message();
  EXPECT_FALSE(missing.empty());
  EXPECT_EQ(GetNode(with, "late.yaml#/A").Err.Message(), missing);
  // The file turns up only now. A failure kept by the memo or the caches would make the next line
  // fail.
  fs->Add("specs/late.yaml", "A: 1\n");
  EXPECT_FALSE(GetNode(with, "late.yaml#/A").Err);

  // Another setting of external references, or another root, is not served.
  ResolveOptions closed = with;
  closed.DisableExternalRefs = true;
  // The memo holds an answer to this very reference, but it was made with external references
  // allowed.
  EXPECT_EQ(GetNode(closed, "common.yaml#/A").Err.Message(), "external reference not allowed");
  RootDoc other;
  ResolveOptions elsewhere = with;
  elsewhere.RootDocument = rf::AnyValue(other.doc.get());
  auto fresh = GetNode(elsewhere, "common.yaml#/A");
  ASSERT_FALSE(fresh.Err);
  // The other root has no cached answers and the memo is not its own, so the object is built
  // again.
  EXPECT_TRUE(fresh.Built);
  // The refusal above read nothing; the second open belongs to the new root.
  EXPECT_EQ(fs->Opens("specs/common.yaml"), 2);
}

// The memo knows a target document by the document its handle refers to; a handle that holds
// its document by value names only its own copy, so no other handle ever finds its answers.
TEST(GenericResolve, MemoKnowsDocumentsByWhatTheirHandlesReferTo) {
  RootDoc r;
  auto tree = support::yaml::Parse("a: 1\n");
  // Same text but a separate tree, used below to show that equal content does not count as the
  // same document.
  auto other_tree = support::yaml::Parse("a: 1\n");
  ASSERT_TRUE(tree.has_value() && other_tree.has_value());
  detail::ResolveMemo memo(rf::AnyValue(r.doc.get()), false);
  const rf::TypeInfo& type = rf::TypeOf<std::shared_ptr<Node>>();
  // Made by hand, so the test exercises only the memo's keys and no resolving takes place.
  detail::ErasedOutcome answer;
  answer.Found = true;
  answer.AbsoluteDocumentPath = "specs/api.yaml";
  ResolveOptions by_value = r.Options("specs/api.yaml");
  by_value.TargetDocument = rf::AnyValue(std::string("a document held by value"));
  memo.Keep(type, Reference("#/a"), by_value, answer);
  // Even the options used for `Keep` do not find the answer: the string lives inside the handle,
  // so there is no outside document to know it by.
  EXPECT_EQ(memo.Find(type, Reference("#/a"), by_value), nullptr);

  ResolveOptions by_tree = r.Options("specs/api.yaml");
  by_tree.TargetDocument = rf::AnyValue(*tree);
  memo.Keep(type, Reference("#/a"), by_tree, answer);
  ResolveOptions same = by_tree;
  same.TargetDocument = rf::AnyValue(*tree);  // another handle, the same tree
  const detail::ErasedOutcome* found = memo.Find(type, Reference("#/a"), same);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->AbsoluteDocumentPath, "specs/api.yaml");
  ResolveOptions equal_tree = by_tree;
  equal_tree.TargetDocument = rf::AnyValue(*other_tree);
  EXPECT_EQ(memo.Find(type, Reference("#/a"), equal_tree), nullptr);
  // The same tree under another location is another question, since relative references would lead
  // elsewhere.
  ResolveOptions other_base = by_tree;
  other_base.TargetLocation = "specs/other.yaml";
  EXPECT_EQ(memo.Find(type, Reference("#/a"), other_base), nullptr);
  // The reference is compared by its text, so a trailing space is enough to miss.
  EXPECT_EQ(memo.Find(type, Reference("#/a "), by_tree), nullptr);
  // The wanted type is part of the key; otherwise an erased answer could be read back as the wrong
  // type.
  EXPECT_EQ(memo.Find(rf::TypeOf<std::shared_ptr<openapi::OpenAPI>>(), Reference("#/a"), by_tree), nullptr);
}

class RefTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vantorel-refs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { (void)support::fs::OS().RemoveAll(dir_); }
  std::string dir_;
};

// The size limit of the options holds for any file system, at the limit and one byte past it.
TEST(GenericResolve, FilesPastTheOptionsLimitAreRefused) {
  RootDoc r;
  auto fs = std::make_shared<system::MemoryFS>();
  const std::string text = "A: {x: 1}\n";
  fs->Add("specs/exact.yaml", text);
  // One space more leaves the YAML valid, so only the size can be the reason for a refusal.
  fs->Add("specs/over.yaml", text + " ");
  ResolveOptions opts = r.Options("specs/api.yaml");
  opts.VirtualFS = fs;
  // The text is 10 bytes long, so `exact.yaml` just fits and `over.yaml`, with 11, does not.
  opts.MaxDocumentBytes = static_cast<std::int64_t>(text.size());
  auto exact = GetNode(opts, "exact.yaml#/A");
  EXPECT_FALSE(exact.Err) << exact.Err.Message();
  auto over = GetNode(opts, "over.yaml#/A");
  ASSERT_TRUE(over.Err);
  EXPECT_EQ(over.Err.Message(), "specs/over.yaml: file is larger than " + std::to_string(text.size()) + " bytes");
  // A file past the limit gives no partial result either.
  EXPECT_FALSE(over.Result);
}

TEST_F(RefTempDir, OnlyRegularFilesWithinTheLimitAreRead) {
  RootDoc r;
  // Opening a FIFO for reading normally blocks until a writer comes, so a resolver that did so
  // would hang this test.
  ASSERT_EQ(mkfifo((dir_ + "/fifo.yaml").c_str(), 0600), 0);
  // 200 `#` characters make a valid YAML comment, which leaves the size as the only ground for
  // refusing the file. `WriteFile` returns an error, so false means success.
  ASSERT_FALSE(support::fs::OS().WriteFile(dir_ + "/big.yaml", std::string(200, '#')));
  ResolveOptions opts = r.Options(dir_ + "/api.yaml");
  // Neither a FIFO (which would wait for a writer) nor a device (endless) is read.
  EXPECT_EQ(GetNode(opts, "fifo.yaml").Err.Message(), "open " + dir_ + "/fifo.yaml: not a regular file");
  ResolveOptions any = opts;
  // Lifts the folder rule; otherwise `/dev/zero` would be refused for where it lies and not for
  // what it is.
  any.Access.AnyFile = true;
  EXPECT_EQ(GetNode(any, "/dev/zero").Err.Message(), "open /dev/zero: not a regular file");
  // Here the limit belongs to the file system and not to the options, and the message starts with
  // "open" accordingly.
  opts.VirtualFS = std::make_shared<system::FileSystem>(system::FileSystemOptions{.MaxFileBytes = 100});
  EXPECT_EQ(GetNode(opts, "big.yaml").Err.Message(), "open " + dir_ + "/big.yaml: file is larger than 100 bytes");
}

TEST_F(RefTempDir, FolderFSKeepsOpeningInsideItsFolder) {
  auto& os = support::fs::OS();
  ASSERT_FALSE(os.MkdirAll(dir_ + "/root/sub", 0755));
  ASSERT_FALSE(os.WriteFile(dir_ + "/root/sub/a.yaml", "a: 1\n"));
  ASSERT_FALSE(os.WriteFile(dir_ + "/secret.yaml", "s: 1\n"));
  // The links cover the ways out: an absolute target, a relative one that climbs, a linked folder,
  // and a link into `/proc`. `inner.yaml` is the counterpart that stays inside and must keep
  // working.
  ASSERT_FALSE(os.Symlink(dir_ + "/secret.yaml", dir_ + "/root/link.yaml"));
  ASSERT_FALSE(os.Symlink("sub/a.yaml", dir_ + "/root/inner.yaml"));
  ASSERT_FALSE(os.Symlink("../secret.yaml", dir_ + "/root/up.yaml"));
  ASSERT_FALSE(os.Symlink(dir_, dir_ + "/root/out"));
  ASSERT_FALSE(os.Symlink("/proc/self/cwd", dir_ + "/root/proc"));
  ASSERT_FALSE(os.MkdirAll(dir_ + "/elsewhere/sub", 0755));
  // Has the same name as the file inside the root, so once `sub` is swapped below, following the
  // link would succeed and the test would notice.
  ASSERT_FALSE(os.WriteFile(dir_ + "/elsewhere/sub/a.yaml", "e: 1\n"));
  ASSERT_EQ(mkfifo((dir_ + "/root/fifo.yaml").c_str(), 0600), 0);
  ASSERT_FALSE(os.WriteFile(dir_ + "/root/big.yaml", std::string(200, '#')));
  system::FolderFS fs(dir_ + "/root", {.MaxFileBytes = 100});
  EXPECT_TRUE(fs.Open("sub/a.yaml").has_value());
  // `..` is not forbidden as such; what counts is that the path stays inside the folder.
  EXPECT_TRUE(fs.Open("sub/../sub/a.yaml").has_value());
  EXPECT_TRUE(fs.Open("inner.yaml").has_value());
  const std::vector<std::string> outside{"../secret.yaml", "sub/../../secret.yaml", "link.yaml", "up.yaml",
                                         "out/secret.yaml", "proc/secret.yaml", dir_ + "/secret.yaml"};
  // All of these get one and the same message, whichever way they lead out.
  for (const std::string& bad : outside) {
    auto f = fs.Open(bad);
    ASSERT_FALSE(f.has_value()) << bad;
    EXPECT_EQ(f.error().Message(), "open " + bad + ": path escapes the folder");
  }
  // What lies inside is still only read when regular and within the limit.
  EXPECT_EQ(fs.Open("fifo.yaml").error().Message(), "open fifo.yaml: not a regular file");
  // 200 bytes against the limit of 100 given to the folder.
  EXPECT_EQ(fs.Open("big.yaml").error().Message(), "open big.yaml: file is larger than 100 bytes");
  EXPECT_FALSE(fs.Open("missing.yaml").has_value());

  // A folder on the way swapped for a link that leads out: the same path is refused now.
  ASSERT_FALSE(os.Rename(dir_ + "/root/sub", dir_ + "/root/sub.old"));
  // From here on `sub` is a link to a folder that really holds `a.yaml`, so only the check made at
  // opening time can tell the difference. The same `fs` object opened this path successfully
  // before.
  ASSERT_FALSE(os.Symlink(dir_ + "/elsewhere/sub", dir_ + "/root/sub"));
  auto swapped = fs.Open("sub/a.yaml");
  ASSERT_FALSE(swapped.has_value());
  EXPECT_EQ(swapped.error().Message(), "open sub/a.yaml: path escapes the folder");

  // The check for kernels without openat2 refuses the same links after opening.
  const int dirfd = ::open((dir_ + "/root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirfd, 0);
  for (const char* bad : {"link.yaml", "up.yaml", "out/secret.yaml", "sub/a.yaml"}) {
    // Cleared first, so that the `EXDEV` checked below must come from this call.
    errno = 0;
    EXPECT_EQ(system::internal::OpenBeneathByRealPath(dirfd, bad, O_RDONLY | O_CLOEXEC), -1) << bad;
    EXPECT_EQ(errno, EXDEV) << bad;
  }
  // After the rename `sub.old` is the real folder, so this open must succeed; a fallback that
  // refused everything would fail here.
  const int inside = system::internal::OpenBeneathByRealPath(dirfd, "sub.old/a.yaml", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(inside, 0) << errno;
  if (inside >= 0) ::close(inside);
  ::close(dirfd);
}

// By default a reference reads only files inside the entry document's folder: no absolute path
// elsewhere, no ".." that climbs out, no link that leads out, also when a chain moves the base
// on to a document in a subfolder. The options let a caller allow more.
TEST_F(RefTempDir, FileReferencesStayInsideTheEntryDocumentsFolder) {
  RootDoc r;
  auto& os = support::fs::OS();
  ASSERT_FALSE(os.MkdirAll(dir_ + "/root/sub", 0755));
  ASSERT_FALSE(os.MkdirAll(dir_ + "/outside", 0755));
  // The password is a marker: it is searched for in the error texts below to show that no file
  // content leaks into them.
  ASSERT_FALSE(os.WriteFile(dir_ + "/outside/secret.yaml", "Secret: {password: hunter2}\n"));
  ASSERT_FALSE(os.WriteFile(dir_ + "/root/sub/a.yaml", "A: {x: 1}\n"));
  ASSERT_FALSE(os.WriteFile(dir_ + "/root/c.yaml", "C: {x: 1}\n"));
  ASSERT_FALSE(os.Symlink(dir_ + "/outside/secret.yaml", dir_ + "/root/link.yaml"));
  ASSERT_FALSE(os.Symlink(dir_ + "/outside", dir_ + "/root/out"));
  // `api.yaml` is never written. Only its folder matters, as the place references may read from.
  const ResolveOptions opts = r.Options(dir_ + "/root/api.yaml");

  EXPECT_FALSE(GetNode(opts, "sub/a.yaml#/A").Err);
  // Absolute paths, paths that climb out, and links that lead out. The files in `outside` do
  // exist, so a refusal cannot be mistaken for a missing file.
  const std::vector<std::string> refused{"/etc/passwd", "../outside/secret.yaml#/Secret", dir_ + "/outside/secret.yaml",
                                         "sub/../../outside/secret.yaml#/Secret", "link.yaml#/Secret",
                                         "out/secret.yaml#/Secret"};
  for (const std::string& ref : refused) {
    auto out = GetNode(opts, ref);
    ASSERT_TRUE(out.Err) << ref;
    EXPECT_FALSE(out.Result) << ref;
    const std::string text = out.Err.Message();
    // Two wordings are accepted: one names the allowed folder, the other is the message a folder
    // file system gives for a path that escapes.
    EXPECT_TRUE(text.find("file references may only lead inside " + dir_ + "/root") != std::string::npos ||
                text.ends_with("path escapes the folder"))
        << ref << ": " << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    // Lines of `/etc/passwd` usually begin with a user name and a colon, so `root:` would betray
    // its content.
    EXPECT_EQ(text.find("root:"), std::string::npos) << text;
  }

  // A chain that moves on to sub/a.yaml keeps the entry document's folder.
  ResolveOptions next = opts;
  // Has to come before the location changes: it fixes access to the folder of the entry document,
  // `root`, and not to that of the next base, `root/sub`.
  PinAccess(next);
  next.TargetLocation = dir_ + "/root/sub/a.yaml";
  // From `root/sub` this leads to `root/c.yaml`, which is outside the new base's folder but inside
  // the entry document's.
  EXPECT_FALSE(GetNode(next, "../c.yaml#/C").Err);
  EXPECT_TRUE(GetNode(next, "../../outside/secret.yaml#/Secret").Err);

  ResolveOptions wider = opts;
  // The wider folder takes in both `root` and `outside`, but still not `/etc`.
  wider.Access.Folder = dir_;
  EXPECT_FALSE(GetNode(wider, "../outside/secret.yaml#/Secret").Err);
  EXPECT_TRUE(GetNode(wider, "/etc/passwd").Err);
  ResolveOptions any = opts;
  any.Access.AnyFile = true;
  // With any file allowed, even the link that leads out is followed.
  EXPECT_FALSE(GetNode(any, "link.yaml#/Secret").Err);
}

// A found value of the wrong type is quoted only in part in the error.
TEST(GenericResolve, WrongTypeErrorsQuoteTheStartOfTheValueOnly) {
  // A title of 500 characters is far longer than the part of a value that an error quotes.
  auto loaded = openapi::UnmarshalBytes(
      {}, "openapi: 3.1.0\ninfo: {title: '" + std::string(500, 's') + "', version: '1'}\npaths: {}\n");
  ASSERT_TRUE(loaded.has_value());
  ResolveOptions opts{.RootDocument = rf::AnyValue(loaded->first.get()), .TargetDocument = rf::AnyValue(loaded->first.get())};
  auto wrong = GetNode(opts, "#/info");
  ASSERT_TRUE(wrong.Err);
  const std::string text = wrong.Err.Message();
  const std::size_t value = text.find("(value: ");
  ASSERT_NE(value, std::string::npos) << text;
  // At most 8 characters of opening, 40 of the value and 4 for the closing `...)`: 52 in all,
  // counted from the start of the quote.
  EXPECT_LE(text.size() - value, std::string("(value: ").size() + 40 + 4) << text;
  EXPECT_TRUE(text.ends_with("...)")) << text;
}

// A fake server with the answers a resolver meets.
class RefFakeServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler uses the fixture through `this`, and `/elsewhere` reads `server`, which is set
    // only once `Start` has returned. Requests may therefore be sent only after `SetUp`.
    auto s = support::http::Server::Start([this](const support::http::ServerRequest& req,
                                                  support::http::ServerResponse& res) {
      // Counted before the answer is chosen, so failed and redirected requests count as well.
      ++hits[req.Path];
      if (req.Path == "/doc.json") {
        res.Header.Set("Content-Type", "application/json");
        res.Body = R"({"A": {"x": 1}, "B": {"y": 2}})";
      } else if (req.Path == "/doc.yaml") {
        res.Body = "A:\n  x: 1\n";
      } else if (req.Path == "/missing") {
        res.Status = 404;
      } else if (req.Path == "/broken") {
        res.Status = 500;
      } else if (req.Path == "/to-file") {
        res.Status = 302;
        res.Header.Set("Location", "file:///etc/passwd");
      } else if (req.Path == "/elsewhere") {
        res.Status = 302;
        res.Header.Set("Location", "http://127.0.0.2:" + std::to_string(server->Port()) + "/doc.yaml");
      } else if (req.Path == "/hop") {
        res.Status = 302;
        res.Header.Set("Location", "/doc.yaml");
      } else if (req.Path == "/slow") {
        // Much longer than the client's timeout and the cancelling delay in the last test, so a
        // call that returns early did not wait for the answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.Body = "A: 1\n";
      } else if (req.Path == "/big") {
        // 5006 bytes in all, well past the limit of 1000 used below.
        res.Body = "A: '" + std::string(5000, 'x') + "'\n";
      } else {
        res.Status = 404;
      }
    });
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    server = std::move(*s);
  }
  ResolveOptions Options(system::HTTPClientOptions client = {}) {
    // `/api.yaml` is only the base that references are joined onto; the server has no such
    // document.
    ResolveOptions o = root.Options(server->URL() + "/api.yaml");
    o.HTTPClient = std::make_shared<system::HTTPClient>(client);
    // The server listens on loopback, which remote references may not reach unless the host is
    // allowed.
    o.Access.AllowedHosts = {"127.0.0.1"};
    return o;
  }
  RootDoc root;
  std::map<std::string, std::atomic<int>> hits;
  // Declared last and so destroyed first, before `hits` and `root`, because its handler still uses
  // `hits`.
  std::unique_ptr<support::http::Server> server;
};

TEST_F(RefFakeServer, AnswersAndFailures) {
  auto opts = Options();
  auto json = GetNode(opts, "doc.json#/B");
  ASSERT_FALSE(json.Err) << json.Err.Message();
  // A mapping's content lists keys and values in turn, so the single pair `y: 2` counts as 2.
  EXPECT_EQ(json.Result->Object->Content.size(), 2u);
  ASSERT_FALSE(GetNode(opts, "doc.json#/A").Err);
  EXPECT_EQ(hits["/doc.json"], 1);  // two targets, one fetch
  ASSERT_FALSE(GetNode(opts, "doc.yaml#/A").Err);
  ASSERT_FALSE(GetNode(opts, "hop#/A").Err);  // a redirect within http is followed

  EXPECT_EQ(GetNode(opts, "missing#/A").Err.Message(), "HTTP request failed with status 404");
  EXPECT_EQ(GetNode(opts, "broken#/A").Err.Message(), "HTTP request failed with status 500");
  auto file = GetNode(opts, "to-file#/A");
  ASSERT_TRUE(file.Err);
  // A redirect must not turn a fetch into a file read: `file:` is refused although the first
  // request was plain http.
  EXPECT_NE(file.Err.Message().find("unsupported scheme"), std::string::npos) << file.Err.Message();
  auto big = GetNode(Options({.MaxBodyBytes = 1000}), "big#/A");
  ASSERT_TRUE(big.Err);
  EXPECT_TRUE(support::Is(big.Err, support::http::ErrBodyTooLarge)) << big.Err.Message();
}

// Remote references never reach loopback, link-local or private addresses unless allowed: an
// address written in the reference is refused before any request, a host name by the
// addresses it resolves to, and so is every redirect.
TEST_F(RefFakeServer, RemoteReferencesNeverReachPrivateAddressesUnlessAllowed) {
  ResolveOptions opts = Options();
  opts.Access.AllowedHosts.clear();
  // Stands in for the network and records each URL it is asked for. It would answer every request,
  // so an error can only come from a check made before the client.
  class Counting final : public system::Client {
   public:
    std::vector<std::string> asked;
    support::Result<system::Response> Do(const system::Request& r) override {
      asked.push_back(r.URL);
      return system::Response{200, {}, "A: 1\n"};
    }
  };
  auto counting = std::make_shared<Counting>();
  ResolveOptions offline = opts;
  offline.HTTPClient = counting;
  // Link-local, loopback and private addresses in IPv4 and IPv6, the name `localhost`, and an IPv4
  // loopback address written in its mapped IPv6 form.
  for (const char* ref : {"http://169.254.169.254/latest/meta-data/", "http://127.0.0.1:1/a.yaml#/A",
                          "http://localhost/a.yaml", "http://[::1]/a.yaml", "http://10.1.2.3/a.yaml",
                          "http://192.168.0.1/a.yaml", "http://[fe80::1]/a.yaml", "http://[::ffff:127.0.0.1]/a.yaml"}) {
    auto out = GetNode(offline, ref);
    ASSERT_TRUE(out.Err) << ref;
    EXPECT_NE(out.Err.Message().find("remote references may not reach loopback, link-local or private addresses"),
              std::string::npos)
        << out.Err.Message();
  }
  EXPECT_TRUE(counting->asked.empty());
  // An ordinary host name passes this first check and reaches the client, which is why the client
  // has to judge the resolved addresses itself, as tested below.
  EXPECT_FALSE(GetNode(offline, "https://api.example.test/a.yaml#/A").Err);

  // Over the network: the document's own host is loopback.
  auto direct = GetNode(opts, "doc.yaml#/A");
  ASSERT_TRUE(direct.Err);
  // The server saw no request, so the refusal came before anything was sent.
  EXPECT_EQ(hits["/doc.yaml"], 0);
  // A host name that resolves to a loopback address, and a redirect to one, are refused by
  // the client.
  system::HTTPClient client;
  const std::string port = std::to_string(server->Port());
  system::Request toName;
  toName.URL = "http://localhost:" + port + "/doc.yaml";
  // A default policy has no exceptions. Calling the client directly leaves out the resolver's own
  // check of the reference.
  toName.Addresses = system::AddressPolicy{};
  auto named = client.Do(toName);
  ASSERT_FALSE(named.has_value());
  EXPECT_NE(named.error().Message().find("refusing to fetch from localhost (127.0.0.1)"), std::string::npos)
      << named.error().Message();
  system::Request toRedirect;
  toRedirect.URL = server->URL() + "/elsewhere";
  // Allows the first host, so the request gets as far as the redirect and only its target is
  // refused.
  toRedirect.Addresses = system::AddressPolicy{.AllowedHosts = {"127.0.0.1"}};
  auto hopped = client.Do(toRedirect);
  ASSERT_FALSE(hopped.has_value());
  EXPECT_NE(hopped.error().Message().find("refusing to fetch from 127.0.0.2"), std::string::npos)
      << hopped.error().Message();
  // Neither the name nor the redirect led to a request for the document.
  EXPECT_EQ(hits["/doc.yaml"], 0);
  // Allowed explicitly, the same fetch goes through.
  opts.Access.AllowedHosts = {"127.0.0.1"};
  EXPECT_FALSE(GetNode(opts, "doc.yaml#/A").Err);
  ResolveOptions all = Options();
  // Replaces the whole access setting, including the allowed host, so only `PrivateAddresses` can
  // let this fetch through.
  all.Access = {.PrivateAddresses = true};
  EXPECT_FALSE(GetNode(all, "doc.json#/A").Err);
}

TEST_F(RefFakeServer, SlowAnswersTimeOutOrAreCancelled) {
  // Covers both halves of the test, for the check on the total time at the end.
  auto start = std::chrono::steady_clock::now();
  auto timed = GetNode(Options({.Timeout = std::chrono::milliseconds(200)}), "slow#/A");
  ASSERT_TRUE(timed.Err);
  EXPECT_TRUE(support::Is(timed.Err, support::http::ErrTimeout)) << timed.Err.Message();

  auto [ctx, cancel] = support::WithCancel(support::Context());
  // The thread holds its own copy of the cancel function and calls it after 100 ms, while the
  // server is still sleeping.
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c();
  });
  auto out = Resolve<Node>(ctx, Reference("slow#/A"), Unmarshal<Node>(&NodeOf), Options());
  // Joined before the assertion: a fatal failure returns at once, and destroying a thread that is
  // still joinable ends the program.
  canceller.join();
  ASSERT_TRUE(out.Err);
  EXPECT_TRUE(support::Is(out.Err, support::ErrCanceled)) << out.Err.Message();
  // The two calls should take about 200 and 100 ms. The bound is below the server's 1500 ms, so
  // neither of them can have waited for the full answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
}

}  // namespace
}  // namespace openapi::references
