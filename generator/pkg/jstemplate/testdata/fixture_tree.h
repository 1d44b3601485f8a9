// The engine's fixture target tree (testdata/tree), packed into generator_test by
// cmake/templates.cmake as the product's tree is packed into the generator, with its scripts
// and inline blocks transpiled by cmake/transpile.cmake (together with the catalogue's
// fixture tree) as the product's are.
#pragma once

#include <memory>
#include <string_view>

#include "generator/pkg/templates/tree.h"

extern "C" {
extern const char vantorel_jstemplate_fixture_tgz[];
extern const char vantorel_jstemplate_fixture_tgz_end[];
extern const char vantorel_fixture_transpiled[];
extern const char vantorel_fixture_transpiled_end[];
}

namespace generator::jstemplate::fixture {

inline std::shared_ptr<const templates::PackedTree> Tree() {
  static const std::shared_ptr<const templates::PackedTree> tree = [] {
    std::string_view data(vantorel_jstemplate_fixture_tgz,
                          static_cast<std::size_t>(vantorel_jstemplate_fixture_tgz_end - vantorel_jstemplate_fixture_tgz));
    auto t = templates::PackedTree::FromArchive(data);
    return t ? *t : nullptr;
  }();
  return tree;
}

inline std::string_view TranspiledScripts() {
  return {vantorel_fixture_transpiled,
          static_cast<std::size_t>(vantorel_fixture_transpiled_end - vantorel_fixture_transpiled)};
}

}  // namespace generator::jstemplate::fixture
