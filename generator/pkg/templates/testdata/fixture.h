// The catalogue's fixture tree (testdata/tree), packed into generator_test at build time by
// cmake/templates.cmake exactly as the product's tree is packed into the generator.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "generator/internal/executor/executor.h"
#include "generator/internal/types/templates.h"
#include "generator/pkg/templates/tree.h"

extern "C" {
extern const char vantorel_fixture_templates_tgz[];
extern const char vantorel_fixture_templates_tgz_end[];
}

namespace generator::templates::fixture {

inline std::string_view PackedData() {
  return {vantorel_fixture_templates_tgz,
          static_cast<std::size_t>(vantorel_fixture_templates_tgz_end - vantorel_fixture_templates_tgz)};
}

inline std::shared_ptr<const PackedTree> Tree() {
  static const std::shared_ptr<const PackedTree> tree = [] {
    auto t = PackedTree::FromArchive(PackedData());
    return t ? *t : nullptr;
  }();
  return tree;
}

// Installs the fixture tree as the process's tree for the scope, with `VANTOREL_DEBUG` as
// given (null: unset), and restores both after; the script transpile cache is emptied on
// both sides.
class Scope {
 public:
  explicit Scope(const char* debug = nullptr) {
    if (const char* old = std::getenv("VANTOREL_DEBUG")) saved_ = old, hadDebug_ = true;
    if (debug) setenv("VANTOREL_DEBUG", debug, 1);
    else unsetenv("VANTOREL_DEBUG");
    // Transpiled scripts are cached by their path in the tree: another tree's copies must go.
    executor::ClearTranspileCache();
    types::SetTemplateTree(Tree());
  }
  ~Scope() {
    types::SetTemplateTree(nullptr);
    executor::ClearTranspileCache();
    if (hadDebug_) setenv("VANTOREL_DEBUG", saved_.c_str(), 1);
    else unsetenv("VANTOREL_DEBUG");
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::string saved_;
  bool hadDebug_ = false;
};

}  // namespace generator::templates::fixture
