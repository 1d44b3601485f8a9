/*
 * Runs the linter over the shared example documents and tries out the fixes that its findings
 * carry. Linting with the `all` configuration tells which rules offer a fix for a document; for
 * each such rule the text is loaded again, so no fix sees the edits of another. The fix gets
 * canned answers and is applied, and the written text is loaded once more to compare error counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/openapi/linter/linter.h"
#include "openapi/openapi/linter/rules/rules_test_util.h"
#include "support/testing/testdata.h"

namespace openapi::openapi::linter::rules {
namespace {

// Answers a person might give, one per prompt.
std::vector<std::string> CannedAnswers(const validation::Fix& fix) {
  std::vector<std::string> out;
  // A choice takes its first option, so a confirmation that offers Yes and No is answered with Yes
  // and the edit is really made. Prompts for limits need text that parses as an integer, hence 0
  // and 100.
  for (const auto& p : fix.Prompts()) {
    if (p.Type == PromptTypeChoice) {
      out.push_back(p.Choices.empty() ? "" : p.Choices.front());
    } else if (p.Message.find("URL") != std::string::npos) {
      out.push_back("https://api.test");
    } else if (p.Message.find("email") != std::string::npos) {
      out.push_back("team@api.test");
    } else if (p.Message.find("Maximum") != std::string::npos || p.Message.find("Minimum") != std::string::npos) {
      out.push_back(p.Message.find("Minimum") != std::string::npos ? "0" : "100");
    } else {
      out.push_back("canned answer");
    }
  }
  return out;
}

std::string ReadFile(const std::filesystem::path& p) {
  // Binary mode keeps the line endings as they are in the file. A file that cannot be opened gives
  // an empty string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every 3.x document of the shared examples is linted with every rule, and on each the fix of
// the first finding of every rule that carries one is applied on a fresh load with canned answers: the
// written document must read back with no more error findings than the source had.
TEST(RulesCorpus, LintAndApplyEveryFix) {
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
  engine::Config cfg = engine::NewConfig();
  cfg.Extends = {"all"};
  auto linter = NewLinter(cfg);
  ASSERT_TRUE(linter.has_value());
  std::size_t linted = 0, internal = 0, applied = 0, failures = 0;
  for (const char* version : {"3.0", "3.1"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / version)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".yaml" && ext != ".json")) continue;
      const std::string text = ReadFile(entry.path());
      auto loaded = UnmarshalBytes(support::Background(), text);
      // A document that does not load is passed over and is not counted as linted.
      if (!loaded) continue;
      auto out = linter->Lint(support::Background(), {loaded->first, entry.path().string(), nullptr}, {}, nullptr);
      ASSERT_TRUE(out.has_value()) << entry.path();
      ++linted;
      std::map<std::string, int> perRule;
      for (const auto& e : out->Results) {
        const auto* f = support::As<validation::Error>(e);
        if (!f) {
          ++internal;
          ADD_FAILURE() << entry.path() << ": " << e.Message();
          continue;
        }
        if (f->Fix) ++perRule[f->Rule];
      }
      for (const auto& [rule, count] : perRule) {
        // `which` takes the single value 0, so one fix per rule and document is tried.
        for (std::size_t which = 0; which < 1 && which < static_cast<std::size_t>(count); ++which) {
          testing::Linted l = testing::Run(text, rule);
          std::size_t seen = 0;
          for (const auto& e : l.findings) {
            const auto* f = support::As<validation::Error>(e);
            // `seen` goes up only once a finding is known to carry a fix, so `which` is an index
            // among the fixable findings and not among all findings.
            if (!f || !f->Fix || seen++ != which) continue;
            // A NodeFix edits the YAML tree and any other fix edits the typed document. Written
            // has to be told which of the two was changed.
            const bool model_edit = dynamic_cast<NodeFix*>(f->Fix.get()) == nullptr;
            if (f->Fix->Interactive() && f->Fix->SetInput(CannedAnswers(*f->Fix))) {
              ++failures;
              ADD_FAILURE() << entry.path() << " " << rule << ": answers refused";
              break;
            }
            support::Error err = model_edit ? f->Fix->Apply(support::reflect::AnyRef::Of(*l.doc))
                                            : static_cast<NodeFix*>(f->Fix.get())->ApplyNode(l.doc->GetRootNode());
            const std::string written = testing::Written(l, model_edit);
            auto back = UnmarshalBytes(support::Background(), written);
            ++applied;
            // The source's own load errors are the baseline: with 2 error findings at load, 2 are
            // accepted afterwards and 3 are a failure. The order of the tests keeps `back` from
            // being read when it holds an error.
            if (err || !back || testing::ErrorCount(back->second) > testing::ErrorCount(l.loadFindings)) {
              ++failures;
              ADD_FAILURE() << entry.path() << " " << rule << " fix " << which << ": "
                            << (err ? err.Message() : !back ? back.error().Message() : "new error findings");
            }
            break;
          }
        }
      }
    }
  }
  std::printf("rules corpus: linted=%zu lint_internal=%zu fixes_applied=%zu fix_failures=%zu\n", linted, internal,
              applied, failures);
  // Without this check a directory with no loadable document would pass.
  EXPECT_GT(linted, 0u);
  EXPECT_EQ(failures, 0u);
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
