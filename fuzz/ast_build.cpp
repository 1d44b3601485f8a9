// libFuzzer target for the AST builder: the input is read as an OpenAPI document (without
// validation) and its AST is built as a validation-only generation run builds it, for a target
// that supports every feature (so that every branch of the builder is reached). The build must
// end with an AST or an error (a thrown internal error counts as an error, as the run wrapper
// turns it into one), never crash, hang or overflow the stack. References to other files and
// URLs are not followed (embedded mode).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/internal/document/document.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const ::openapi::openapi::UnmarshalOption skip[] = {::openapi::openapi::WithSkipValidation()};
  const support::Context ctx = generator::document::WithEmbedded(support::Context());
  auto loaded = ::openapi::openapi::UnmarshalBytes(ctx, input, skip);
  if (!loaded || !loaded->first) return 0;

  generator::document::DocumentInfo info;
  info.Doc = loaded->first;
  info.Schema = std::string(input);
  info.SchemaPath = "specs/api.yaml";
  (void)generator::generate::testing::BuildValidationOnly(ctx, info);
  return 0;
}
