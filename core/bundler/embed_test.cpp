/*
 * Runs `Pipeline::EmbedSource` on real files in a temporary folder and checks what it writes to an
 * in-memory target. `Write` puts documents on disk, `Embed` pairs a configured with a localized
 * source and runs the stage, and `Read` and `Map` take the result back out of the target. Expected
 * embedded names are mostly computed by `Name` from the text the test wrote. The first two tests
 * call the naming and encoding functions directly and need no fixture.
 */
#include "core/bundler/embed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/bundler/pipeline.h"
#include "core/fsextras/memfs.h"
#include "core/log/log.h"
#include "support/hash/sha256.h"

namespace bu = core::bundler;
namespace fx = core::fsextras;
namespace wf = config::workflow;

namespace {

// The caller states the extension, so the rule that picks one is not copied into the expectation.
// An empty `ext` leaves the bare seven digits.
std::string Name(std::string_view content, std::string_view ext) {
  return support::hash::Sha256Hex(content)->substr(0, 7) + std::string(ext);
}

wf::Document Doc(std::string location) {
  wf::Document d;
  d.Location = wf::LocationString(std::move(location));
  return d;
}
wf::Overlay OverlayDoc(std::string location) {
  wf::Overlay o;
  o.Document = Doc(std::move(location));
  return o;
}
// An overlay that carries code sample settings and no document, which the stage reports as
// "document=false".
wf::Overlay Samples() {
  wf::Overlay o;
  o.FallbackCodeSamples.emplace();
  o.FallbackCodeSamples->FallbackCodeSamplesLanguage = "go";
  return o;
}
wf::Source Src(std::vector<wf::Document> inputs, std::vector<wf::Overlay> overlays = {}) {
  wf::Source s;
  s.Inputs = std::move(inputs);
  s.Overlays = std::move(overlays);
  return s;
}

// Gives each test its own folder and target, so files of one test cannot show up in the listing of
// another.
class EmbedTest : public testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the generated name over the X's, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/vantorel-embed-XXXXXX";
    // A fatal failure in `SetUp` keeps the test body from running, so no test writes with an empty
    // `dir_`.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    // An output stream does not create folders, so a name such as "schemas/pet.yaml" needs its
    // parent made first.
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the path is returned.
    std::ofstream(dir_ + "/" + name) << text;
    return dir_ + "/" + name;
  }
  support::Error Embed(wf::Source configured, wf::Source localized) {
    bu::StaticEmbedSourceConfig cfg;
    cfg.Configured = std::move(configured);
    cfg.Localized = std::move(localized);
    return pipeline_.EmbedSource({}, *fs_, cfg);
  }
  // Parses without exceptions: when the file is missing, `Read` returns marker text that is not
  // JSON, and the empty map returned here fails the comparison instead of throwing.
  bu::SourceMap Map() {
    bu::SourceMap out;
    auto j = nlohmann::json::parse(Read("/workflow/sourcemap.json"), nullptr, false);
    if (!j.is_object()) return out;
    for (auto& [k, v] : j.items()) {
      // Creates the entry even when the inner object is empty, so a document without references
      // compares equal to `{}`.
      out[k];
      for (auto& [r, n] : v.items()) out[k][r] = n.get<std::string>();
    }
    return out;
  }
  // A missing file comes back as text naming its path, so a failed comparison shows which file is
  // absent.
  std::string Read(const std::string& path) {
    auto bytes = fs_->ReadFile(path);
    return bytes ? *bytes : "<missing " + path + ">";
  }

  std::string dir_;
  std::shared_ptr<fx::MemFS> fs_ = fx::NewMemFS();
  bu::Pipeline pipeline_{core::log::DiscardLogger()};
};

// "dir.json/x" must not take ".json" from its folder, and ".txt" or no extension at all falls back
// to ".yaml".
TEST(EmbeddedName, Extensions) {
  const std::string c = "a: 1\n";
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {{"x.yaml", ".yaml"}, {"x.yml", ".yml"}, {"x.json", ".json"}, {"x.txt", ".yaml"},
               {"x.YAML", ".yaml"}, {"dir.json/x", ".yaml"}, {"noext", ".yaml"}};
  for (const Case& k : cases) EXPECT_EQ(bu::embeddedName(k.path, c), Name(c, k.ext)) << k.path;
}

TEST(SourceMapEncoding, SortedCompactEscaped) {
  bu::SourceMap m{{"source.yaml", {{"b<&>.yaml", "1234567.yaml"}, {"a.yaml", "7654321.yaml"}}}, {"1234567.yaml", {}}};
  EXPECT_EQ(bu::encodeSourceMap(m),
            R"({"1234567.yaml":{},"source.yaml":{"a.yaml":"7654321.yaml","b\u003c\u0026\u003e.yaml":"1234567.yaml"}})");
}

// The input refers to pet.yaml, which refers back to the input, so the walk ends only if a
// document already embedded is not followed again. Fragments are cut from the recorded reference
// and "./schemas/pet.yaml" is recorded as "schemas/pet.yaml". The fragment-only and URL references
// leave no entry.
TEST_F(EmbedTest, CyclicReferencesFragmentsAndURLs) {
  const std::string input =
      "openapi: 3.1.0\npaths: {}\ncomponents:\n  schemas:\n    Pet:\n      $ref: ./schemas/pet.yaml#/Pet\n"
      "    Local:\n      $ref: '#/components/schemas/Pet'\n    Far:\n      $ref: https://example.com/x.yaml\n";
  const std::string pet = "Pet:\n  type: object\n  properties:\n    owner:\n      $ref: ../input.yaml#/components\n";
  std::string inputPath = Write("input.yaml", input);
  Write("schemas/pet.yaml", pet);
  wf::Source src = Src({Doc(inputPath)});
  // Only the configured source gets a registry. Its location also contains the word "registry", so
  // the search in source.yaml below would catch the key as well as the value.
  src.Registry.emplace();
  src.Registry->Location = wf::SourceRegistryLocation("registry.vantorel.dev/o/w/n");
  ASSERT_FALSE(Embed(src, Src({Doc(inputPath)})));

  const std::string in = Name(input, ".yaml"), pt = Name(pet, ".yaml");
  EXPECT_EQ(Read("/workflow/" + in), input);
  EXPECT_EQ(Read("/workflow/" + pt), pet);
  EXPECT_EQ(Map(), (bu::SourceMap{{pt, {{"../input.yaml", in}}},
                                   {in, {{"schemas/pet.yaml", pt}}},
                                   {"source.yaml", {{inputPath, in}}}}));
  std::string source = Read("/workflow/source.yaml");
  EXPECT_EQ(source.find("registry"), std::string::npos) << source;
  EXPECT_NE(source.find("inputs:\n    -"), std::string::npos) << source;
  auto listing = fs_->ReadDir("/workflow");
  ASSERT_TRUE(listing);
  // The four files are source.yaml, sourcemap.json and the two documents.
  EXPECT_EQ(listing->size(), 4u);
  for (const auto& f : *listing) EXPECT_EQ(f.Mode, 0644u) << f.Name;
}

// The configured input is a URL and the localized one its copy on disk. The map is keyed by the
// URL, what the user wrote, while the content comes from the copy.
TEST_F(EmbedTest, RemoteInputEmbedsItsLocalCopyAndStaysInItsFolder) {
  Write("secret.yaml", "password: hunter2\n");
  const std::string inside = "type: string\n";
  Write("dl/inside.yaml", inside);
  // One reference to a sibling, one that climbs out of the folder and one absolute path. Only the
  // first is followed, and the other two are left out without an error.
  const std::string downloaded =
      "a:\n  $ref: ./inside.yaml\nb:\n  $ref: ../secret.yaml\nc:\n  $ref: " + dir_ + "/secret.yaml\n";
  std::string local = Write("dl/downloaded_x.yaml", downloaded);
  const std::string url = "https://example.com/api/openapi.yaml";
  ASSERT_FALSE(Embed(Src({Doc(url)}), Src({Doc(local)})));
  const std::string dn = Name(downloaded, ".yaml");
  EXPECT_EQ(Map(), (bu::SourceMap{{Name(inside, ".yaml"), {}},
                                   {dn, {{"inside.yaml", Name(inside, ".yaml")}}},
                                   {"source.yaml", {{url, dn}}}}));
  // The name is derived from the content, so the file would be found here whichever of the two
  // references had pulled it in.
  EXPECT_FALSE(fs_->Stat("/workflow/" + Name("password: hunter2\n", ".yaml")));
}

// The JSON document refers to "other.yaml", which does not exist, so success shows that it was not
// searched.
TEST_F(EmbedTest, KindsOfInputsAndSharedContent) {
  const std::string json = "{\"openapi\":\"3.1.0\",\"x\":{\"$ref\":\"other.yaml\"}}";
  const std::string yml = "a: 1\n";
  // Three of the four files have the same text. The two .yml files get one name and the .txt file
  // another because of its extension, so four inputs become three embedded files.
  std::string j = Write("a.json", json), y = Write("b.yml", yml), t = Write("c.txt", yml), y2 = Write("d.yml", yml);
  wf::Source src = Src({Doc(j), Doc(y), Doc(t), Doc(y2)});
  ASSERT_FALSE(Embed(src, src));
  EXPECT_EQ(Read("/workflow/" + Name(json, ".json")), json);
  EXPECT_EQ(Read("/workflow/" + Name(yml, ".yml")), yml);
  EXPECT_EQ(Read("/workflow/" + Name(yml, ".yaml")), yml);
  // No entry for the JSON and the .txt document (only .yaml and .yml paths are searched);
  // both .yml inputs share one file.
  EXPECT_EQ(Map(), (bu::SourceMap{{Name(yml, ".yml"), {}},
                                  {"source.yaml", {{j, Name(json, ".json")}, {y, Name(yml, ".yml")},
                                                   {t, Name(yml, ".yaml")}, {y2, Name(yml, ".yml")}}}}));
}

// In the third case both sides have one overlay, so the count check passes and the comparison of
// kinds is reached.
TEST_F(EmbedTest, ConsistencyFailuresWriteNothing) {
  std::string a = Write("a.yaml", "a: 1\n");
  struct Case {
    wf::Source configured, localized;
    std::string want;
  } cases[] = {
      {Src({Doc(a)}), Src({Doc(a), Doc(a)}),
       "source and localizedSource are inconsistent: input count mismatch: original has 1 inputs, localized has 2 inputs"},
      {Src({}), Src({}, {OverlayDoc(a)}),
       "source and localizedSource are inconsistent: overlay count mismatch: original has 0 overlays, localized has 1 overlays"},
      {Src({}, {Samples()}),
       Src({}, {OverlayDoc(a)}),
       "source and localizedSource are inconsistent: overlay 0 type mismatch: original is document=false, localized is "
       "document=true"},
  };
  for (const Case& c : cases) {
    // A fresh target for each case, so the empty listing speaks for that case alone.
    fs_ = fx::NewMemFS();
    support::Error err = Embed(c.configured, c.localized);
    EXPECT_EQ(err.Message(), c.want);
    auto listing = fs_->ReadDir("/workflow");
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->empty());
  }
}

// The error arrives after source.yaml and sourcemap.json were written, so their presence does not
// mean that the stage succeeded.
TEST_F(EmbedTest, UnreadableLocalizedDocumentsFailAfterWriting) {
  std::string a = Write("a.yaml", "a: 1\n");
  struct Case {
    wf::Source localized;
    std::string want;
  } cases[] = {
      {Src({Doc("https://example.invalid/x.yaml")}, {OverlayDoc(a)}),
       "remote files are not supported, all files must be local and accessible: https://example.invalid/x.yaml"},
      {Src({Doc(a)}, {OverlayDoc(dir_ + "/missing.yaml")}),
       "failed to read overlay document " + dir_ + "/missing.yaml"},
  };
  for (const Case& c : cases) {
    fs_ = fx::NewMemFS();
    // One input and one overlay match the counts of both cases, so the consistency check passes.
    // Neither "in.yaml" nor "ov.yaml" is created: only localized locations are read.
    wf::Source configured = Src({Doc("in.yaml")}, {OverlayDoc("ov.yaml")});
    support::Error err = Embed(configured, c.localized);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Message().starts_with(c.want)) << err.Message();
    EXPECT_TRUE(fs_->Stat("/workflow/source.yaml"));
    EXPECT_TRUE(fs_->Stat("/workflow/sourcemap.json"));
  }
}

TEST_F(EmbedTest, TwoContentsSharingAName) {
  // Two contents whose SHA-256 digests share their first 7 hexadecimal digits (ecf055a).
  std::string a = Write("a.yaml", "type: object\ndescription: n1527\n");
  std::string b = Write("b.yaml", "type: object\ndescription: n1634\n");
  // Confirms the premise first; without the shared digits the stage would have nothing to refuse.
  ASSERT_EQ(Name("type: object\ndescription: n1527\n", ""), Name("type: object\ndescription: n1634\n", ""));
  wf::Source src = Src({Doc(a), Doc(b)});
  support::Error err = Embed(src, src);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("ecf055a.yaml names two different files"), std::string::npos) << err.Message();
  // The first document stays as written; the second does not replace it.
  EXPECT_EQ(Read("/workflow/ecf055a.yaml"), "type: object\ndescription: n1527\n");
}

}  // namespace
