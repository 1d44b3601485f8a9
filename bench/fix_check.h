// The fix check of the corpus: every fix of every finding applied with canned answers, the
// result written, read back and compared with its source.
//
// Node fixes are applied together to one fresh load's tree; the fixes that edit only the model
// go to a second fresh load, which is synced before it is written. Each result is written as
// YAML from its tree and read back with validation; it passes when
//   - it loads, with no error finding that its source lacked (the same rule with the same message
//     or at the same place);
//   - its JSON value differs from the source's only at or below the nodes the fixes edit (for a
//     renamed key, within its mapping);
//   - the rule of each applied fix no longer gives the finding (message and place) it fixed,
//     unless the fix said beforehand that it changes nothing or another fix edited the same node
//     or one above it (an answer written over another fix's text, a node replaced under it);
// and, for a document whose model is known to be written with another value (the corpus
// exclusions), the model fixes' result is not compared by value.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/node_pointers.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/validation/validation.h"
#include "support/yaml/node.h"

namespace bench::fixcheck {

namespace yaml = support::yaml;
using bench::pointers::NodePointers;
using bench::pointers::Token;
namespace rules = openapi::openapi::linter::rules;

// The pointers where two JSON values differ, outermost only (an entry present on one side only,
// an array of another length, another scalar), at most `limit`.
inline void Diff(const nlohmann::json& a, const nlohmann::json& b, const std::string& ptr, std::vector<std::string>& out,
                 std::size_t limit = 50) {
  if (out.size() >= limit) return;
  if (a.type() != b.type()) {
    out.push_back(ptr);
  } else if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it) {
      const std::string p = ptr + "/" + Token(it.key());
      auto other = b.find(it.key());
      if (other == b.end()) out.push_back(p);
      else Diff(*it, *other, p, out, limit);
    }
    for (auto it = b.begin(); it != b.end(); ++it)
      if (!a.contains(it.key())) out.push_back(ptr + "/" + Token(it.key()));
  } else if (a.is_array()) {
    if (a.size() != b.size()) {
      out.push_back(ptr);
    } else {
      for (std::size_t i = 0; i < a.size(); ++i) Diff(a[i], b[i], ptr + "/" + std::to_string(i), out, limit);
    }
  } else if (a != b) {
    out.push_back(ptr);
  }
}


// Answers a person might give, one per prompt: the first choice, or a text that fits the question.
inline std::vector<std::string> CannedAnswers(const openapi::validation::Fix& fix) {
  std::vector<std::string> out;
  for (const auto& p : fix.Prompts()) {
    const std::string& m = p.Message;
    if (p.Type == rules::PromptTypeChoice) out.push_back(p.Choices.empty() ? "" : p.Choices.front());
    else if (m.find("URL") != std::string::npos) out.push_back("https://api.test");
    else if (m.find("email") != std::string::npos) out.push_back("team@api.test");
    else if (m.find("Minimum") != std::string::npos) out.push_back("0");
    else if (m.find("Maximum") != std::string::npos) out.push_back("1000000");
    else out.push_back("canned answer");
  }
  return out;
}

// The node a fix edits (its scope is that node's), or for a model edit the pointer of the part of
// the document it changes. False for a fix type this check does not know.
inline bool FixScope(const openapi::validation::Fix& fix, const NodePointers& where, std::string& scope) {
  auto of = [&](const yaml::NodePtr& n) {
    const std::string* s = n ? where.Scope(n.get()) : nullptr;
    scope = s ? *s : std::string();  // a node outside the tree: anything may change
    return true;
  };
  using namespace rules;
  if (auto* f = dynamic_cast<const addErrorResponseFix*>(&fix)) return of(f->responsesNode);
  if (auto* f = dynamic_cast<const addRetryAfterHeaderFix*>(&fix)) return of(f->responseNode);
  if (auto* f = dynamic_cast<const addDescriptionFix*>(&fix)) return of(f->targetNode);
  if (auto* f = dynamic_cast<const addContactFix*>(&fix)) return of(f->infoNode);
  if (auto* f = dynamic_cast<const addLicenseFix*>(&fix)) return of(f->infoNode);
  if (auto* f = dynamic_cast<const addLicenseURLFix*>(&fix)) return of(f->licenseNode);
  if (auto* f = dynamic_cast<const addOperationTagFix*>(&fix)) return of(f->operationNode);
  if (auto* f = dynamic_cast<const addContactPropertyFix*>(&fix)) return of(f->contactNode);
  if (auto* f = dynamic_cast<const replaceServerURLFix*>(&fix)) return of(f->urlNode);
  if (auto* f = dynamic_cast<const setIntegerFormatFix*>(&fix)) return of(f->schemaNode);
  if (auto* f = dynamic_cast<const setNumericPropertyFix*>(&fix)) return of(f->schemaNode);
  if (auto* f = dynamic_cast<const setIntegerLimitsFix*>(&fix)) return of(f->schemaNode);
  if (auto* f = dynamic_cast<const removeUnusedComponentFix*>(&fix)) {
    of(f->parentMapNode);
    scope += "/" + Token(f->componentName);
    return true;
  }
  if (auto* f = dynamic_cast<const addPathParameterFix*>(&fix)) return of(f->operationNode);
  if (auto* f = dynamic_cast<const removeDuplicateEnumFix*>(&fix)) return of(f->enumNode);
  if (auto* f = dynamic_cast<const removeNullableFix*>(&fix)) return of(f->schemaNode);
  if (auto* f = dynamic_cast<const removeTrailingSlashFix*>(&fix)) return of(f->node);
  if (auto* f = dynamic_cast<const removeHostTrailingSlashFix*>(&fix)) return of(f->node);
  if (auto* f = dynamic_cast<const sortTagsFix*>(&fix)) return of(f->tagsNode);
  if (auto* f = dynamic_cast<const setAdditionalPropertiesFalseFix*>(&fix)) return of(f->node);
  if (auto* f = dynamic_cast<const appendRFC8725Fix*>(&fix)) return of(f->schemeNode);
  if (auto* f = dynamic_cast<const upgradeToHTTPSFix*>(&fix)) return of(f->node);
  if (dynamic_cast<const addServerFix*>(&fix)) return scope = "/servers", true;
  if (dynamic_cast<const addInfoDescriptionFix*>(&fix)) return scope = "/info", true;
  if (dynamic_cast<const addGlobalTagFix*>(&fix)) return scope = "/tags", true;
  return false;
}

// Whether a fix says it would change nothing (a `ChangeDescriber` with nothing before and after:
// a URL that is no http URL, a path key that would collide with another).
inline bool SaysNoChange(const openapi::validation::Fix& fix) {
  const auto* d = dynamic_cast<const rules::ChangeDescriber*>(&fix);
  if (!d) return false;
  const auto [before, after] = d->DescribeChange();
  return before.empty() && after.empty();
}

// What identifies a finding across a round trip: rule, message and place.
inline std::string FindingKey(const openapi::validation::Error& f, const NodePointers& where) {
  const std::string* at = f.Node ? where.At(f.Node.get()) : nullptr;
  return f.Rule + " " + (at ? *at : std::string("?")) + " " + f.UnderlyingError.Message();
}

// The error findings of a load, by rule and message and by rule and place (a fix may change the
// text a message quotes, or the key of an entry above the finding's node).
struct ErrorFindings {
  std::map<std::string, std::size_t> by_text, by_place;

  ErrorFindings(const std::vector<support::Error>& findings, const yaml::Node* root) {
    NodePointers where;
    where.Add(root, "");
    for (const auto& e : findings) {
      const auto* f = support::As<openapi::validation::Error>(e);
      if (!f) {
        ++by_text["(no finding) " + e.Message()];
      } else if (f->Severity == openapi::validation::SeverityError) {
        ++by_text[f->Rule + " " + f->UnderlyingError.Message()];
        const std::string* at = f->Node ? where.At(f->Node.get()) : nullptr;
        ++by_place[f->Rule + " " + (at ? *at : std::string("?"))];
      }
    }
  }
};

// The error findings of `after` that `before` lacks, as texts: each finding of `after` is taken
// as one of `before` with the same rule and message, or else with the same rule and place.
inline std::vector<std::string> NewErrorFindings(ErrorFindings before, const std::vector<support::Error>& after,
                                                 const yaml::Node* root) {
  NodePointers where;
  where.Add(root, "");
  std::vector<std::string> out;
  auto take = [](std::map<std::string, std::size_t>& m, const std::string& key) {
    auto it = m.find(key);
    if (it == m.end() || it->second == 0) return false;
    --it->second;
    return true;
  };
  for (const auto& e : after) {
    const auto* f = support::As<openapi::validation::Error>(e);
    if (!f) {
      if (!take(before.by_text, "(no finding) " + e.Message())) out.push_back(e.Message());
      continue;
    }
    if (f->Severity != openapi::validation::SeverityError) continue;
    const std::string text = f->Rule + " " + f->UnderlyingError.Message();
    const std::string* at = f->Node ? where.At(f->Node.get()) : nullptr;
    if (!take(before.by_text, text) && !take(before.by_place, f->Rule + " " + (at ? *at : std::string("?"))))
      out.push_back(text);
  }
  return out;
}

}  // namespace bench::fixcheck
