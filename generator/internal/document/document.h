// The loaded document of a run: its bytes, path, model and the validator that checked it, and
// the run-wide context markers.
//
// Context markers: a value under `kIsEmbedded` marks embedded mode (the generator runs inside
// another host, such as the language server, without an output tree of its own); a value
// under `kExecutionContext` marks a run that carries an execution context. Only whether a
// value is present matters.
//
//   auto ctx = document::WithEmbedded(parent);
//   auto opts = info.GetResolutionOptions(ctx);   // external references disabled
//
// Thread-safety: a `DocumentInfo` is filled by the run's task and read by everything after.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "openapi/openapi/openapi.h"
#include "openapi/references/resolution.h"
#include "support/context.h"

namespace generator::document {

inline constexpr support::ContextKey<bool> kIsEmbedded{"vantorel.is_embedded"};
inline constexpr support::ContextKey<bool> kExecutionContext{"vantorel.execution_context"};

bool IsEmbedded(const support::Context& ctx);
bool HasExecutionContext(const support::Context& ctx);
support::Context WithEmbedded(const support::Context& ctx);
support::Context WithExecutionContext(const support::Context& ctx);

// The findings split as the schema conversion reads them: first the validation findings of
// severity "warning" or "hint", then everything else (other findings, plain errors), each list
// in the given order.
using SplitFindings = std::pair<std::vector<support::Error>, std::vector<support::Error>>;
SplitFindings SplitFindingsBySeverity(const std::vector<support::Error>& findings);

// The generation validator that checked the document (kept for later questions about it).
class Validator {
 public:
  virtual ~Validator() = default;
  // The findings of a resolution after the lint configuration's filters, split into warnings
  // and hints, then errors. Without filters of its own a validator only splits them.
  virtual SplitFindings FilterErrors(const std::vector<support::Error>& findings) const {
    return SplitFindingsBySeverity(findings);
  }
};

struct DocumentInfo {
  std::shared_ptr<::openapi::openapi::OpenAPI> Doc;
  std::string Schema;  // the document's bytes
  std::string SchemaPath;
  bool IsRemote = false;
  std::shared_ptr<document::Validator> Validator;

  // Root document `Doc`, target location `SchemaPath`, no target document, external
  // references disabled exactly in embedded mode (the reference layer's limits apply
  // otherwise), no virtual file system or HTTP client of its own, validation not skipped.
  ::openapi::references::ResolveOptions GetResolutionOptions(const support::Context& ctx) const;
};

}  // namespace generator::document
