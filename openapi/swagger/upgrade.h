// The upgrade of a loaded Swagger 2.0 document to a new OpenAPI 3.0.0 document.
//
//   auto loaded = swagger::Unmarshal(ctx, in);
//   auto upgraded = swagger::Upgrade(ctx, loaded->first.get());   // never an error
//   marshaller::Marshal(ctx, support::reflect::AnyRef::Of(**upgraded), out);
//
// The result is built in code (no YAML tree stands behind its objects), so the model layer's
// `Marshal` writes it from its values. It shares texts' nodes, example, default and extension
// nodes and every schema object (`definitions`, body and response schemas) with the Swagger
// document instead of copying them; the final schema pass therefore also changes the schemas
// the Swagger document holds: references into `#/definitions/` point into
// `#/components/schemas/`, `type: file` reads `type: string` with `format: binary`, and a
// discriminator written as a property name becomes a discriminator object.
//
// Component names. OpenAPI 3.0 allows only `^[a-zA-Z0-9.\-_]+$` as component keys. A name of
// `definitions`, `parameters`, `responses` or `securityDefinitions` outside that set gets a
// new name in which every other character is "_" (with "_2", "_3", ... after it when that
// name is taken), and every reference to it (decoded from "~1", "~0" and percent escapes
// first), every security requirement naming it and every discriminator whose values named
// the schema follow.
//
// Thread-safety: the upgrade runs in the caller's thread and takes no locks; the Swagger
// document must not be used by another task meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "openapi/openapi/openapi.h"
#include "openapi/swagger/swagger.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::swagger {

// Where the document comes from, for its references to other files.
struct UpgradeOptions {
  // The document's path: relative references to other files are read against its folder.
  std::string Location;
  // Reads a file a reference names (a path joined to the folder of `Location`). Null: no other
  // file is read, and references to parameters and responses of other files stay as written.
  std::function<support::Result<std::string>(const std::string& path)> ReadFile;
};

// A new OpenAPI 3.0.0 document for `doc`; null (and no error) for a null document. The
// upgrade has no failure of its own: the error result is always empty.
//
// Parameters and responses that `doc` takes from other Swagger files ("common.yaml#/parameters/Limit")
// are read through `opts.ReadFile`, converted and added to the components (a name taken
// already gets "_2", "_3", ...), since the other file holds Swagger objects that an OpenAPI
// reader would misread; references to schemas of other files stay, rebased where needed.
support::Result<std::shared_ptr<openapi::OpenAPI>> Upgrade(const support::Context& ctx, const Swagger* doc,
                                                           const UpgradeOptions& opts = {});

}  // namespace openapi::swagger
