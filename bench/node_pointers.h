// The JSON pointer of every node of a YAML tree, for comparing places across tools and loads.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "support/yaml/node.h"

namespace bench::pointers {

namespace yaml = support::yaml;

// JSON pointer token escaping.
inline std::string Token(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '~') out += "~0";
    else if (ch == '/') out += "~1";
    else out += ch;
  }
  return out;
}

// Where each node of a tree stands: `at` the pointer of a value node, or for a key node of its
// entry; `scope` what an edit of the node may change (a key node's edit renames its entry, so
// its mapping's pointer).
struct NodePointers {
  std::unordered_map<const yaml::Node*, std::string> at, scope;

  void Add(const yaml::Node* n, const std::string& ptr, int depth = 0) {
    if (!n || depth > 400 || !at.emplace(n, ptr).second) return;
    scope.emplace(n, ptr);
    if (n->Kind == yaml::Kind::Document) {
      for (const auto& c : n->Content) Add(c.get(), ptr, depth + 1);
    } else if (n->Kind == yaml::Kind::Mapping) {
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        const yaml::Node* key = n->Content[i].get();
        if (!key) continue;
        const std::string entry = ptr + "/" + Token(key->Value);
        at.emplace(key, entry);
        scope.emplace(key, ptr);
        Add(n->Content[i + 1].get(), entry, depth + 1);
      }
    } else if (n->Kind == yaml::Kind::Sequence) {
      for (std::size_t i = 0; i < n->Content.size(); ++i) Add(n->Content[i].get(), ptr + "/" + std::to_string(i), depth + 1);
    }
  }
  const std::string* At(const yaml::Node* n) const {
    auto it = at.find(n);
    return it == at.end() ? nullptr : &it->second;
  }
  const std::string* Scope(const yaml::Node* n) const {
    auto it = scope.find(n);
    return it == scope.end() ? nullptr : &it->second;
  }
};

// Whether pointer `p` is `scope` or lies below it ("" is the root: everything lies below it).
inline bool Under(const std::string& p, const std::string& scope) {
  return scope.empty() || p == scope || (p.size() > scope.size() && p.starts_with(scope) && p[scope.size()] == '/');
}

}  // namespace bench::pointers
