#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/testing/testdata.h"
#include "support/yaml/decode.h"
#include "support/yaml/source.h"
#include "support/yaml/testutil_test.h"
#include "support/yaml/yaml.h"

namespace fs = std::filesystem;
namespace y = support::yaml;

namespace {

// Parses, decodes and writes a text; what is written must read back to the same tree. Styles
// may change: libyaml accepts some damaged plain scalars ("[-]") that the emitter quotes.
void Exercise(const std::string& text, const std::string& label) {
  auto docs = y::ParseAll(text);
  if (!docs) return;
  for (const auto& d : *docs) {
    std::map<std::string, std::vector<std::string>> typed;
    (void)y::Decode(*d, typed);
    // Written from the source and by the emitter alone.
    y::Node fresh = *d;
    y::DetachSource(fresh);
    for (const y::Node* n : {static_cast<const y::Node*>(d.get()), static_cast<const y::Node*>(&fresh)}) {
      auto out = y::Emit(*n);
      ASSERT_TRUE(out.has_value()) << label << ": " << out.error().Message();
      auto again = y::Parse(*out);
      ASSERT_TRUE(again.has_value()) << label << ": " << again.error().Message() << "\n" << *out;
      std::string why;
      EXPECT_TRUE(y::testutil::SameTree(*d, **again, true, &why, 0, false)) << label << ": " << why << "\n" << *out;
    }
  }
}

// Damaged inputs, made deterministically from well-formed ones: cut short at several places,
// and single bytes replaced by characters that mean something to YAML.
TEST(YamlSafety, DamagedInputNeitherCrashesNorWritesUnreadableText) {
  std::vector<std::string> inputs;
  const fs::path root = support::testing::SharedSuite("yaml-test-suite");
  if (!root.empty()) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file() && e.path().filename() == "in.yaml") {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        inputs.push_back(s.str());
      }
    }
  }
  for (const char* f : {"canonical.yaml", "reindent.yaml", "sample.json"}) {
    std::ifstream in(support::testing::SourcePath("support/yaml/testdata") / f, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    inputs.push_back(s.str());
  }
  static constexpr char specials[] = {'\0', '\t', '\n', '#', ':', '-', '&', '*', '!', '|', '>', '"', '\'',
                                      '[', '{', ']', '}', ',', '?', '%', '\xff', '\xc3', ' '};
  std::size_t k = 0;
  for (const auto& text : inputs) {
    if (text.empty()) continue;
    for (int cut = 1; cut <= 4; ++cut) {
      const std::size_t at = text.size() * static_cast<std::size_t>(cut) / 5;
      Exercise(text.substr(0, at), "cut");
      std::string damaged = text;
      damaged[at] = specials[k++ % sizeof specials];
      Exercise(damaged, "byte " + std::to_string(at) + " of\n" + text);
    }
  }
}

}  // namespace
