// The TypeScript target's README and usage examples, generated through the whole pipeline: the
// code blocks of README.md and USAGE.md (extracted into files of their own) type-check against
// the generated SDK with the pinned compiler, the document's examples reach them as escaped
// literals, sections a user edited or marked survive a regeneration, and two generations write
// the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/typescript_test_util.h"
#include "generator/pkg/logging/logging.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

using typescript_testing::PinnedTSC;
using typescript_testing::ReadText;
using typescript_testing::TypeCheck;
using typescript_testing::WriteText;

// The code blocks of a Markdown text fenced as `lang`.
std::vector<std::string> CodeBlocks(const std::string& markdown, const std::string& lang) {
  std::vector<std::string> out;
  std::istringstream in(markdown);
  std::string line, fence, code;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside) {
      const auto ticks = line.find_first_not_of('`');
      if (ticks >= 3 && ticks != std::string::npos && line.substr(ticks) == lang) {
        fence = line.substr(0, ticks);
        inside = true;
        code.clear();
      }
      continue;
    }
    if (line == fence) {
      out.push_back(code);
      inside = false;
      continue;
    }
    code += line + "\n";
  }
  return out;
}

// The package name of a generated package.json ("name": "...").
std::string PackageName(const stdfs::path& dir) {
  const std::string json = ReadText(dir / "package.json");
  const auto key = json.find("\"name\": \"");
  if (key == std::string::npos) return "";
  const auto start = key + 9;
  return json.substr(start, json.find('"', start) - start);
}

class TypeScriptDocs : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = stdfs::path(::testing::TempDir()) /
           ("ts_docs_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_TS_OUTPUT") == nullptr) stdfs::remove_all(out_);
    else std::fprintf(stderr, "%s\n%s\n", out_.c_str(), log_.c_str());
  }

  std::string Generate(const std::string& text, const stdfs::path& dir) {
    return typescript_testing::GenerateTypeScript(text, dir, [this](std::string_view l) { log_ += l; });
  }

  // Writes every TypeScript block of the README and USAGE.md of the package in `dir` into
  // `dir`/usage-check/, with a project that resolves the package's name to its sources; the
  // number of blocks.
  int ExtractSnippets(const stdfs::path& dir) {
    int n = 0;
    for (const char* doc : {"README.md", "USAGE.md"}) {
      for (const std::string& code : CodeBlocks(ReadText(dir / doc), "typescript")) {
        WriteText(dir / "usage-check" / ("snippet_" + std::to_string(n++) + ".ts"), code);
      }
    }
    const std::string name = PackageName(dir);
    WriteText(dir / "usage-check" / "tsconfig.json",
              "{\n  \"compilerOptions\": {\n    \"target\": \"ES2020\",\n    \"module\": \"NodeNext\",\n"
              "    \"moduleResolution\": \"NodeNext\",\n    \"lib\": [\"ES2020\", \"DOM\", \"DOM.Iterable\"],\n"
              "    \"types\": [],\n    \"strict\": true,\n    \"noUncheckedIndexedAccess\": true,\n"
              "    \"noEmit\": true,\n    \"skipLibCheck\": true,\n    \"paths\": { \"" + name +
                  "\": [\"../src/index.ts\"] }\n  },\n  \"include\": [\"*.ts\"]\n}\n");
    return n;
  }

  stdfs::path out_;
  std::string log_;
};

std::string Fixture(const std::string& name) {
  return ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/typescript/" + name));
}

// Every operation has its example in USAGE.md, the README has the sections the SDK supports,
// and every code block of both type-checks against the SDK.
TEST_F(TypeScriptDocs, UsageSnippetsTypeCheckAgainstTheSDK) {
  struct Case {
    const char* name;
    std::string doc;
    int operations;
    std::vector<const char*> sections;
  };
  const stdfs::path shared = support::testing::SharedSuite("oas-examples");
  std::vector<Case> cases = {
      {"docs", Fixture("docs.yaml"), 5,
       {"[summary]", "[toc]", "[installation]", "[usage]", "[operations]", "[security]", "[pagination]", "[retries]",
        "[errors]", "[server]", "[http-client]"}},
      {"features", Fixture("features.yaml"), 4, {"[pagination]", "[security]", "[server]"}},
      // Names, texts and examples with quotes, backticks, comment ends and line separators.
      {"hostile", Fixture("hostile.yaml"), 2, {"[usage]", "[operations]"}},
  };
  if (!shared.empty()) {
    cases.push_back({"petstore-expanded", ReadText(shared / "3.0/yaml/petstore-expanded.yaml"), 4,
                     {"[installation]", "[usage]", "[operations]", "[errors]", "[server]"}});
    // A file body and multipart forms with one file and with several.
    cases.push_back({"file-uploads", ReadText(shared / "3.0/yaml/file-uploads.yaml"), 3, {"[file-upload]", "[usage]"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const stdfs::path dir = out_ / c.name;
    ASSERT_EQ(Generate(c.doc, dir), "") << log_;
    const std::string usage = ReadText(dir / "USAGE.md");
    const std::string readme = ReadText(dir / "README.md");
    EXPECT_EQ(static_cast<int>(CodeBlocks(usage, "typescript").size()), c.operations) << usage;
    for (const char* id : c.sections) {
      EXPECT_NE(readme.find(std::string("<!-- Start ") ), std::string::npos);
      EXPECT_NE(readme.find(std::string(" ") + id + " -->"), std::string::npos) << id << "\n" << readme;
    }
    // Outside comments, the document's statements stand only inside string literals.
    for (const std::string& code : CodeBlocks(readme + usage, "typescript")) {
      std::istringstream lines(code);
      for (std::string line; std::getline(lines, line);) {
        for (const char* injected : {"console.log('pwned')", "throw new Error('pwned')", "pwned();", "globalThis.pwned"}) {
          const auto at = line.find(injected);
          if (at == std::string::npos) continue;
          EXPECT_TRUE(line.find('"') < at) << line;
        }
      }
      EXPECT_EQ(code.find("\xe2\x80\xa8"), std::string::npos) << code;
    }
    const int snippets = ExtractSnippets(dir);
    EXPECT_GT(snippets, c.operations);
    if (PinnedTSC().empty()) continue;
    EXPECT_EQ(TypeCheck(dir / "usage-check"), "") << readme << usage;
  }
}

// The document's example values reach the snippets as escaped literals; values that do not fit
// their type are replaced by placeholders; credentials are placeholders.
TEST_F(TypeScriptDocs, ExamplesOfTheDocumentReachTheSnippets) {
  ASSERT_EQ(Generate(Fixture("docs.yaml"), out_), "") << log_;
  const std::string usage = ReadText(out_ / "USAGE.md");
  const std::string readme = ReadText(out_ / "README.md");
  for (const char* want : {
           R"("Dune \"quoted\" `tick` ${pwned()} */ end")",  // the body example, one string literal
           "pages: 412",
           "genre: \"novel\"",
           "new Date(\"1965-08-01T00:00:00Z\")",
           "limit: 25",
           "genre: \"poetry\"",
           "id: 7",
           R"("trace\u2028line")",
           "id: 1,",              // "not a number" does not fit an integer
           "bearer: \"<YOUR_BEARER>\"",
       }) {
    EXPECT_NE(usage.find(want), std::string::npos) << want << "\n" << usage;
  }
  EXPECT_EQ(usage.find("unknownKey"), std::string::npos) << "a key the type lacks is left out";
  EXPECT_EQ(usage.find("\xe2\x80\xa8"), std::string::npos) << "a raw line separator";
  // The document's headers sit below the summary's; the table of contents lists sections only.
  EXPECT_NE(readme.find("\n### Borrowing\n"), std::string::npos) << readme;
  EXPECT_EQ(readme.find("(#borrowing)"), std::string::npos) << readme;
  // The main example is the operation the document prefers.
  const auto main = readme.find("[usage] -->");
  ASSERT_NE(main, std::string::npos);
  EXPECT_NE(readme.find("sdk.books.addBook(", main), std::string::npos) << readme;
  EXPECT_NE(readme.find("listBooksPages("), std::string::npos) << readme;
}

// The examples are stored in gen.lock under each operation's default example name: a stored
// value stays where the document gives none, and the document's own example wins over a stored
// one.
TEST_F(TypeScriptDocs, ExamplesStoredInTheLockFileAreKept) {
  const std::string doc = Fixture("docs.yaml");
  ASSERT_EQ(Generate(doc, out_), "") << log_;
  std::string lock = ReadText(out_ / ".vantorel/gen.lock");
  const std::string stored = "    vantorel-default-list-books:\n      parameters:\n        query:\n          limit: 25\n";
  const auto at = lock.find(stored);
  ASSERT_NE(at, std::string::npos) << lock;
  lock.replace(at, stored.size(),
               "    vantorel-default-list-books:\n      parameters:\n        query:\n          offset: 40\n          limit: 99\n");
  WriteText(out_ / ".vantorel/gen.lock", lock);
  ASSERT_EQ(Generate(doc, out_), "") << log_;
  const std::string usage = ReadText(out_ / "USAGE.md");
  const auto list = usage.find("sdk.books.listBooks(");
  ASSERT_NE(list, std::string::npos) << usage;
  const std::string call = usage.substr(list, usage.find(");", list) - list);
  EXPECT_NE(call.find("offset: 40,"), std::string::npos) << call;
  EXPECT_NE(call.find("limit: 25,"), std::string::npos) << call;
  EXPECT_EQ(call.find("99"), std::string::npos) << call;
  const std::string again = ReadText(out_ / ".vantorel/gen.lock");
  EXPECT_NE(again.find("offset: 40"), std::string::npos) << again;
}

// Text the user wrote outside the blocks, and a section the user marked as left alone, survive
// the next generation; a block the user edited without the mark is written anew, and a block
// the user deleted comes back in its place.
TEST_F(TypeScriptDocs, ReadmeBlocksSurviveRegeneration) {
  const std::string doc = Fixture("docs.yaml");
  ASSERT_EQ(Generate(doc, out_), "") << log_;
  const std::string first = ReadText(out_ / "README.md");
  ASSERT_FALSE(first.empty());
  std::string edited = first;
  // A paragraph of the user's after the title.
  const auto title = edited.find('\n');
  ASSERT_NE(title, std::string::npos);
  edited.insert(title + 1, "\nOur own introduction, kept.\n");
  // The installation section rewritten and marked.
  const std::string installStart = "<!-- Start SDK Installation [installation] -->";
  const std::string installEnd = "<!-- End SDK Installation [installation] -->";
  auto a = edited.find(installStart);
  auto b = edited.find(installEnd);
  ASSERT_TRUE(a != std::string::npos && b != std::string::npos);
  edited.replace(a, b + installEnd.size() - a,
                 "<!-- No SDK Installation [installation] -->\n" + installStart + "\n## SDK Installation\n\nAsk the team.\n" +
                     installEnd);
  // The usage section edited without a mark.
  const std::string usageStart = "<!-- Start SDK Example Usage [usage] -->";
  a = edited.find(usageStart);
  ASSERT_NE(a, std::string::npos);
  edited.insert(a + usageStart.size(), "\nA line the generator replaces.");
  // The retries section deleted.
  const std::string retriesStart = "<!-- Start Retries [retries] -->";
  const std::string retriesEnd = "<!-- End Retries [retries] -->";
  a = edited.find(retriesStart);
  b = edited.find(retriesEnd);
  ASSERT_TRUE(a != std::string::npos && b != std::string::npos);
  edited.erase(a, b + retriesEnd.size() - a);
  // A section of the user's between two blocks, which the table of contents lists.
  const std::string serverStart = "<!-- Start Server Selection [server] -->";
  a = edited.find(serverStart);
  ASSERT_NE(a, std::string::npos);
  edited.insert(a, "## Our Notes\n\nKept as well.\n\n");
  WriteText(out_ / "README.md", edited);

  ASSERT_EQ(Generate(doc, out_), "") << log_;
  const std::string second = ReadText(out_ / "README.md");
  EXPECT_NE(second.find("\nOur own introduction, kept.\n"), std::string::npos) << second;
  EXPECT_NE(second.find("## SDK Installation\n\nAsk the team.\n"), std::string::npos) << second;
  EXPECT_EQ(second.find("npm add"), std::string::npos) << second;
  EXPECT_EQ(second.find("A line the generator replaces."), std::string::npos) << second;
  EXPECT_NE(second.find("## Our Notes\n\nKept as well."), std::string::npos) << second;
  EXPECT_NE(second.find("* [Our Notes](#our-notes)"), std::string::npos) << second;
  // The retries block is back, after the pagination block that precedes it.
  const auto retries = second.find(retriesStart);
  const auto pagination = second.find("<!-- End Pagination [pagination] -->");
  ASSERT_NE(retries, std::string::npos) << second;
  ASSERT_NE(pagination, std::string::npos) << second;
  EXPECT_LT(pagination, retries);
  EXPECT_EQ(second.find(retriesStart, retries + 1), std::string::npos) << "one retries block";
  // A third generation changes nothing more.
  ASSERT_EQ(Generate(doc, out_), "") << log_;
  EXPECT_EQ(ReadText(out_ / "README.md"), second);
  // Without paging in the document, the pagination block and its entry go; the rest stays.
  std::string unpaged = doc;
  const auto paging = unpaged.find("x-vantorel-pagination:");
  ASSERT_NE(paging, std::string::npos);
  unpaged.replace(paging, std::string("x-vantorel-pagination:").size(), "x-other-pagination:");
  ASSERT_EQ(Generate(unpaged, out_), "") << log_;
  const std::string third = ReadText(out_ / "README.md");
  EXPECT_EQ(third.find("[pagination]"), std::string::npos) << third;
  EXPECT_EQ(third.find("(#pagination)"), std::string::npos) << third;
  EXPECT_NE(third.find("## Our Notes\n\nKept as well."), std::string::npos) << third;
  EXPECT_NE(third.find(retriesStart), std::string::npos) << third;
}

TEST_F(TypeScriptDocs, TwoGenerationsWriteTheSameDocs) {
  const std::string doc = Fixture("docs.yaml");
  ASSERT_EQ(Generate(doc, out_ / "a"), "") << log_;
  ASSERT_EQ(Generate(doc, out_ / "b"), "") << log_;
  for (const char* f : {"README.md", "USAGE.md"}) {
    const std::string a = ReadText(out_ / "a" / f);
    EXPECT_FALSE(a.empty()) << f;
    EXPECT_EQ(a, ReadText(out_ / "b" / f)) << f;
  }
}

}  // namespace
}  // namespace generator::generate
