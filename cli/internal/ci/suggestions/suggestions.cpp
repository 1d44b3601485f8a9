/*
 * Produces the text report of a name-suggestion run and turns such a report back into pull request
 * comments. Suggest writes the improved document, reads it back and hands it to buildReport, which
 * looks up the line of each marked overlay action in that text. WriteSuggestions parses a report,
 * posts the entries that have a line and gathers the rest in the description. The two halves share
 * only the report's text, so the wording buildReport emits and the markers parseSuggestOutput
 * looks for have to change together.
 */
#include "cli/internal/ci/suggestions/suggestions.h"

#include <re2/re2.h>

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/suggest/suggest.h"
#include "core/suggestions/modification.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/yaml/yaml.h"

namespace cli::ci::suggestions {

namespace ov = ::openapi::overlay;
namespace yaml = support::yaml;

namespace {

// Groups: the marker, the severity, the line digits, the message. The match is not anchored at the
// start, so a log prefix before the marker does no harm.
const RE2& ValidationPattern() {
  static const RE2 re(R"((validation (hint|warn|error):)\s+\[line (\d+)\]\s+(.*)$)");
  return re;
}
const RE2& AppliedPattern() {
  static const RE2 re("Suggestions applied and written to (.+)");
  return re;
}
// The lazy prefix stops at the first of these extensions, so spec.yaml.json gives spec.yaml.
const RE2& FilePattern() {
  static const RE2 re(R"(^(.*?(\.yaml|\.yml|\.json)))");
  return re;
}

bool Blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

// Digits that do not fit an int give 0, the value for no line: 99999999999 is out of range for
// from_chars, so its entry goes to the description.
int ReadLine(const std::string& digits) {
  int n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && ptr == digits.data() + digits.size() ? n : 0;
}

// One line of report text: line breaks become blanks, so a text cannot open a block of its own.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// The keys a target of the form $["paths"]["/pets"]["get"] (or $.info) names; none when the
// target has another form.
std::vector<std::string> TargetKeys(std::string_view target) {
  std::vector<std::string> keys;
  if (!target.starts_with('$')) return {};
  std::size_t i = 1;
  while (i < target.size()) {
    if (target[i] == '.') {
      std::size_t end = target.find_first_of(".[", i + 1);
      if (end == std::string_view::npos) end = target.size();
      if (end == i + 1) return {};
      keys.emplace_back(target.substr(i + 1, end - i - 1));
      i = end;
    } else if (target.compare(i, 2, "[\"") == 0) {
      std::size_t end = i + 2;
      while (end < target.size() && target[end] != '"') end += target[end] == '\\' ? 2 : 1;
      if (end + 1 >= target.size() || target[end + 1] != ']') return {};
      // The slice keeps both quotes, so the JSON parser can undo the escapes: for ["get"] with i =
      // 0, end is 5 and the slice is characters 1 to 5. With exceptions off, bad text gives a
      // value that is not a string.
      auto text = nlohmann::json::parse(target.substr(i + 1, end - i), nullptr, false);
      if (!text.is_string()) return {};
      keys.push_back(text.get<std::string>());
      i = end + 2;
    } else {
      return {};
    }
  }
  return keys;
}

// The line in `tree` where the suggestion shows: the first key of the update found in the target
// mapping, else the target's own key; 0 when the target is not there.
int TargetLine(const yaml::NodePtr& doc, const std::vector<std::string>& keys, const yaml::NodePtr& update) {
  if (!doc || doc->Content.empty() || keys.empty()) return 0;
  yaml::NodePtr node = doc->Content.front();
  int keyLine = 0;
  for (const std::string& key : keys) {
    if (!node || node->Kind != yaml::Kind::Mapping) return 0;
    yaml::NodePtr next;
    for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
      if (node->Content[i]->Value == key) {
        keyLine = node->Content[i]->Line;
        next = node->Content[i + 1];
        break;
      }
    }
    if (!next) return 0;
    node = next;
  }
  if (update && update->Kind == yaml::Kind::Mapping && node->Kind == yaml::Kind::Mapping) {
    for (std::size_t u = 0; u + 1 < update->Content.size(); u += 2) {
      for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
        if (node->Content[i]->Value == update->Content[u]->Value) return node->Content[i]->Line;
      }
    }
  }
  return keyLine;
}

}  // namespace

// Works as a small state machine over the lines. A finding waits in message and line until the
// next "Suggestion:" line takes it, and the two flags say where a plain line is added; a marker
// line is not itself added as text.
std::pair<std::string, parsedSuggestOutput> parseSuggestOutput(std::string_view report) {
  struct Entry {
    std::string Error, Suggestion, Explanation;
    int Line = 0;
  };
  std::vector<Entry> entries;
  std::string file, message;
  int line = 0;
  bool suggesting = false, explaining = false;
  std::size_t explained = 0;  // the entry an explanation belongs to, plus one (0: none)
  std::size_t start = 0;
  // The bound includes size(), so an empty rest still passes as one blank line; then start becomes
  // size() + 1 and the loop ends.
  while (start <= report.size()) {
    std::size_t lf = report.find('\n', start);
    if (lf == std::string_view::npos) lf = report.size();
    const std::string_view text = report.substr(start, lf - start);
    start = lf + 1;
    const re2::StringPiece piece(text.data(), text.size());
    std::string whole, severity, digits, rest;
    if (RE2::PartialMatch(piece, ValidationPattern(), &whole, &severity, &digits, &rest)) {
      line = ReadLine(digits);
      message = rest;
    } else if (text.find("Suggestion:") != std::string_view::npos) {
      entries.push_back({.Error = Blank(message) ? std::string() : message, .Line = line});
      // Cleared once taken, or a following block without a finding would inherit this one's
      // message and line.
      line = 0;
      message.clear();
      suggesting = true;
    } else if (text.find("Explanation:") != std::string_view::npos) {
      explaining = true;
      suggesting = false;
      // Held apart from entries.back(), because a new "Suggestion:" line may add an entry while
      // this explanation is still open. With no entry yet it is 0 and the explanation text is
      // dropped.
      explained = entries.size();
    } else if (std::string name; RE2::PartialMatch(piece, AppliedPattern(), &name)) {
      if (const std::size_t dot = name.find("./"); dot != std::string::npos) name.erase(dot, 2);
      std::string cut;
      if (RE2::PartialMatch(name, FilePattern(), &cut)) file = cut;
    } else if (Blank(text)) {
      suggesting = explaining = false;
    } else {
      if (suggesting && !entries.empty()) entries.back().Suggestion += text;
      if (explaining && explained > 0) entries[explained - 1].Explanation += text;
    }
  }
  parsedSuggestOutput out;
  for (Entry& e : entries) {
    if (Blank(e.Suggestion)) e.Suggestion.clear();
    if (Blank(e.Explanation)) e.Explanation.clear();
    // An empty block is dropped even when it has a line, and the entries after it move up one
    // number.
    if (e.Error.empty() && e.Suggestion.empty() && e.Explanation.empty()) continue;
    out.Errors.push_back(std::move(e.Error));
    out.Suggestions.push_back(std::move(e.Suggestion));
    out.Explanations.push_back(std::move(e.Explanation));
    out.LineNumbers.push_back(e.Line);
  }
  return {file, std::move(out)};
}

std::string formatComment(std::string_view message, std::string_view suggestion, std::string_view explanation, int n) {
  std::vector<std::string> parts;
  if (!message.empty()) parts.push_back(support::Sprintf("**Error %d**: %s", n, message));
  if (!suggestion.empty()) parts.push_back(support::Sprintf("**Suggestion %d**: %s", n, suggestion));
  if (!explanation.empty()) parts.push_back(support::Sprintf("**Explanation %d**: %s", n, explanation));
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "\n\n") + p;
  return out;
}

std::string formatBody(const parsedSuggestOutput& parsed) {
  std::string out;
  for (std::size_t i = 0; i < parsed.LineNumbers.size(); ++i) {
    if (parsed.LineNumbers[i] != 0) continue;
    if (!out.empty()) out += "\n\n";
    // The number is the position among all entries, not a count of those shown here, so it agrees
    // with the numbers in the review comments.
    out += formatComment(parsed.Errors[i], parsed.Suggestions[i], parsed.Explanations[i], static_cast<int>(i + 1));
  }
  return out;
}

support::Error WriteSuggestions(const git::Git& g, std::int64_t number, std::string_view report) {
  auto [file, parsed] = parseSuggestOutput(report);
  for (std::size_t i = 0; i < parsed.LineNumbers.size(); ++i) {
    if (parsed.LineNumbers[i] == 0) continue;
    const std::string text =
        formatComment(parsed.Errors[i], parsed.Suggestions[i], parsed.Explanations[i], static_cast<int>(i + 1));
    if (support::Error err = g.WritePRComment(number, file, text, parsed.LineNumbers[i])) {
      logging::Info("failed to write PR comment: %s", err.Message());
      // Marks the entry as having no line, which makes formatBody pick it up; the body must
      // therefore be built after this loop.
      parsed.LineNumbers[i] = 0;
    }
  }
  const std::string body = formatBody(parsed);
  if (body.empty()) return {};
  if (support::Error err = g.WritePRBody(number, body)) return support::Errorf("error writing PR body: %w", err);
  return {};
}

std::string buildReport(const support::Context& ctx, const ov::Overlay& overlay, const std::string& inputPath,
                        std::string_view written, const std::string& outputName) {
  // A parse failure is no error here: the lines all become 0. A failed diagnosis likewise only
  // leads to the default message below.
  auto tree = yaml::Parse(written);
  auto diagnosis = cli::suggest::Diagnose(ctx, inputPath);
  std::string report;
  for (const ov::Action& action : overlay.Actions) {
    auto mark = core::suggestions::GetModificationExtension(action);
    if (!mark) continue;
    const std::vector<std::string> keys = TargetKeys(action.Target);
    const int line = tree ? TargetLine(*tree, keys, action.Update) : 0;
    std::string message;
    if (diagnosis) {
      for (const auto& [kind, findings] : *diagnosis) {
        for (const auto& d : findings) {
          if (d.SchemaPath != keys) continue;
          message += (message.empty() ? "" : "; ") + d.Message;
        }
      }
    }
    if (message.empty()) message = support::Sprintf("%s has a better name: %s", mark->Before, mark->After);
    // The blank lines end the suggestion and the explanation for parseSuggestOutput; without the
    // second, a following block's suggestion would also run into this explanation.
    report += support::Sprintf("validation hint: [line %d] %s\nSuggestion:\n%s\n\nExplanation:\n%s\n\n", line,
                               OneLine(message), OneLine(mark->After),
                               OneLine(support::Sprintf("%s becomes %s", mark->Before, mark->After)));
  }
  // Without a marked action even the closing line is left out, so WriteSuggestions has nothing to
  // post.
  if (report.empty()) return report;
  return report + "Suggestions applied and written to " + outputName + "\n";
}

support::Result<std::string> Suggest(const support::Context& ctx, const std::string& path, const EnvLookup& env) {
  const std::string output = env("INPUT_OPENAPI_DOC_OUTPUT");
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) {
    return std::unexpected(support::Errorf("failed to create output file: %w",
                                           support::New(support::Sprintf("open %q: cannot create the file", output))));
  }
  const bool yamlOut = output.ends_with(".yaml") || output.ends_with(".yml");
  ov::Overlay suggested;
  support::Error err = cli::suggest::SuggestAndWrite(ctx, cli::suggest::kMethodName, path, false, yamlOut, out, {},
                                                     &suggested);
  // Closing flushes the stream; without it ReadFile below could miss text still in the buffer.
  out.close();
  if (err) return std::unexpected(err);
  auto written = support::fs::OS().ReadFile(output);
  // A file that cannot be read back counts as empty text, which costs the entries their lines but
  // not the report.
  return buildReport(ctx, suggested, path, written.value_or(""), output);
}

}  // namespace cli::ci::suggestions
