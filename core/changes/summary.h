// The text people read about a change history: a console tree of the newest change record,
// fenced as a Markdown code block, then a table of the document elements with their total and
// breaking change counts.
//
//   auto details = changes::GetSummaryDetails(commits);
//   if (!details) return details.error();
//   std::cout << details->Text;          // "\n\n```\n└─┬Paths\n ...```\n| Document Element | ..."
//   bool bump = !details->Rows.empty();
//
// Table rows follow the overall report: elements in document order (info, paths, tags,
// externalDocs, webhooks, servers, security, components), only those with changes.
//
// Thread-safety: pure functions over the records.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/changes/model.h"
#include "support/errors.h"
#include "support/term/tree.h"

namespace core::changes {

struct SummaryDetails {
  std::string Text{};
  std::vector<std::vector<std::string>> Rows{};  // element, total, breaking
  bool HasBreaking = false;
};

// On a failure of the tree printer the error carries nothing else; the caller gets no text.
support::Result<SummaryDetails> GetSummaryDetails(std::span<const ChangeCommit> commits);

using LeveledList = std::vector<support::term::LeveledItem>;

// The label the tree gives the records of a field holding one record or a list ("Paths", "GET",
// "Requestbody", "Tags", "ALLOF"); empty for the fields the walk skips and for maps, whose
// entries are labelled with their keys.
std::string TreeLabel(const FieldInfo& field);

// The items of one record and everything below it; nothing for a null record.
// The label above the entries of a map field, for the maps whose keys alone would not say
// what they are ("Webhooks"); empty for the others.
std::string MapLabel(const FieldInfo& field);

void buildConsoleTreeNode(LeveledList& list, const ChangeRecord* record, int level, bool marker);
// The text of one change's item ("[+] description (12:7)", "[-] get (3:9)❌ operation-removed",
// "[🔀] operationId (4:5)⚠ operation-id-changed"): a breaking change and a warning are marked
// and name the rule that judged them.
std::string generateTreeState(const Change& change, bool marker);
void BuildTreeMapNode(LeveledList& list, const RecordMap* map, int level, bool marker);
void DigIntoObject(LeveledList& list, const ChangeRecord* record, int level, std::string_view label, bool marker);
void BuildSliceTreeNode(LeveledList& list, const std::vector<RecordPtr>* records, int level, std::string_view label,
                        bool marker);

}  // namespace core::changes
