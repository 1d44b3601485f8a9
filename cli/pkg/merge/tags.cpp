// Tags: matched without regard to case, differing ones suffixed, operations following.
#include <unordered_set>

#include "cli/pkg/merge/internal.h"
#include "openapi/jsonschema/oas3/external_documentation.h"
#include "support/format.h"
#include "support/text/utf8.h"

namespace cli::merge {

namespace {

// Merges the tags of an incoming OpenAPI document into a merged one and brings the tag names on
// operations into line. FoldCase gives the key under which mergeTagsWithState looks up earlier
// variants in state.tagTracker, which carries over from one call to the next. That method edits
// both tag lists and returns one rename map for each side. The maps take effect on operations only
// through updateOperationTagRefs, while normalizeOperationTags settles on one spelling for each
// key in a document.
char32_t LowerRune(char32_t r) {
  if (r >= 'A' && r <= 'Z') return r + 32;
  // 0xD7 (the multiplication sign) and 0x3A2 (unassigned) lie inside these blocks but have no
  // lower case 32 above, so they are left out.
  if ((r >= 0xC0 && r <= 0xDE && r != 0xD7) || (r >= 0x391 && r <= 0x3AB && r != 0x3A2) || (r >= 0x410 && r <= 0x42F))
    return r + 32;
  if (r >= 0x400 && r <= 0x40F) return r + 80;
  if (r >= 0x100 && r <= 0x17F && r != 0x130 && r != 0x138 && r != 0x149 && r != 0x17F) {
    // Latin Extended-A pairs: upper case at even (up to U+0137) or odd (U+0139 on) points.
    const bool evenUpper = r <= 0x137 || r >= 0x14A;
    // Has to come before the parity test, which would turn the even 0x178 into 0x179.
    if (r == 0x178) return 0xFF;
    if ((r % 2 == 0) == evenUpper) return r + 1;
  }
  return r;
}

void ForEachWebhookOperation(oa::OpenAPI& doc, const std::function<void(oa::Operation&)>& visit) {
  ForEachOperation(doc.Webhooks, [&](const std::string&, const std::string&, const std::shared_ptr<oa::Operation>& op) {
    visit(*op);
  });
}

void ForEachAnyOperation(oa::OpenAPI& doc, const std::function<void(oa::Operation&)>& visit) {
  ForEachOperation(PathMap(doc), [&](const std::string&, const std::string&, const std::shared_ptr<oa::Operation>& op) {
    visit(*op);
  });
  // Webhooks come after paths; normalizeOperationTags depends on this order when the first
  // spelling met is the one kept.
  ForEachWebhookOperation(doc, visit);
}

bool SameOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto d = support::text::DecodeRune(text, i);
    // A rune of size zero would leave i where it is and loop forever.
    if (d.Size == 0) break;
    if (d.Rune < 0x80) out += static_cast<char>(LowerRune(d.Rune));
    else if (!d.Valid) out += text[i];
    else support::text::AppendRune(out, LowerRune(d.Rune));
    i += d.Size;
  }
  return out;
}

// The name is not compared, so "Pets" and "pets" can count as one tag. Two null tags are equal, a
// null and a real one are not.
bool tagsContentEqual(const oa::Tag* a, const oa::Tag* b) {
  if (!a || !b) return !a && !b;
  if (!SameOptional(a->Parent, b->Parent) || !SameOptional(a->Kind, b->Kind)) return false;
  if (static_cast<bool>(a->ExternalDocs) != static_cast<bool>(b->ExternalDocs)) return false;
  if (a->ExternalDocs && isReferencedEquivalent(a->ExternalDocs, b->ExternalDocs)) return false;
  if (static_cast<bool>(a->Extensions) != static_cast<bool>(b->Extensions)) return false;
  if (a->Extensions && isReferencedEquivalent(a->Extensions, b->Extensions)) return false;
  return true;
}

std::pair<RenameMap, RenameMap> mergeTagsWithState(mergeState& state, oa::OpenAPI& merged, oa::OpenAPI& incoming,
                                                   const std::string& ns, int counter) {
  // Two maps, because in a conflict the same old name gets a different new one on each side.
  RenameMap mergedRenames, incomingRenames;
  if (incoming.Tags.empty()) return {mergedRenames, incomingRenames};
  // Names that now stand in the merged list, so that a suffixed name never repeats one.
  auto taken = [&](const std::string& name) {
    for (const auto& t : merged.Tags)
      if (t && t->Name == name) return true;
    return false;
  };
  // Tries the candidate, then adds n, then a running number: with n = 2 a taken "Pets_x" becomes
  // "Pets_x_2", then "Pets_x_2_2", then "Pets_x_2_3".
  auto unique = [&](const std::string& candidate, int n) {
    std::string name = candidate;
    for (int k = 1; taken(name); ++k)
      name = k == 1 ? support::Sprintf("%s_%d", candidate, n) : support::Sprintf("%s_%d_%d", candidate, n, k);
    return name;
  };
  for (const auto& t : incoming.Tags) {
    if (!t) continue;
    auto& list = state.tagTracker[FoldCase(t->Name)];
    if (list.empty()) {
      merged.Tags.push_back(t);
      list.push_back({t->Name, ns, false});
      continue;
    }
    // j == list.size() means "none found". The search stops at the first tracked variant that
    // still stands in the merged list, and the incoming tag is compared with that one alone.
    std::size_t j = list.size(), pos = 0;
    for (std::size_t k = 0; k < list.size() && j == list.size(); ++k)
      for (std::size_t p = 0; p < merged.Tags.size(); ++p)
        if (merged.Tags[p] && merged.Tags[p]->Name == list[k].currentName) {
          j = k;
          pos = p;
          break;
        }
    if (j == list.size()) {
      merged.Tags.push_back(t);
      list.push_back({t->Name, ns, false});
      continue;
    }
    // A copy of the pointer, not a reference: the slot may be overwritten below while the old name
    // is still needed.
    const std::shared_ptr<oa::Tag> m = merged.Tags[pos];
    if (tagsContentEqual(m.get(), t.get())) {
      merged.Tags[pos] = t;
      if (m->Name != t->Name) mergedRenames[m->Name] = t->Name;
      list[j] = {t->Name, ns, list[j].suffixed};
      continue;
    }
    // The flag keeps a tag that already got its suffix in an earlier conflict from getting a
    // second one.
    if (!list[j].suffixed) {
      const std::string old = m->Name;
      const int position = static_cast<int>(j) + 1;
      m->Name = unique(old + "_" + disambiguatingSuffix(list[j].ns, position), position);
      mergedRenames[old] = m->Name;
      list[j] = {m->Name, list[j].ns, true};
    }
    const std::string old = t->Name;
    t->Name = unique(old + "_" + disambiguatingSuffix(ns, counter), counter);
    incomingRenames[old] = t->Name;
    merged.Tags.push_back(t);
    list.push_back({t->Name, ns, true});
  }
  return {mergedRenames, incomingRenames};
}

void updateOperationTagRefs(oa::OpenAPI& doc, const RenameMap& renames) {
  if (renames.empty()) return;
  // Several old names may fold to one key: the one that sorts first wins, so runs agree.
  std::map<std::string, std::string> ordered(renames.begin(), renames.end());
  std::unordered_map<std::string, std::string> folded;
  for (const auto& [from, to] : ordered) folded.emplace(FoldCase(from), to);
  // Each reference is looked up once, so a name just written is not renamed again by another
  // entry.
  ForEachAnyOperation(doc, [&](oa::Operation& op) {
    for (std::string& tag : op.Tags)
      if (auto it = folded.find(FoldCase(tag)); it != folded.end()) tag = it->second;
  });
}

void normalizeOperationTags(oa::OpenAPI& doc) {
  std::unordered_map<std::string, std::string> canonical;
  // Declared tags go in first and so decide the spelling; if two fold to one key, the later one
  // wins.
  for (const auto& t : doc.Tags)
    if (t) canonical[FoldCase(t->Name)] = t->Name;
  ForEachAnyOperation(doc, [&](oa::Operation& op) {
    for (std::string& tag : op.Tags) {
      const std::string key = FoldCase(tag);
      if (auto it = canonical.find(key); it != canonical.end()) tag = it->second;
      else canonical.emplace(key, tag);
    }
  });
}

}  // namespace cli::merge
