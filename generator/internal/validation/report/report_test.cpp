/*
 * Builds small sets of findings by hand, renders them to an HTML report and checks the page as
 * text. Findings come from `Finding`, `Data` wraps them with severity counts and a fixed time, and
 * the page from `GenerateReport` then goes through `CheckHTML` for its structure and through
 * `Count` or `find` for its content. Other tests call the building blocks directly: excerpts,
 * sorting, grouping and limits. The tests share no state, so they can run in any order.
 */
#include "generator/internal/validation/report/report.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "openapi/validation/validation.h"

namespace generator::validation::report {
namespace {

namespace ov = ::openapi::validation;

// A `line` of 0 leaves the finding without a node, which is how the tests get a finding with no
// position. A positive line gets a node whose column is fixed at 7, so excerpts made from these
// findings are cut around column 7.
support::Error Finding(std::string rule, ov::Severity s, std::string message, int line = 0) {
  ov::Error f;
  f.Rule = std::move(rule);
  f.Severity = s;
  f.UnderlyingError = support::New(std::move(message));
  if (line > 0) {
    f.Node = std::make_shared<support::yaml::Node>();
    f.Node->Line = line;
    f.Node->Column = 7;
  }
  return ov::MakeError(std::move(f));
}

// The search resumes one byte after the start of a match, not after its end, so overlapping
// matches count too: "aa" occurs twice in "aaa". An empty view ends the loop at once with 0 for
// the non-empty needles used here.
std::size_t Count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// A strict reading of the page as HTML: every element closes in order (void elements aside),
// attribute values are quoted, script and style bodies are raw text, and no text holds a bare
// "<". Returns the first problem, or an empty text.
std::string CheckHTML(std::string_view page) {
  static const std::set<std::string> kVoid = {"meta", "link", "br", "img", "input", "hr"};
  std::vector<std::string> open;
  std::size_t i = 0;
  // Captures `i` by reference, so the message reports where the scan stands at the time of the
  // call. While a tag is being read `i` still points at its "<", and for an unterminated script or
  // style it points at the start of the body.
  auto fail = [&](const std::string& why) { return why + " at byte " + std::to_string(i); };
  while (i < page.size()) {
    if (page[i] != '<') {
      ++i;
      continue;
    }
    if (page.substr(i, 9) == "<!DOCTYPE") {
      i = page.find('>', i);
      if (i == std::string_view::npos) return "unterminated doctype";
      ++i;
      continue;
    }
    // From here `j` runs ahead through the tag while `i` stays on the "<". The name starts two
    // bytes on for "</" and one byte on otherwise.
    bool closing = i + 1 < page.size() && page[i + 1] == '/';
    std::size_t j = i + (closing ? 2 : 1);
    std::size_t nameStart = j;
    while (j < page.size() && (std::isalnum(static_cast<unsigned char>(page[j])) || page[j] == '-')) ++j;
    std::string name(page.substr(nameStart, j - nameStart));
    // No letter, digit or hyphen after the "<" means that it was meant as text and should have
    // been escaped. An HTML comment ends up here as well, because only the doctype is accepted
    // with a "!".
    if (name.empty()) return fail("bare <");
    if (closing) {
      // `open` is a stack, so only the innermost open element may close. For "<a><b></a>" the top
      // is "b" when "</a>" arrives, and the check fails there.
      if (open.empty() || open.back() != name) return fail("unexpected </" + name + ">");
      open.pop_back();
      i = page.find('>', j);
      if (i == std::string_view::npos) return "unterminated closing tag";
      ++i;
      continue;
    }
    // Attributes: name="value" pairs.
    while (j < page.size() && page[j] != '>') {
      if (std::isspace(static_cast<unsigned char>(page[j]))) {
        ++j;
        continue;
      }
      std::size_t a = j;
      while (j < page.size() && page[j] != '=' && page[j] != '>' && !std::isspace(static_cast<unsigned char>(page[j]))) {
        if (page[j] == '"' || page[j] == '<') return fail("bad attribute name in <" + name + ">");
        ++j;
      }
      // Reached with `j` unmoved when the tag has a "=" with no name in front of it. Without this
      // check such input would be read as an attribute with an empty name.
      if (j == a) return fail("empty attribute");
      // An attribute with no "=" is accepted as a bare name, and the slash of "<br/>" passes the
      // same way. That slash does not close anything: an element outside `kVoid` still needs its
      // closing tag.
      if (page[j] == '=') {
        ++j;
        if (page[j] != '"') return fail("unquoted attribute value");
        // The value runs to the next double quote, so a ">" inside it does not end the tag. A "<"
        // inside it is refused, which catches text put into an attribute without escaping.
        std::size_t end = page.find('"', j + 1);
        if (end == std::string_view::npos) return "unterminated attribute";
        if (page.substr(j + 1, end - j - 1).find('<') != std::string_view::npos) return fail("< in attribute");
        j = end + 1;
      }
    }
    i = j + 1;
    // The body is skipped unread, since scripts may hold "<" as an operator. The closing tag is
    // the name plus three bytes, so "</script>" moves on by 6 + 3 = 9. The element never enters
    // `open`, because its end has been consumed here.
    if (name == "script" || name == "style") {
      std::size_t end = page.find("</" + name + ">", i);
      if (end == std::string_view::npos) return fail("unterminated " + name);
      i = end + name.size() + 3;
      continue;
    }
    if (!kVoid.contains(name)) open.push_back(name);
  }
  if (!open.empty()) return "unclosed <" + open.back() + ">";
  return {};
}

// Every entry of `results` must hold an `ov::Error`, since the cast below is dereferenced without
// a test. A severity other than the three known ones is kept in the results but counted nowhere.
ValidationReportData Data(std::vector<support::Error> results, std::string spec = "") {
  ValidationReportData d;
  d.Results = std::move(results);
  d.SpecBytes = std::move(spec);
  // A fixed time keeps pages built from the same data identical, which the test for repeatable
  // pages depends on.
  d.Generated = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  for (const auto& e : d.Results) {
    const auto* f = support::As<ov::Error>(e);
    if (f->Severity == ov::SeverityError) ++d.Statistics.TotalErrors;
    if (f->Severity == ov::SeverityWarning) ++d.Statistics.TotalWarnings;
    if (f->Severity == ov::SeverityHint) ++d.Statistics.TotalHints;
  }
  return d;
}

// The last line ends in a newline too, and the loop in `SourceExcerpts` that splits this text
// needs that.
std::string Lines(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "line" + std::to_string(i) + "\n";
  return out;
}

TEST(Report, NoFindingsListsNoCategoryAndNoStatistic) {
  std::string page = GenerateReport(Data({}), false, "1.0.0");
  EXPECT_EQ(CheckHTML(page), "");
  EXPECT_EQ(Count(page, "<rule-category-link"), 0u);
  EXPECT_EQ(Count(page, "<header-statistic"), 0u);
  EXPECT_NE(page.find("<result-grid slot=\"reports\">\n</result-grid>"), std::string::npos);
  EXPECT_NE(page.find("<title>Vantorel Linting Report</title>"), std::string::npos);
  EXPECT_NE(page.find("[1.0.0] Generated: "), std::string::npos);
  EXPECT_NE(page.find("window.statistics = {\"TotalErrors\":0,\"TotalWarnings\":0,\"TotalHints\":0}"), std::string::npos);
}

// An owasp finding has no category of its own, so the only link left is the one for "all".
TEST(Report, CategoriesByRulePrefixOwaspOnlyUnderAll) {
  std::string page = GenerateReport(Data({Finding("owasp-no-http-basic", ov::SeverityError, "basic")}), false, "v");
  EXPECT_EQ(CheckHTML(page), "");
  EXPECT_EQ(Count(page, "<rule-category-link"), 1u);
  EXPECT_NE(page.find("<rule-category-link name=\"all\" description=\"All validation results\">All</rule-category-link>"),
            std::string::npos);

  page = GenerateReport(Data({Finding("style-info-contact", ov::SeverityWarning, "a"),
                              Finding("generator-duplicate-tag", ov::SeverityError, "b"),
                              Finding("generator-pagination", ov::SeverityHint, "c")}),
                        false, "v");
  EXPECT_EQ(CheckHTML(page), "");
  // "All", then the table's order: generator before style.
  const auto all = page.find("name=\"all\""), gen = page.find("name=\"generator\""), style = page.find("name=\"style\"");
  // These two checks must come before the comparisons. `npos` is the largest value, so a missing
  // "generator" would otherwise pass `all < gen`. A missing "all" needs no check of its own, as
  // `npos < gen` fails by itself.
  ASSERT_NE(gen, std::string::npos);
  ASSERT_NE(style, std::string::npos);
  EXPECT_LT(all, gen);
  EXPECT_LT(gen, style);
  // Three reports for "all", generator and style, and three statistics because one finding of each
  // severity is present. The six results below are 3 under "all", 2 under generator and 1 under
  // style.
  EXPECT_EQ(Count(page, "<category-report "), 3u);
  EXPECT_EQ(Count(page, "<header-statistic "), 3u);
  EXPECT_NE(page.find("label=\"Errors\" preset=\"error-count\""), std::string::npos);
  // Every finding appears under "All" and under its category.
  EXPECT_EQ(Count(page, "<category-rule-result "), 6u);
  // Two distinct rules are violated in the generator category, against three under "all" and one
  // under style.
  EXPECT_NE(page.find("totalRulesViolated=\"2\""), std::string::npos);
}

TEST(Report, AtMostAHundredResultsPerRule) {
  std::vector<support::Error> many;
  for (int i = 0; i < 250; ++i) many.push_back(Finding("generator-retries", ov::SeverityHint, "r" + std::to_string(i)));
  std::string page = GenerateReport(Data(std::move(many)), false, "v");
  EXPECT_EQ(CheckHTML(page), "");
  // The cap applies in each category separately: 100 shown in both makes 200, and each states the
  // other 250 - 100 = 150. The stated number of results stays the full 250.
  EXPECT_EQ(Count(page, "<category-rule-result "), 200u);  // "All" and "generator"
  EXPECT_EQ(Count(page, "+ 150 more"), 2u);
  EXPECT_NE(page.find("numResults=\"250\""), std::string::npos);
}

TEST(Report, SourceExcerpts) {
  // `storage` owns the text and `lines` only views it, so it has to outlive every call below.
  std::vector<std::string> storage = {Lines(100)};
  std::vector<std::string_view> lines;
  std::string_view spec = storage[0];
  while (!spec.empty()) {
    auto nl = spec.find('\n');
    lines.push_back(spec.substr(0, nl));
    // Relies on each line ending in a newline. Without one `nl` would be `npos`, `nl + 1` would
    // wrap to 0 and the loop would never end.
    spec.remove_prefix(nl + 1);
  }
  std::string three = renderSource(Finding("r", ov::SeverityError, "m", 3), lines);
  EXPECT_TRUE(three.starts_with("<pre tabindex=\"0\" class=\"chroma\"><code><span class=\"line\"><span class=\"ln\">1</span>"));
  EXPECT_EQ(Count(three, "<span class=\"ln\">"), 8u);
  EXPECT_NE(three.find("<span class=\"line hl\"><span class=\"ln\">3</span><span class=\"cl\">line3</span></span>\n"),
            std::string::npos);
  EXPECT_NE(three.find("<span class=\"ln\">8</span>"), std::string::npos);
  // Near the end the other limit applies: 98 - 4 = 94 is the first line and 98 + 5 = 103 is cut to
  // 100, which leaves 7 lines.
  std::string end = renderSource(Finding("r", ov::SeverityError, "m", 98), lines);
  EXPECT_NE(end.find("<span class=\"ln\">94</span>"), std::string::npos);
  EXPECT_NE(end.find("<span class=\"ln\">100</span>"), std::string::npos);
  EXPECT_EQ(Count(end, "<span class=\"ln\">"), 7u);

  // A document on one long line: the finding's line shows the bytes around its column, not the
  // whole line, and a multi-byte character is never cut.
  std::string longLine;
  while (longLine.size() < 50000) longLine += "ab\xC3\xA9";  // "abé"
  const std::vector<std::string_view> one = {longLine};
  std::string window = excerptOfLine(longLine, 30001);
  EXPECT_LE(window.size(), 240u + 8);
  EXPECT_TRUE(window.starts_with("\u2026") && window.ends_with("\u2026"));
  // Drops the two ellipses, three bytes each in UTF-8, and requires the rest to be an unchanged
  // run of the line.
  EXPECT_NE(longLine.find(window.substr(3, window.size() - 6)), std::string::npos);
  EXPECT_EQ(excerptOfLine("short", 3), "short");
  // No ellipsis comes first when the window starts at the line's beginning. The literal is split
  // because "\xA9a" would be read as one longer hex escape.
  EXPECT_EQ(excerptOfLine(longLine, 1).substr(0, 5), "ab\xC3\xA9" "a");
  std::string rendered = renderSource(Finding("r", ov::SeverityError, "m", 1), one);
  EXPECT_LT(rendered.size(), 3 * 240u);
  EXPECT_EQ(CheckHTML(rendered), "");

  // No node, or a line past the text: a note, still valid markup.
  for (const auto& f : {Finding("r", ov::SeverityError, "m"), Finding("r", ov::SeverityError, "m", 500)}) {
    std::string note = renderSource(f, lines);
    EXPECT_EQ(Count(note, "class=\"ln\""), 0u);
    EXPECT_NE(note.find("note"), std::string::npos);
    EXPECT_EQ(CheckHTML(note), "");
  }
}

// A minified document is one long line: every excerpt shows a bounded window around the
// finding, so a page with many findings stays small.
TEST(Report, ExcerptsOfLongLinesAreWindows) {
  EXPECT_EQ(excerptOfLine("short line", 3), "short line");
  std::string line;
  // The running number makes the entries differ, so the comparison with the text at the column
  // below can tell one part of the line from another.
  for (int i = 0; line.size() < 1'000'000; ++i) line += "\"k" + std::to_string(i) + "\": \"\u00e9t\u00e9\", ";
  // Start, middle, last byte and ten columns past the end: the last one must still give a window
  // and not read outside the line.
  for (int column : {1, 500'000, static_cast<int>(line.size()), static_cast<int>(line.size()) + 10}) {
    const std::string got = excerptOfLine(line, column);
    EXPECT_LE(got.size(), 240u + 6u) << column;
    // Whole characters only: no cut inside a two-byte letter.
    EXPECT_EQ(got.find("\xC3\xA9") == std::string::npos, false) << column;
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
      if (static_cast<unsigned char>(got[i]) == 0xC3) {
        EXPECT_EQ(static_cast<unsigned char>(got[i + 1]) & 0xC0, 0x80);
      }
    }
    // Columns count from 1 and offsets from 0. At the last column `substr` returns just the final
    // byte, and the column past the end is left out of this comparison.
    const std::size_t at = std::min(static_cast<std::size_t>(column - 1), line.size() - 1);
    if (column > 1 && column <= static_cast<int>(line.size())) {
      EXPECT_NE(got.find(line.substr(at, 10)), std::string::npos) << column;
    }
    EXPECT_EQ(got.starts_with("\u2026"), column > 100) << column;
  }
  std::vector<support::Error> many;
  for (int i = 0; i < 300; ++i) many.push_back(Finding("generator-retries", ov::SeverityHint, "r" + std::to_string(i), 1));
  // At most 100 findings are shown in each of two categories. Excerpts holding the whole line
  // would take some 200 times its size, so a limit of four times leaves room for windows only.
  const std::string page = GenerateReport(Data(many, line + "\n"), false, "v");
  EXPECT_LT(page.size(), 4u * line.size());
  EXPECT_EQ(CheckHTML(page), "");
}

TEST(Report, DocumentTextsStayText) {
  const std::string spec = "openapi: 3.1.0\ndescription: <script>alert(1)</script>\ntitle: '\" onmouseover=\"x'\n";
  ValidationReportData d = Data({Finding("generator-validate-types", ov::SeverityError, "<script>alert(2)</script>", 2),
                                 Finding("style-info-description", ov::SeverityWarning, "\" onmouseover=\"y", 3)},
                                spec);
  d.RuleMetadata["generator-validate-types"] = {"<b>summary</b>", "desc \" onmouseover=\"z", "fix <i>it</i>"};
  std::string page = GenerateReport(d, false, "<v>");
  EXPECT_EQ(CheckHTML(page), "");
  // The words may appear on the page, but not together with their raw "<" or quote. `onmouseover=`
  // followed by an escaped quote is therefore fine.
  for (std::string_view raw : {"<script>alert", "onmouseover=\"x", "onmouseover=\"y", "onmouseover=\"z", "<b>summary",
                               "<i>it", "<v>"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("message=\"&lt;script&gt;alert(2)&lt;/script&gt;\""), std::string::npos);
  EXPECT_NE(page.find("howToFix=\"fix &lt;i&gt;it&lt;/i&gt;\""), std::string::npos);
  // The rule's summary, not its description, is what fills the `description` attribute.
  EXPECT_NE(page.find("description=\"&lt;b&gt;summary&lt;/b&gt;\""), std::string::npos);
}

TEST(Report, SameDataSamePage) {
  auto d = Data({Finding("generator-duplicate-tag", ov::SeverityError, "b", 2),
                 Finding("generator-duplicate-tag", ov::SeverityWarning, "a", 1)},
                Lines(5));
  EXPECT_EQ(GenerateReport(d, true, "v"), GenerateReport(d, true, "v"));
  EXPECT_EQ(GenerateReport(d, false, "v"), GenerateReport(d, false, "v"));
  std::string test = GenerateReport(d, true, "v");
  // The flag set to true leaves the component scripts out of the page, and false embeds them.
  EXPECT_EQ(test.find("customElements.define"), std::string::npos);  // scripts come from the dev server
  EXPECT_NE(GenerateReport(d, false, "v").find("customElements.define"), std::string::npos);
}

TEST(Report, TemplateFunctions) {
  std::vector<support::Error> list = {Finding("generator-a", ov::SeverityHint, "h"),
                                      Finding("generator-b", ov::SeverityError, "e"),
                                      Finding("generator-c", ov::Severity("odd"), "o"),
                                      Finding("style-x", ov::SeverityWarning, "w")};
  // The order is unknown severity, error, warning, hint. The call also sorts the list it is given,
  // so after these calls `list` itself reads c, b, style-x, a.
  auto gen = extractResultsForCategory("generator", list);
  ASSERT_EQ(gen.size(), 3u);
  EXPECT_EQ(support::As<ov::Error>(gen[0])->Rule, "generator-c");  // unknown severity first
  EXPECT_EQ(support::As<ov::Error>(gen[1])->Rule, "generator-b");
  auto all = extractResultsForCategory("all", list);
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(support::As<ov::Error>(list[3])->Rule, "generator-a");  // sorted in place
  EXPECT_EQ(moreCount(250, 100), 150u);
  // Fewer results than the limit gives 0, not a negative or wrapped count.
  EXPECT_EQ(moreCount(5, 100), 0u);
  EXPECT_TRUE(hasMore(101, 100));
  EXPECT_FALSE(hasMore(100, 100));
  EXPECT_EQ(limitResults(list, 2).size(), 2u);
  // The keys come back in alphabetical order, whatever order the findings have by now.
  EXPECT_EQ(getRuleKeys(groupByRule(list)), (std::vector<std::string>{"generator-a", "generator-b", "generator-c", "style-x"}));
  EXPECT_EQ(ruleSeverityIcon("error"), "\xE2\x9D\x8C");
  EXPECT_EQ(ruleSeverityIcon("other"), "");
  EXPECT_EQ(getNodeLine(nullptr), -1);
  EXPECT_EQ(getNodeColumn(nullptr), -1);
  EXPECT_EQ(formatErrorMessage(support::Error()), "");
  EXPECT_TRUE(std::regex_match(timeGenerated(std::chrono::system_clock::now()),
                               std::regex(R"(\d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d \S+)")));

  std::vector<support::Error> byLine = {Finding("b", ov::SeverityError, "m", 5), Finding("a", ov::SeverityError, "m", 5),
                                        Finding("a", ov::SeverityError, "a", 5), Finding("z", ov::SeverityError, "z", 1)};
  sortResults(byLine);
  std::vector<std::string> order;
  for (const auto& e : byLine) order.push_back(support::As<ov::Error>(e)->Rule + support::As<ov::Error>(e)->UnderlyingError.Message());
  EXPECT_EQ(order, (std::vector<std::string>{"zz", "aa", "am", "bm"}));
}

TEST(Report, AFindingWithoutANodeHasMinusOnePositions) {
  // The document text is present, so the missing node alone has to lead to the -1 positions.
  std::string page = GenerateReport(Data({Finding("generator-retries", ov::SeverityHint, "x")}, Lines(3)), false, "v");
  EXPECT_NE(page.find("startLine=\"-1\" endLine=\"-1\" startCol=\"-1\" endCol=\"-1\""), std::string::npos);
  EXPECT_EQ(CheckHTML(page), "");
}

}  // namespace
}  // namespace generator::validation::report
