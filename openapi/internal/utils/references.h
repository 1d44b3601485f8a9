// Classification of references and joining them onto a base.
//
// A reference (a `$ref` value or the location of a document) is an absolute URL, a file path
// in either slash convention, or a bare fragment. `ClassifyReference` decides which, once, and
// the classification joins relative references onto it the way its kind needs: URLs by RFC 3986
// resolution, file paths lexically (a base with backslashes only is joined Windows-style), a
// fragment onto the base's own document.
//
//   auto base = utils::ClassifyReference("specs/api.yaml");        // a file path
//   base->JoinWith("../common/pet.yaml");                            // "common/pet.yaml"
//   base->JoinWith("#/components/schemas/Pet");                      // "specs/api.yaml#/components/schemas/Pet"
//   utils::ClassifyReference("https://example.com/specs/api.yaml")->JoinWith("../common.yaml");
//                                                                    // "https://example.com/common.yaml"
//
// Classification: a reference with a scheme is a URL, except a one-letter scheme in a text
// with a backslash (a drive-letter path, "C:\specs\api.yaml"), which is a file path; without a
// scheme a text beginning with "#" is a fragment; anything else is a file path. Texts are
// parsed through the process-wide URL cache. Errors: "empty reference", "invalid reference
// format: %w"; joining onto a URL: "invalid base URL: %w", "invalid relative URL: %w".
//
// Thread-safety: classifications are plain values; the functions are safe to call from any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/url/url.h"

namespace openapi::utils {

enum class ReferenceType : int {
  Unknown = 0,  // only in a classification not made by ClassifyReference
  URL = 1,
  FilePath = 2,
  Fragment = 3,
};

struct ReferenceClassification {
  ReferenceType Type = ReferenceType::Unknown;
  bool IsURL = false;
  bool IsFile = false;
  bool IsFragment = false;
  std::string Original;  // the reference exactly as given
  std::optional<support::url::URL> ParsedURL;  // set for URLs only

  // `ref` joined onto this reference as the base.
  support::Result<std::string> JoinWith(std::string_view ref) const;
};

support::Result<ReferenceClassification> ClassifyReference(std::string_view ref);

}  // namespace openapi::utils
