/*
 * Checks reading and writing of lock files, the normalised SHA-1, the resolving of tracked paths
 * and the filling in of absent checksums. The hash is tested against literal cases and against a
 * second implementation written here, and its in-memory and stream overloads must agree. Path and
 * checksum tests run on an in-memory file system, apart from the last one, which needs a real pipe
 * and works in a temporary directory.
 */
#include "config/lockfile/lockfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <random>

#include "config/internal/testing/memfs_test.h"
#include "config/lockfile/integrity.h"
#include "config/lockfile/normalized_sha1_hasher.h"
#include "config/lockfile/paths.h"
#include "support/hash/digests.h"
#include "support/testing/testdata.h"

namespace {

namespace lf = config::lockfile;
using config::testing::Put;

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparison needs. A
// fixture that cannot be opened comes back as an empty string, and that loads without error, so
// the round-trip test then stops at its count of three files.
std::string Fixture(const char* name) {
  std::ifstream in(support::testing::SourcePath(std::string("config/testdata/") + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LockFile, NewHasTheMinimalForm) {
  auto a = lf::New();
  auto b = lf::New();
  EXPECT_NE(a->ID, b->ID);
  ASSERT_EQ(a->ID.size(), 36u);
  // The expected text is built around this lock's own ID, since two calls of `New` give different
  // ones. Empty sections are still written, as `{}`.
  EXPECT_EQ(*lf::Marshal(*a), "lockVersion: 2.0.0\nid: " + a->ID + "\nmanagement: {}\ntrackedFiles: {}\n");
}

TEST(LockFile, RealisticFileRoundTrips) {
  const std::string text = Fixture("gen.lock");
  auto lock = lf::Load(text);
  ASSERT_TRUE(lock.has_value()) << lock.error().Message();
  EXPECT_EQ((*lock)->Management.DocChecksum, "3f2c6a1b7e9d4c8a0b5e6f7a8b9c0d1e");
  ASSERT_EQ((*lock)->TrackedFiles->Len(), 3);
  EXPECT_EQ((*lock)->TrackedFiles->At(0)->Key, "src/sdk.ts");  // file order, not sorted
  EXPECT_TRUE((*lock)->TrackedFiles->At(2)->Value.Deleted);
  // Holds only while the fixture is laid out exactly as `Marshal` writes it, so an edit by hand
  // must keep that form.
  EXPECT_EQ(*lf::Marshal(**lock), text);
}

TEST(LockFile, LoadEdgeCases) {
  auto empty = lf::Load("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ((*empty)->LockVersion, "");
  EXPECT_TRUE((*empty)->Features.empty());
  // Even for empty input the map itself exists; callers go through the pointer without a check, as
  // the next line does.
  ASSERT_TRUE((*empty)->TrackedFiles);
  EXPECT_EQ((*empty)->TrackedFiles->Len(), 0);

  auto null_files = lf::Load("lockVersion: 1.0.0\ntrackedFiles: null\n");
  ASSERT_TRUE(null_files.has_value());
  EXPECT_EQ((*null_files)->LockVersion, "1.0.0");
  EXPECT_EQ((*null_files)->TrackedFiles->Len(), 0);

  // Unknown keys of persistent edits and examples go; false and empty values are not written.
  auto dropped = lf::Load(
      "lockVersion: 2.0.0\nid: x\nmanagement:\n  published: false\npersistentEdits:\n  generation_id: g\n  other: 1\n"
      "examples:\n  getPet:\n    ex1:\n      stray: 1\n      requestBody:\n        application/json: {id: 1}\nreleaseNotes: \"\"\n");
  ASSERT_TRUE(dropped.has_value()) << dropped.error().Message();
  // `management` stays as `{}` once its only key is gone, and `trackedFiles` appears although the
  // input has none.
  EXPECT_EQ(*lf::Marshal(**dropped),
            "lockVersion: 2.0.0\nid: x\nmanagement: {}\npersistentEdits:\n  generation_id: g\ntrackedFiles: {}\n"
            "examples:\n  getPet:\n    ex1:\n      requestBody:\n        application/json: {id: 1}\n");

  // An operation's stored examples that do not read as examples are read as null (the example
  // step drops them with a warning); the rest of the file, other operations included, stays.
  struct Unreadable {
    const char* text;
    std::vector<std::string> nulls;  // operations read as null, in order
  } unreadable[] = {
      {"examples:\n  getPet: 5\n  listPets:\n    ex1:\n      requestBody:\n        application/json: 1\n",
       {"getPet"}},
      {"examples:\n  getPet:\n    ex1: 7\n", {"getPet"}},
      {"examples:\n  getPet:\n    ex1:\n      responses:\n        '200': [1]\n", {"getPet"}},
      {"examples:\n  getPet: &a {ex1: {requestBody: 1}}\n  other: *a\n", {"getPet", "other"}},
  };
  for (const auto& c : unreadable) {
    // The header in front gives every case an ID, which shows that the rest of the file outlived
    // the unreadable examples.
    auto r = lf::Load(std::string("lockVersion: 2.0.0\nid: x\n") + c.text);
    ASSERT_TRUE(r.has_value()) << c.text << r.error().Message();
    EXPECT_EQ((*r)->ID, "x");
    ASSERT_TRUE((*r)->Examples) << c.text;
    // An operation read as null keeps its key, so the walk still meets its name. In the first case
    // `listPets` is readable and only `getPet` is collected; in the last the alias repeats the
    // unreadable value, so both names are.
    std::vector<std::string> nulls;
    (*r)->Examples->All()([&](const std::string& op, const std::shared_ptr<lf::ExampleMap>& set) {
      if (!set) nulls.push_back(op);
      return true;
    });
    EXPECT_EQ(nulls, c.nulls) << c.text;
  }
  auto readable = lf::Load("examples:\n  listPets:\n    ex1:\n      requestBody:\n        application/json: 1\n");
  ASSERT_TRUE(readable.has_value());
  auto [listPets, found] = (*readable)->Examples->Get("listPets");
  ASSERT_TRUE(found && listPets);
  EXPECT_EQ(listPets->Len(), 1);
  // An `examples` value that is no mapping at all reads as no stored examples.
  auto scalar = lf::Load("id: y\nexamples: 3\n");
  ASSERT_TRUE(scalar.has_value()) << scalar.error().Message();
  EXPECT_FALSE((*scalar)->Examples);

  // Unlike bad examples, a wrong type at the top level or under these keys fails the whole load,
  // with the same prefix as a syntax error.
  for (const char* bad : {"- a\n- b\n", "trackedFiles: [a, b]\n", "id: [1]\n", "management: text\n", "a: [\n"}) {
    auto r = lf::Load(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_TRUE(r.error().Message().starts_with("could not unmarshal lockfile: ")) << r.error().Message();
  }
}

// An independent normalisation: the rule applied to the whole content at once.
std::string Normalised(std::string s) {
  // Only one mark goes; a second one right behind it is content.
  if (s.starts_with("\xEF\xBB\xBF")) s.erase(0, 3);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      // Stepping over the LF makes CR LF one ending. "\r\r\n" still gives two LFs, one for the
      // lone CR and one for the pair.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  // A single LF is dropped, so "abc\n\n" keeps one and "abc\r\n" ends as "abc".
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Reads the content in the chunk sizes it is given.
class ChunkedFile : public support::fs::File {
 public:
  // The sizes are used in turn and start over after the last; with none given, a read fills the
  // buffer. A size of 0 would look like the end of the file.
  ChunkedFile(std::string data, std::vector<std::size_t> sizes) : data_(std::move(data)), sizes_(std::move(sizes)) {}
  support::Result<std::size_t> Read(std::span<char> buf) override {
    // The smallest of buffer space, data left and the next size wins. Sizes {2, 2} over "a\r\nb"
    // give "a\r", then "\nb", then 0 for the end.
    std::size_t n = std::min({buf.size(), data_.size() - pos_, sizes_.empty() ? buf.size() : sizes_[turn_++ % sizes_.size()]});
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }
  support::Result<support::fs::FileInfo> Stat() override { return support::fs::FileInfo{}; }
  const std::string& Name() const override { return name_; }

 private:
  std::string data_, name_ = "chunked";
  std::vector<std::size_t> sizes_;
  std::size_t pos_ = 0, turn_ = 0;
};

TEST(NormalizedSHA1, EdgeCasesAgainstTheRule) {
  const std::string empty = *support::hash::Sha1Hex("");
  const std::string abc = *support::hash::Sha1Hex("abc");
  // The pairs cover input that reduces to nothing, one final ending of each kind, and endings that
  // must not merge: "a\n\rb" holds an LF and a lone CR, so two LFs remain. A mark away from the
  // start is hashed as content.
  const std::pair<std::string, std::string> cases[] = {
      {"", empty}, {"\n", empty}, {"\r", empty}, {"\r\n", empty}, {"\xEF\xBB\xBF", empty}, {"\xEF\xBB\xBF\n", empty},
      {"abc", abc}, {"abc\n", abc}, {"abc\r\n", abc}, {"abc\r", abc},
      {"abc\n\n", *support::hash::Sha1Hex("abc\n")},
      {"a\r\r\nb", *support::hash::Sha1Hex("a\n\nb")},
      {"a\n\rb", *support::hash::Sha1Hex("a\n\nb")},
      {"x\xEF\xBB\xBF", *support::hash::Sha1Hex("x\xEF\xBB\xBF")},
      {"\xEF\xBB\xBF\xEF\xBB\xBFy", *support::hash::Sha1Hex("\xEF\xBB\xBFy")},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(*lf::HashNormalizedSHA1(in), want) << testing::PrintToString(in);
    // One byte per read splits everything that can be split: the mark comes in three reads and
    // each CR LF in two.
    ChunkedFile f(in, {1});
    EXPECT_EQ(*lf::HashNormalizedSHA1(f), want) << testing::PrintToString(in);
  }
}

TEST(NormalizedSHA1, RandomChunksGiveTheOneShotDigest) {
  // The fixed seed gives the same contents on every run, so the round number in a failure is
  // enough to repeat it.
  std::mt19937 rng(22);
  // Five of the eight bytes are CR, LF or part of the mark, so pairs and broken marks come up
  // often.
  const char alphabet[] = {'a', 'b', '\r', '\n', ' ', '\xEF', '\xBB', '\xBF'};
  for (int round = 0; round < 60; ++round) {
    // The first 50 rounds stay below 300 bytes; the last ten can reach 199999, beyond the hasher's
    // 64 KiB buffer.
    std::string content(rng() % (round < 50 ? 300 : 200000), ' ');
    for (char& c : content) c = alphabet[rng() % sizeof alphabet];
    // Drawn at random, a whole mark would start the content only about once in 512 times.
    if (round % 3 == 0) content.insert(0, "\xEF\xBB\xBF");
    const std::string want = *support::hash::Sha1Hex(Normalised(content));
    ASSERT_EQ(*lf::HashNormalizedSHA1(content), want) << round;
    std::vector<std::size_t> sizes;
    // The 1 keeps a size from being 0. In the long rounds a size can exceed the hasher's
    // 65536-byte buffer, so reads that fill it are tried too.
    for (int i = 0; i < 7; ++i) sizes.push_back(1 + rng() % (round < 50 ? 9 : 70000));
    ChunkedFile f(content, sizes);
    ASSERT_EQ(*lf::HashNormalizedSHA1(f), want) << round;
  }
  // A CR ending one read and its LF starting the next are one line ending.
  ChunkedFile split("a\r\nb", {2, 2});
  EXPECT_EQ(*lf::HashNormalizedSHA1(split), *support::hash::Sha1Hex("a\nb"));
}

TEST(TrackedFilePath, RefusesPathsOutsideTheRoot) {
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/out/sdk/a.go", "a");
  Put(*fs, "/secret/key", "k");
  // These calls return an error value, so false means success.
  ASSERT_FALSE(fs->Symlink("/secret", "/out/sdk/escape"));
  ASSERT_FALSE(fs->Symlink("models", "/out/sdk/inside"));
  ASSERT_FALSE(fs->MkdirAll("/out/sdk/models"));
  EXPECT_EQ(*lf::TrackedFilePath(*fs, "/out/sdk", "a.go"), "/out/sdk/a.go");
  // The link's target stands in the result in place of `inside`, and `pet.go` need not exist.
  EXPECT_EQ(*lf::TrackedFilePath(*fs, "/out/sdk", "inside/pet.go"), "/out/sdk/models/pet.go");
  EXPECT_EQ(*lf::TrackedFilePath(*fs, "/out/sdk", "new/dir/file.go"), "/out/sdk/new/dir/file.go");
  // The explicit length of 3 keeps the NUL and the "b" after it, which a plain literal would lose.
  // "escape/key" is found out only by following the link, and "." because it resolves to the root
  // itself.
  const std::vector<std::string> refused = {"", "/etc/passwd", "C:/x", "c:x", "a\\b", "../x", "a/../../x", std::string("a\0b", 3), "escape/key", "."};
  for (const std::string& bad : refused) {
    auto r = lf::TrackedFilePath(*fs, "/out/sdk", bad);
    ASSERT_FALSE(r.has_value()) << testing::PrintToString(bad);
    EXPECT_TRUE(support::Is(r.error(), lf::ErrUnsafePath)) << r.error().Message();
  }
}

TEST(PopulateMissingChecksums, FillsOnlyWhatItSafelyCan) {
  auto fs = support::fs::NewMemFS();
  Put(*fs, "/out/b.txt", "hello\r\n");
  Put(*fs, "/out/c.txt", "x");
  Put(*fs, "/elsewhere", "outside");
  ASSERT_FALSE(fs->MkdirAll("/out/dir"));
  auto lock = lf::New();
  for (const char* key : {"b.txt", "missing.txt", "c.txt", "../elsewhere", "dir"}) lock->TrackedFiles->Set(key, {});
  // No `kept.txt` exists on disk, so a filler that recomputed present checksums could not arrive
  // at this value.
  lf::TrackedFile kept;
  kept.LastWriteChecksum = "sha1:already";
  lock->TrackedFiles->Set("kept.txt", kept);
  lf::PopulateMissingChecksums(*lock, *fs, "/out");
  // A list of pairs, not a map, so the comparison also proves that filling leaves the order of the
  // keys alone.
  std::vector<std::pair<std::string, std::string>> got;
  lock->TrackedFiles->All()([&](const std::string& k, const lf::TrackedFile& f) {
    got.emplace_back(k, f.LastWriteChecksum);
    return true;
  });
  // The final CR LF of `b.txt` is normalised away, hence the digest of "hello". A missing file, a
  // path outside the root and a directory stay empty without stopping the files after them.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"b.txt", "sha1:" + *support::hash::Sha1Hex("hello")},
      {"missing.txt", ""},
      {"c.txt", "sha1:" + *support::hash::Sha1Hex("x")},
      {"../elsewhere", ""},
      {"dir", ""},
      {"kept.txt", "sha1:already"},
  };
  EXPECT_EQ(got, want);
  // Asked for one file directly, the function reports the failure that the filler passes over.
  auto missing = lf::ComputeFileChecksum(*fs, "/out/missing.txt");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Message().starts_with("open /out/missing.txt: ")) << missing.error().Message();
}

TEST(PopulateMissingChecksums, SkipsDevicesAndPipesOnDisk) {
  // `mkdtemp` writes the final name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/vantorel-lock-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  auto& os = support::fs::OS();
  // Opening a pipe for reading waits for a writer, and `/dev/zero` never ends, so a filler that
  // opened either would hang here.
  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
  ASSERT_FALSE(os.Symlink("/dev/zero", root + "/zero"));
  auto lock = lf::New();
  lock->TrackedFiles->Set("pipe", {});
  lock->TrackedFiles->Set("zero", {});  // a link out of the root, and not a regular file
  lf::PopulateMissingChecksums(*lock, os, root);  // returns: nothing is opened
  EXPECT_EQ(lock->TrackedFiles->Get("pipe").first.LastWriteChecksum, "");
  EXPECT_EQ(lock->TrackedFiles->Get("zero").first.LastWriteChecksum, "");
  (void)os.RemoveAll(root);
}

}  // namespace
