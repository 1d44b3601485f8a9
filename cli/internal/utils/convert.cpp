/*
 * Copies the document summary and the diagnosis field by field into new platform records, leaving
 * the inputs untouched.
 */
#include "cli/internal/utils/convert.h"

#include <string>

namespace cli::utils {
namespace shared = platform_client::shared;

shared::OASSummary ConvertOASSummary(const core::openapi::Summary& summary) {
  shared::OASSummary out;
  out.Info.Title = summary.Info.Title;
  out.Info.Description = summary.Info.Description;
  std::vector<shared::OASOperation> ops;
  ops.reserve(summary.Operations.size());
  for (const core::openapi::Operation& op : summary.Operations) {
    shared::OASOperation o;
    o.Description = op.Description;
    o.Method = op.Method;
    o.OperationID = op.OperationID;
    o.Path = op.Path;
    o.Tags = op.Tags;
    // An empty override is left unset, so the record tells "no override" apart from an empty name.
    if (!op.GroupOverride.empty()) o.GroupOverride = op.GroupOverride;
    if (!op.MethodNameOverride.empty()) o.MethodNameOverride = op.MethodNameOverride;
    ops.push_back(std::move(o));
  }
  // Assigned even when there are no operations, which gives a list that is present but empty.
  out.Operations = std::move(ops);
  return out;
}

std::vector<shared::Diagnostic> ConvertDiagnosis(const core::suggestions::Diagnosis& diagnosis) {
  std::vector<shared::Diagnostic> out;
  out.reserve(diagnosis.Count());
  // The grouping by kind is flattened: each finding carries its kind's name in `Type`, so two
  // kinds with two and one findings give three entries.
  for (const auto& [kind, findings] : diagnosis) {
    for (const core::suggestions::Diagnostic& d : findings) {
      shared::Diagnostic p;
      p.Message = d.Message;
      p.Path = d.SchemaPath;
      p.Type = kind.Value;
      out.push_back(std::move(p));
    }
  }
  return out;
}

}  // namespace cli::utils
