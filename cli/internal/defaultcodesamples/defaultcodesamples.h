// Default code samples: plain HTTP-request examples (curl, requests, fetch, ...) for every
// operation of a document, made by a JavaScript program of ours bundled into the executable
// (script/defaultcodesamples.mjs over published npm packages, cmake/defaultcodesamples.cmake)
// and run with the `node` found on the search path. Its standard output, an Overlay document in
// JSON that adds `x-codeSamples` to each operation, becomes the output file.
//
//   if (auto err = defaultcodesamples::DefaultCodeSamples(ctx, "petstore.yaml", "shell", "out.json")) ...
//
// The script is written to a private temporary folder (mode 0700) as a file created exclusively
// with mode 0600, and both are removed on every way out. The output file is written whole once
// `node` succeeded: a failed run leaves an existing file as it was.
//
// Thread-safety: calls may run at once; each has its own temporary folder.
#pragma once

#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"

namespace cli::defaultcodesamples {

// "node" when `node --version` runs and succeeds; else the error asking to install node.
support::Result<std::string> findNodeBinary();

support::Error DefaultCodeSamples(const support::Context& ctx, const std::string& schemaPath,
                                  const std::string& language, const std::string& outputPath);

// The bundled script; an error when this executable was built without it.
support::Result<std::string_view> Script();

}  // namespace cli::defaultcodesamples
