// The change comparison on real documents, for `make corpus`: a document against a second
// parse of itself finds nothing, and against the same parse with one generated edit per kind
// of rule (an operation removed, a path removed, a path added, a required and an optional query
// parameter added, a success response removed, an operation id changed) it finds that edit
// with the verdict and the rule it must have. Each edit is undone after its comparison, so one
// parse serves every edit.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/changes/compare.h"
#include "core/changes/model.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace bench {

struct DiffCounts {
  std::size_t documents = 0, self_clean = 0, edits = 0, verdict_ok = 0;
};

namespace corpus_diff {

namespace yaml = support::yaml;
namespace ch = core::changes;
using NodePtr = yaml::NodePtr;

inline NodePtr Value(const NodePtr& map, std::string_view key) {
  if (!map || map->Kind != yaml::Kind::Mapping) return nullptr;
  for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) {
    if (map->Content[i]->Kind == yaml::Kind::Scalar && map->Content[i]->Value == key) return map->Content[i + 1];
  }
  return nullptr;
}

inline NodePtr Snippet(std::string_view text) {
  auto parsed = yaml::Parse(text);
  if (!parsed) return nullptr;
  NodePtr n = *parsed;
  while (n && n->Kind == yaml::Kind::Document && !n->Content.empty()) n = n->Content.front();
  return n;
}

inline NodePtr Key(std::string_view text) {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Scalar;
  n->Value = std::string(text);
  return n;
}

inline bool IsMethod(std::string_view key) {
  return key == "get" || key == "put" || key == "post" || key == "delete" || key == "patch" || key == "options" ||
         key == "head" || key == "trace";
}

// The first operation of the document: its path item and the index of its key there.
struct OperationAt {
  NodePtr Item;
  std::size_t KeyIndex = 0;
  NodePtr Operation() const { return Item->Content[KeyIndex + 1]; }
};

inline std::vector<OperationAt> Operations(const NodePtr& root) {
  std::vector<OperationAt> out;
  NodePtr paths = Value(root, "paths");
  if (!paths || paths->Kind != yaml::Kind::Mapping) return out;
  for (std::size_t i = 0; i + 1 < paths->Content.size(); i += 2) {
    NodePtr item = paths->Content[i + 1];
    if (!item || item->Kind != yaml::Kind::Mapping) continue;
    for (std::size_t k = 0; k + 1 < item->Content.size(); k += 2) {
      if (IsMethod(item->Content[k]->Value) && item->Content[k + 1]->Kind == yaml::Kind::Mapping) {
        out.push_back({item, k});
      }
    }
  }
  return out;
}

// One edit: what it changes, with the container it changed and that container's content before.
struct Undo {
  NodePtr Container;
  std::vector<NodePtr> Content;
};

struct Edit {
  std::string_view Rule;
  ch::Level Level;
  // Applies the edit to the document; false when the document has nothing to apply it to.
  std::function<bool(const NodePtr& root, Undo& undo)> Apply;
};

inline bool Save(const NodePtr& container, Undo& undo) {
  if (!container) return false;
  undo = {container, container->Content};
  return true;
}

inline bool AddParameter(const NodePtr& root, Undo& undo, bool required) {
  const auto ops = Operations(root);
  if (ops.empty()) return false;
  NodePtr op = ops.front().Operation();
  NodePtr param = Snippet(std::string("{name: vantorel_corpus_edit, in: query, ") + (required ? "required: true, " : "") +
                          "schema: {type: string}}");
  NodePtr params = Value(op, "parameters");
  if (params && params->Kind != yaml::Kind::Sequence) return false;
  if (params) {
    Save(params, undo);
    params->Content.push_back(param);
    return true;
  }
  Save(op, undo);
  auto seq = std::make_shared<yaml::Node>();
  seq->Kind = yaml::Kind::Sequence;
  seq->Content.push_back(param);
  op->Content.push_back(Key("parameters"));
  op->Content.push_back(seq);
  return true;
}

inline const std::vector<Edit>& Edits() {
  static const std::vector<Edit> edits = {
      {"operation-removed", ch::Level::Breaking,
       [](const NodePtr& root, Undo& undo) {
         const auto ops = Operations(root);
         if (ops.empty() || !Save(ops.front().Item, undo)) return false;
         auto& c = ops.front().Item->Content;
         c.erase(c.begin() + static_cast<long>(ops.front().KeyIndex), c.begin() + static_cast<long>(ops.front().KeyIndex) + 2);
         return true;
       }},
      {"path-removed", ch::Level::Breaking,
       [](const NodePtr& root, Undo& undo) {
         NodePtr paths = Value(root, "paths");
         if (!paths || paths->Kind != yaml::Kind::Mapping) return false;
         for (std::size_t i = 0; i + 1 < paths->Content.size(); i += 2) {
           if (paths->Content[i]->Value.starts_with("/")) {
             Save(paths, undo);
             paths->Content.erase(paths->Content.begin() + static_cast<long>(i),
                                  paths->Content.begin() + static_cast<long>(i) + 2);
             return true;
           }
         }
         return false;
       }},
      {"path-added", ch::Level::Info,
       [](const NodePtr& root, Undo& undo) {
         NodePtr paths = Value(root, "paths");
         if (!paths || paths->Kind != yaml::Kind::Mapping || !Save(paths, undo)) return false;
         paths->Content.push_back(Key("/vantorel-corpus-edit"));
         paths->Content.push_back(Snippet("{get: {responses: {'200': {description: ok}}}}"));
         return true;
       }},
      {"required-parameter-added", ch::Level::Breaking,
       [](const NodePtr& root, Undo& undo) { return AddParameter(root, undo, true); }},
      {"parameter-added", ch::Level::Info,
       [](const NodePtr& root, Undo& undo) { return AddParameter(root, undo, false); }},
      {"success-response-removed", ch::Level::Breaking,
       [](const NodePtr& root, Undo& undo) {
         for (const OperationAt& at : Operations(root)) {
           NodePtr responses = Value(at.Operation(), "responses");
           if (!responses || responses->Kind != yaml::Kind::Mapping) continue;
           for (std::size_t i = 0; i + 1 < responses->Content.size(); i += 2) {
             if (!responses->Content[i]->Value.starts_with("2")) continue;
             Save(responses, undo);
             responses->Content.erase(responses->Content.begin() + static_cast<long>(i),
                                      responses->Content.begin() + static_cast<long>(i) + 2);
             return true;
           }
         }
         return false;
       }},
      {"operation-id-changed", ch::Level::Warning,
       [](const NodePtr& root, Undo& undo) {
         for (const OperationAt& at : Operations(root)) {
           NodePtr op = at.Operation();
           for (std::size_t i = 0; i + 1 < op->Content.size(); i += 2) {
             if (op->Content[i]->Value != "operationId" || op->Content[i + 1]->Kind != yaml::Kind::Scalar) continue;
             Save(op, undo);
             op->Content[i + 1] = Key(op->Content[i + 1]->Value + "VantorelCorpusEdit");
             return true;
           }
         }
         return false;
       }},
  };
  return edits;
}

inline bool Judged(const ch::ChangeRecord* r, std::string_view rule, ch::Level level) {
  return ch::CountChanges(r, [&](const ch::Change& c) { return c.RuleId == rule && c.Level == level; }) > 0;
}

}  // namespace corpus_diff

// `base` and `other` are two parses of one document's text (their top mappings); `other` is
// edited and restored. A verdict is right when the summary's breaking count is above zero for
// exactly the breaking edits and some change carries the edit's rule at its level.
inline void DiffDocument(const std::string& rel, const core::changes::ParsedDocument& base,
                         const support::yaml::NodePtr& other, DiffCounts& c) {
  namespace cd = corpus_diff;
  namespace ch = core::changes;
  ++c.documents;
  const ch::ParsedDocument edited{.Root = other};
  if (!ch::CompareDocuments(base, edited).Changes) ++c.self_clean;
  for (const cd::Edit& edit : cd::Edits()) {
    cd::Undo undo;
    if (!edit.Apply(other, undo)) continue;
    ++c.edits;
    const auto cmp = ch::CompareDocuments(base, edited);
    undo.Container->Content = std::move(undo.Content);
    const bool breaking = ch::TotalBreakingChanges(cmp.Changes.get()) > 0;
    if (breaking == (edit.Level == ch::Level::Breaking) && cd::Judged(cmp.Changes.get(), edit.Rule, edit.Level)) {
      ++c.verdict_ok;
    } else if (c.edits - c.verdict_ok <= 20) {
      std::fprintf(stderr, "corpus: diff: %s: the edit %s is not judged so\n", rel.c_str(), std::string(edit.Rule).c_str());
    }
  }
}

}  // namespace bench
