// libFuzzer target for the schema converter: the input is read as an OpenAPI document
// (without validation) and every component schema and every schema of a parameter, request
// body or response is converted, as a generation run converts them. Each conversion must end
// with a field or an error (a thrown register conflict or internal error counts as an error,
// as the run wrapper turns it into one), never crash, hang or overflow the stack. References
// to other files and URLs are not followed (embedded mode).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "generator/internal/document/document.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/openapi/nestedrefs.h"
#include "generator/internal/schemas/document_schemas.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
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

  generator::subsystem::Subsystem container;
  generator::schemas::PrepareContainer(container, {"additionalProperties", "constsAndDefaults", "nullables",
                                                   "deepObjectParams", "typeOverrides", "uploadStreams",
                                                   "multipartFileContentType", "defaultObjects", "unions"});
  generator::openapi::PopulateFromDocument(ctx, &info, *container.NestedReferences);
  generator::namer::Namer namer(&container);
  generator::schemas::Schemas conv(container.Config, container.Target, &container, &namer);
  (void)generator::schemas::ConvertDocumentSchemas(ctx, conv, info);
  return 0;
}
