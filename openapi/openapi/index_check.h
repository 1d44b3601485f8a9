// A consistency check of the document index against its document, used by the package's
// tests and by the corpus run; it builds the index and only reads the document.
//
// It checks that the build ends; that every entry whose location begins at the document (its
// first step is owned by the document root) points by its JSON pointer at the node of its
// object; that no object stands twice in the inline, component and external lists of its kind;
// and, when every `$ref` of the document stays inside it, that every `$ref` outside examples,
// defaults and extensions is in a references list or in a resolution finding.
//
//   IndexCheck c = CheckIndex(doc, "specs/openapi.yaml");
//   if (!c.problems.empty()) report(c.problems.front());
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "openapi/openapi/fwd.h"

namespace openapi::openapi {

struct IndexCheck {
  bool built = false;
  bool singleFile = false;   // every `$ref` stays inside the document
  std::size_t entries = 0;   // entries compared with their nodes
  std::size_t references = 0;  // `$ref`s of the document checked
  std::int64_t circularValid = 0;
  std::int64_t circularInvalid = 0;
  std::vector<std::string> problems;
};

// Builds the index of `doc` (at `location`; files are read from the disk relative to it, URLs
// are refused: the check runs offline) and checks it.
IndexCheck CheckIndex(const std::shared_ptr<OpenAPI>& doc, const std::string& location);

}  // namespace openapi::openapi
