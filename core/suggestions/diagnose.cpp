/*
 * Checks the naming of an API summary's operations and gathers what it finds by kind. `Diagnose`
 * builds a fresh `diagnoser` for each call. Its first walk over the operations reports what one
 * operation shows by itself, while it tallies method names and collects the distinct groups.
 * Casing is judged only after that walk, since the majority style depends on all the names.
 * `DiagnoseDocument` puts reading and summarizing a document in front of the same path.
 */
#include "core/suggestions/diagnose.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "support/text/plural.h"

namespace core::suggestions {
namespace co = core::openapi;

namespace {

// Plain ASCII ranges, so the answer does not depend on the locale and a negative `char` needs no
// cast. Bytes of non-ASCII letters count as neither lower nor upper case.
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Changes A to Z only; other bytes, UTF-8 sequences included, pass through as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A casing tally: texts by style, each list in recording order.
struct cases {
  std::vector<std::string> camel, kebab, snake, mixed;

  // Files a text by its signals: "get_User" has an underscore and an upper-case letter, so it is
  // mixed, while "list" has none and is dropped. Repeated texts are recorded again, so each call
  // counts as one vote.
  void detect(const std::string& text) {
    const bool underscore = text.find('_') != std::string::npos;
    const bool dash = text.find('-') != std::string::npos;
    const bool upper = std::any_of(text.begin(), text.end(), IsUpper);
    // Brace initialization turns each flag into 0 or 1, so the sum is the number of different
    // signals, not of matching characters.
    const int signals = int{underscore} + int{dash} + int{upper};
    if (signals >= 2) mixed.push_back(text);
    else if (underscore) snake.push_back(text);
    else if (dash) kebab.push_back(text);
    else if (upper) camel.push_back(text);
  }

  // The majority style and the texts that do not follow it.
  std::pair<std::string, std::vector<std::string>> getInconsistent() const {
    const std::size_t c = camel.size(), k = kebab.size(), s = snake.size();
    // Mixed texts follow no style, so they are reported whichever style wins, and they come first
    // in the list.
    std::vector<std::string> out = mixed;
    auto append = [&out](const std::vector<std::string>& list) { out.insert(out.end(), list.begin(), list.end()); };
    // A style must beat both others outright. With two camel and one snake text the result is
    // "CamelCase" and the snake text; with one of each it falls through to the tie below.
    if (c > k && c > s) {
      append(kebab);
      append(snake);
      return {"CamelCase", out};
    }
    if (k > c && k > s) {
      append(camel);
      append(snake);
      return {"kebab-case", out};
    }
    if (s > c && s > k) {
      append(camel);
      append(kebab);
      return {"snake_case", out};
    }
    // Without a single winner every recorded text is reported. An empty tally also ends here, with
    // an empty list, so the style name then goes unused.
    append(camel);
    append(kebab);
    append(snake);
    return {"mixed_Case", out};
  }
};

// "getUser" → "get user"; "user_profile" → "user profile".
std::string splitWords(std::string_view text) {
  std::string spaced;
  spaced.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a lower-case letter followed by an upper-case one starts a new word: "getUserID"
    // becomes "get user id", but "HTTPServer" stays one word, "httpserver".
    if (i + 1 < text.size() && IsLower(text[i]) && IsUpper(text[i + 1])) {
      spaced += text[i];
      spaced += ' ';
      spaced += text[i + 1];
      // The upper-case letter is already written. Skipping it loses no boundary, because a
      // boundary must begin with a lower-case letter.
      ++i;
    } else if (text[i] == '_' || text[i] == '-') {
      spaced += ' ';
    } else {
      spaced += text[i];
    }
  }
  // Collapses each run of white space to one space and trims both ends, so "user__name" and
  // "user_name" give the same text.
  std::string joined;
  std::size_t i = 0;
  while (i < spaced.size()) {
    while (i < spaced.size() && IsSpace(spaced[i])) ++i;
    const std::size_t start = i;
    while (i < spaced.size() && !IsSpace(spaced[i])) ++i;
    // False only when trailing white space ended the text; without the test, a stray space would
    // be added.
    if (i > start) {
      if (!joined.empty()) joined += ' ';
      joined.append(spaced, start, i - start);
    }
  }
  return Lower(joined);
}

// Whether the name repeats the (singular) group's words, also inside a word.
bool containsDuplicateInformation(const std::string& group, const std::string& name) {
  // The group is made singular before it is split, so "users" is found in "getUser". The words of
  // a longer group must stand together and in order: "user profile" is found in "list user
  // profiles".
  const std::string groupText = splitWords(support::text::Singular(group));
  const std::string nameText = splitWords(name);
  return nameText.find(groupText) != std::string::npos;
}

// The working state of one diagnosis. Both tallies grow while `diagnose` runs, so an object serves
// for a single call; a second one would count the names twice.
struct diagnoser {
  cases methodNames;
  cases tags;
  // A reference, so the summary must outlive this object.
  const co::Summary& summary;

  Diagnosis diagnose() {
    Diagnosis d;
    std::vector<std::string> groups;
    for (const co::Operation& op : summary.Operations) {
      // An override stands in for the operation ID in the tally and in the duplicate check.
      const std::string& name = op.MethodNameOverride.empty() ? op.OperationID : op.MethodNameOverride;
      // A group override replaces the whole tag list; otherwise each tag is compared with the
      // name.
      const std::vector<std::string> opGroups =
          op.GroupOverride.empty() ? op.Tags : std::vector<std::string>{op.GroupOverride};
      methodNames.detect(name);
      if (op.Tags.empty() && op.GroupOverride.empty()) {
        d.Add(MissingTag, {"paths", op.Path, op.Method}, fmt::format("Operation {} is missing tags", op.OperationID));
      }
      for (const std::string& group : opGroups) {
        // Keeps first-seen order and drops repeats, so a tag used by ten operations has one vote
        // in the tag tally.
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
        if (containsDuplicateInformation(group, name)) {
          d.Add(DuplicateInformation, {"paths", op.Path, op.Method},
                fmt::format("Information in method name {} is duplicated with its group {}", name, group));
        }
      }
    }

    const auto [methodStyle, inconsistentNames] = methodNames.getInconsistent();
    for (const co::Operation& op : summary.Operations) {
      if (std::find(inconsistentNames.begin(), inconsistentNames.end(), op.OperationID) == inconsistentNames.end()) {
        continue;
      }
      const std::string& name = op.MethodNameOverride.empty() ? op.OperationID : op.MethodNameOverride;
      d.Add(InconsistentCasing, {"paths", op.Path, op.Method},
            fmt::format("Method name {} has inconsistent casing with rest of document, which uses {}", name,
                        methodStyle));
    }

    for (const std::string& group : groups) tags.detect(group);
    const auto [tagStyle, inconsistentTags] = tags.getInconsistent();
    for (const std::string& tag : inconsistentTags) {
      d.Add(InconsistentTags, {"tags"},
            fmt::format("Tag/group {} has inconsistent casing with other tags, which use {}", tag, tagStyle));
    }
    return d;
  }
};

}  // namespace

std::string DiagnosticType::Summarize(std::size_t count) const {
  const char* suffix = count == 1 ? "" : "s";
  if (*this == MissingTag) return fmt::format("{} operation{} are missing tags", count, suffix);
  if (*this == InconsistentTags) return fmt::format("{} tag{} have inconsistent casing", count, suffix);
  if (*this == InconsistentCasing) return fmt::format("{} operationID{} have inconsistent casing", count, suffix);
  if (*this == DuplicateInformation) return fmt::format("{} operationID{} contain duplicate information", count, suffix);
  return fmt::format("{}: {}", count, Value);
}

// The first finding of a kind creates its list, so a kind without findings has no entry in a
// diagnosis built through `Add`.
void Diagnosis::Add(const DiagnosticType& kind, std::vector<std::string> schemaPath, std::string message) {
  (*this)[kind].push_back(Diagnostic{.SchemaPath = std::move(schemaPath), .Message = std::move(message)});
}

std::size_t Diagnosis::Count() const {
  std::size_t n = 0;
  for (const auto& [kind, findings] : *this) n += findings.size();
  return n;
}

std::string Diagnosis::Summarize() const {
  std::string out;
  for (const auto& [kind, findings] : *this) {
    // The map is open to callers, who can leave an empty list behind by indexing; such a kind adds
    // no phrase.
    if (findings.empty()) continue;
    if (!out.empty()) out += ", ";
    out += kind.Summarize(findings.size());
  }
  return out.empty() ? "Your schema is spotless! No issues found" : out;
}

support::Result<Diagnosis> Diagnose(const support::Context&, const co::Summary& summary) {
  diagnoser d{.methodNames = {}, .tags = {}, .summary = summary};
  return d.diagnose();
}

support::Result<Diagnosis> DiagnoseDocument(const support::Context& ctx, std::string_view location) {
  auto contents = co::GetSchemaContents(ctx, location, "", "");
  if (!contents) return std::unexpected(support::Errorf("failed to read document for diagnosis: %w", contents.error()));
  auto summary = co::GetOASSummary(contents->Contents);
  if (!summary) return std::unexpected(support::Errorf("failed to summarize document: %w", summary.error()));
  return Diagnose(ctx, *summary);
}

}  // namespace core::suggestions
