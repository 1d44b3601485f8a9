// The hidden `schema` command: prints the JSON Schemas of the configuration files.
//
//   vantorel schema gen        # the schema of gen.yaml
//   vantorel schema workflow   # the schema of workflow.yaml
//
// Editors with a YAML language server validate and complete these files against them; the
// build also writes them beside the executable (schemas/gen.yaml.json and
// schemas/workflow.yaml.json). The schemas come from the records' descriptions
// (config/schema/schema.h).
//
// Thread-safety: the command's thread only.
#pragma once

#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

support::Error schemaInit(support::cli::Command& root, const RegistrationContext& rc);

}  // namespace cli::cmd
