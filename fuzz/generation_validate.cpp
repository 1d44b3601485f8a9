// libFuzzer target for generation validation (generator/internal/validation/validator.h): any
// input that loads as an OpenAPI document is validated with "vantorel-recommended", with valid
// operations asked for. The run must end without a crash, every rule must report findings
// only (a plain error in the error list is a rule that failed), the operation lists must not
// overlap, and the HTML report of the result must render.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "generator/internal/document/document.h"
#include "generator/internal/validation/validator.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"

namespace {

namespace gval = generator::validation;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "generation_validate: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const support::Context ctx = generator::document::WithEmbedded(support::Background());  // no external files
  auto loaded = openapi::openapi::UnmarshalBytes(ctx, text);
  if (!loaded || !loaded->first) return 0;
  auto validator = gval::NewValidator(nullptr, gval::kRulesetRecommended,
                                      {gval::WithParseValidOperations(), gval::WithHomeDir("/nonexistent")});
  if (!validator) Fail("no validator", validator.error().Message());
  generator::document::DocumentInfo info{
      .Doc = loaded->first, .Schema = std::string(text), .SchemaPath = "", .IsRemote = false, .Validator = nullptr};
  auto result = (*validator)->ValidateDocument(ctx, info, loaded->second, "go", "go", "GA");
  if (!result) Fail("no result", "");
  for (const support::Error& e : result->Errors()) {
    const auto* v = support::As<generator::errors::ValidationError>(e);
    if (!v) Fail("plain error", e.Message());
    if (v->Cause) Fail("rule failure", e.Message());
  }
  const auto valid = result->GetValidOperations();
  std::set<std::string> seen(valid.begin(), valid.end());
  for (const std::string& id : result->GetInvalidOperations()) {
    if (seen.contains(id)) Fail("operation both valid and invalid", id);
  }
  if (result->GenerateReport().empty()) Fail("empty report", "");
  return 0;
}
