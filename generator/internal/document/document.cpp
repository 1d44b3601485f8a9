#include "generator/internal/document/document.h"

#include "openapi/validation/validation.h"

namespace generator::document {

bool IsEmbedded(const support::Context& ctx) { return ctx.Value(kIsEmbedded) != nullptr; }
bool HasExecutionContext(const support::Context& ctx) { return ctx.Value(kExecutionContext) != nullptr; }
support::Context WithEmbedded(const support::Context& ctx) { return support::WithValue(ctx, kIsEmbedded, true); }
support::Context WithExecutionContext(const support::Context& ctx) {
  return support::WithValue(ctx, kExecutionContext, true);
}

::openapi::references::ResolveOptions DocumentInfo::GetResolutionOptions(const support::Context& ctx) const {
  ::openapi::references::ResolveOptions out;
  out.RootDocument = support::reflect::AnyValue(Doc.get());
  out.TargetLocation = SchemaPath;
  out.DisableExternalRefs = IsEmbedded(ctx);
  out.SkipValidation = false;
  return out;
}

SplitFindings SplitFindingsBySeverity(const std::vector<support::Error>& findings) {
  SplitFindings out;
  for (const support::Error& f : findings) {
    const auto* finding = support::As<::openapi::validation::Error>(f);
    const bool minor = finding && (finding->Severity == ::openapi::validation::SeverityWarning ||
                                   finding->Severity == ::openapi::validation::SeverityHint);
    (minor ? out.first : out.second).push_back(f);
  }
  return out;
}

}  // namespace generator::document
