// What writing an unedited document gives, for the model layer's round-trip tests: the text it
// was parsed from, byte for byte; for a tree without a source (or one the JSON writer must
// write anew), as the emitter writes it in the detected indentation or, for a JSON source, as
// the JSON writer writes it in the detected layout.
#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "openapi/json/json.h"
#include "openapi/yml/config.h"
#include "support/yaml/source.h"
#include "support/yaml/yaml.h"

namespace openapi::marshaller::testmodels {

// `document` is the parse of the source (a document node); none when a writer fails.
inline std::optional<std::string> UneditedWrite(const support::yaml::NodePtr& document, const yml::Config& config) {
  if (!document) return std::nullopt;
  if (auto same = support::yaml::UneditedText(*document)) {
    const support::yaml::Source* source = support::yaml::SourceOf(*document);
    if (config.OutputFormat.str() != "json" || (source && source->json)) return std::string(*same);
  }
  if (config.OutputFormat.str() == "json") {
    const support::yaml::NodePtr top = document->Kind == support::yaml::Kind::Document
                                           ? (document->Content.empty() ? nullptr : document->Content[0])
                                           : document;
    std::ostringstream out;
    if (json::YAMLToJSONWithConfig(top, config.IndentationStyle.str() == "tab" ? "\t" : " ", config.Indentation,
                                   config.TrailingNewline, out))
      return std::nullopt;
    return out.str();
  }
  auto emitted = support::yaml::Emit(*document, support::yaml::EmitOptions{config.Indentation});
  if (!emitted) return std::nullopt;
  return *emitted;
}

}  // namespace openapi::marshaller::testmodels
