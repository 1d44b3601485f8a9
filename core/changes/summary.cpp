/*
 * Renders change records as text: a tree of the individual changes and a table of totals per
 * document element. `buildConsoleTreeNode` and its three helpers call each other recursively and
 * append to one flat list, where each entry carries its depth and a parent comes directly before
 * its children. `GetSummaryDetails` hands that list to `RenderTree` for the first commit and adds
 * a table from `OverallReport` for each commit that has changes. The order of appending is
 * therefore what gives the tree its structure.
 */
#include "core/changes/summary.h"

#include <fmt/format.h>

namespace core::changes {

namespace {

// The label of a field that holds one record, or empty when the walk skips it.
std::string OneLabel(const FieldInfo& f) {
  // The label follows the kind of the child, not the field name, so "NotChanges" and "IfChanges"
  // of a schema both show as "Schema". Operations are the exception, as the HTTP method is known
  // only from the name. A kind without a case gets no label, and its whole subtree stays out of
  // the tree.
  switch (f.Kind) {
    case RecordKind::Info: return "Info";
    case RecordKind::Contact: return "Contact";
    case RecordKind::License: return "License";
    case RecordKind::Paths: return "Paths";
    case RecordKind::Operation: {
      std::string name(f.Name);
      // Removes the seven letters of "Changes", then upper-cases the rest: "GetChanges" gives
      // "Get", then "GET".
      for (auto pos = name.find("Changes"); pos != std::string::npos; pos = name.find("Changes")) name.erase(pos, 7);
      for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      return name;
    }
    case RecordKind::Server: return "Server";
    case RecordKind::Components: return "Components";
    case RecordKind::RequestBody: return "Requestbody";
    case RecordKind::Schema: return "Schema";
    case RecordKind::Examples: return "Examples";
    case RecordKind::Extensions: return "Extensions";
    case RecordKind::ExternalDocs: return "External Docs";
    case RecordKind::XML: return "Xml";
    case RecordKind::Scopes: return "Scopes";
    case RecordKind::OAuthFlow: return "oAuth Flow";
    case RecordKind::OAuthFlows: return "oAuth Flows";
    case RecordKind::Discriminator: return "Discriminator";
    case RecordKind::Responses: return "Responses";
    case RecordKind::Items: return "Items";
    default: return {};
  }
}

std::string ListLabel(const FieldInfo& f) {
  switch (f.Kind) {
    case RecordKind::Tag: return "Tags";
    case RecordKind::Schema: {
      // Drops the last seven characters, so the names of schema lists must end in "Changes":
      // "AllOfChanges" gives "AllOf", then "ALLOF".
      std::string name(f.Name.substr(0, f.Name.size() - std::string_view("Changes").size()));
      for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      return name;
    }
    case RecordKind::Server: return "Servers";
    case RecordKind::SecurityRequirement: return "Security Requirements";
    case RecordKind::Parameter: return "Parameters";
    default: return {};
  }
}

}  // namespace

// Only webhooks get a heading of their own; the entries of other maps appear directly under the
// parent, by key.
std::string MapLabel(const FieldInfo& field) { return field.Name == "WebhookChanges" ? "Webhooks" : std::string(); }

std::string TreeLabel(const FieldInfo& field) {
  switch (field.Shape) {
    case FieldShape::One: return OneLabel(field);
    case FieldShape::List: return ListLabel(field);
    default: return {};
  }
}

namespace {

// Width is counted in bytes, and longer text is kept whole. "info" padded to 16 gets 12 spaces.
std::string Pad(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace

// Formats one change as sign, property, position and verdict, for example "[+] name (12:5)❌
// some-rule". `marker` affects only the sign of a modification. An unknown change type gives an
// empty string, which the callers still add as an entry.
std::string generateTreeState(const Change& change, bool marker) {
  // A breaking change is marked, a warning too; either says which rule judged it.
  std::string breaking = change.Breaking ? "❌ " : change.Level == Level::Warning ? "⚠ " : "";
  // The rule goes last on the line, where the rule pair test expects it, directly before the
  // newline. Changes that are merely information show no rule, even if the record names one.
  if (!breaking.empty()) breaking += change.RuleId;
  const ChangeContext& c = change.Context;
  switch (change.ChangeType) {
    case Modified:
      return fmt::format("{} {} ({}:{}){}", marker ? "[🔀]" : "[M]", change.Property, c.NewLine.value_or(-1),
                         c.NewColumn.value_or(-1), breaking);
    case PropertyAdded:
    case ObjectAdded:
      return fmt::format("[+] {} ({}:{}){}", change.Property, c.NewLine.value_or(-1), c.NewColumn.value_or(-1),
                         breaking);
    case ObjectRemoved:
    case PropertyRemoved: {
      // A removed item has its place in the old document, so that position is preferred. Line and
      // column fall back separately to the new document, then to -1.
      const int line = c.OriginalLine ? *c.OriginalLine : c.NewLine.value_or(-1);
      const int column = c.OriginalColumn ? *c.OriginalColumn : c.NewColumn.value_or(-1);
      return fmt::format("[-] {} ({}:{}){}", change.Property, line, column, breaking);
    }
    default: return {};
  }
}

// The heading is added whenever the record exists, even if nothing below it produces an entry.
void DigIntoObject(LeveledList& list, const ChangeRecord* record, int level, std::string_view label, bool marker) {
  if (record == nullptr) return;
  list.push_back({level, std::string(label)});
  buildConsoleTreeNode(list, record, level + 1, marker);
}

void BuildSliceTreeNode(LeveledList& list, const std::vector<RecordPtr>* records, int level, std::string_view label,
                        bool marker) {
  if (records == nullptr) return;
  // The label is repeated for each record: two changed parameters give two "Parameters" entries,
  // each followed by its own changes.
  for (const RecordPtr& r : *records) {
    list.push_back({level, std::string(label)});
    buildConsoleTreeNode(list, r.get(), level + 1, marker);
  }
}

void BuildTreeMapNode(LeveledList& list, const RecordMap* map, int level, bool marker) {
  if (map == nullptr) return;
  for (const auto& [key, record] : *map) {
    list.push_back({level, key});
    buildConsoleTreeNode(list, record.get(), level + 1, marker);
  }
}

// Adds the record's own changes first, then its children in table order. From a document at level
// 0, "Info" is added at 0, "Contact" at 1 and the contact's changes at 2.
void buildConsoleTreeNode(LeveledList& list, const ChangeRecord* record, int level, bool marker) {
  if (record == nullptr) return;
  for (const Change& c : record->PropertyChanges.Changes) list.push_back({level, generateTreeState(c, marker)});
  const auto fields = FieldsOf(record->Kind);
  // Both bounds are needed, since a record not made by `NewRecord` can hold fewer values than its
  // table has entries.
  for (std::size_t i = 0; i < fields.size() && i < record->Fields.size(); ++i) {
    const FieldInfo& f = fields[i];
    const FieldValue& v = record->Fields[i];
    switch (f.Shape) {
      case FieldShape::One: {
        const std::string label = OneLabel(f);
        if (!label.empty()) DigIntoObject(list, v.One.get(), level, label, marker);
        break;
      }
      case FieldShape::List: {
        const std::string label = ListLabel(f);
        if (!label.empty() && v.List) BuildSliceTreeNode(list, &*v.List, level, label, marker);
        break;
      }
      case FieldShape::Map: {
        // An empty map is skipped here so that "Webhooks" does not appear as a heading with
        // nothing under it.
        if (!v.Map || v.Map->empty()) break;
        const std::string label = MapLabel(f);
        if (label.empty()) {
          BuildTreeMapNode(list, &*v.Map, level, marker);
        } else {
          list.push_back({level, label});
          // The heading takes the current level, so the keys move one deeper than those of maps
          // without a heading.
          BuildTreeMapNode(list, &*v.Map, level + 1, marker);
        }
        break;
      }
      // A discriminator's mapping: its changes are shown (and marked) with the
      // discriminator's own, as a breaking one must be seen where it is counted.
      case FieldShape::Plain:
        for (const Change& c : v.Plain) list.push_back({level, generateTreeState(c, marker)});
        break;
    }
  }
}

// Expects the commits newest first. An empty span gives empty text and no breaking changes.
support::Result<SummaryDetails> GetSummaryDetails(std::span<const ChangeCommit> commits) {
  SummaryDetails out;
  std::int64_t total = 0, breaking = 0;
  for (std::size_t i = 0; i < commits.size(); ++i) {
    const ChangeCommit& commit = commits[i];
    if (!commit.Changes) {
      // The message needs an older commit to name, and it appears only while no changes have been
      // counted; after that, commits without changes are passed over silently.
      if (total == 0 && breaking == 0 && i + 1 < commits.size()) {
        out.Text += fmt::format("No changes detected between {} and {}\n", commit.Hash, commits[i + 1].Hash);
      }
      continue;
    }
    // Only the newest commit gets a tree; older ones contribute just their tables. If rendering
    // fails, the error is returned and the text built so far is dropped.
    if (i == 0) {
      LeveledList list;
      buildConsoleTreeNode(list, commit.Changes.get(), 0, true);
      out.Text += "\n\n```\n";
      auto tree = support::term::RenderTree(list);
      if (!tree) return std::unexpected(tree.error());
      out.Text += *tree;
      out.Text += "```\n";
    }
    out.Text += "| Document Element | Total Changes | Breaking Changes |\n";
    out.Text += "|------------------|---------------|------------------|\n";
    for (const ElementCounts& e : OverallReport(*commit.Changes)) {
      const std::string t = std::to_string(e.Total), b = std::to_string(e.Breaking);
      // `Rows` keeps the unpadded values, while the text pads them to the widths of the header
      // cells: 16, 13 and 16.
      out.Rows.push_back({e.Element, t, b});
      out.Text += fmt::format("| {} | {} | {} |\n", Pad(e.Element, 16), Pad(t, 13), Pad(b, 16));
      total += e.Total;
      breaking += e.Breaking;
    }
    out.Text += "\n";
  }
  // Covers all the commits, not just the newest, and warnings do not set it.
  out.HasBreaking = breaking > 0;
  return out;
}

}  // namespace core::changes
