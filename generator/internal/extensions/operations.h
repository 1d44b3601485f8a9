// Records of the operation and parameter readers of `Extensions` (extensions.h): public
// exports, React hooks, documentation rate limits, response filters and the parameter
// switches (renames, empty query values, reserved characters).
//
//   auto exports = ext.HandlePublicExportsExtension(schema->GetExtensions().get());  // normalised, unique
//   auto hook = ext.HandleReactHookExtension(op.get());                              // type "infer" by default
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"

namespace generator::extensions {

// "model" (stored as empty) or "input".
using PublicExportRepresentation = std::string;

struct PublicExport {
  std::string Group;
  std::string Name;
  PublicExportRepresentation Representation;

  // The three texts trimmed, "model" stored as empty.
  PublicExport Normalize() const;
  bool IsZero() const;
  bool Input() const { return Representation == "input"; }
  // Group, name and representation joined by the byte 0x01: equal keys are one export.
  std::string Key() const;
};
VANTOREL_DECLARE(PublicExport);

struct ReactHookQueryKey {
  bool IncludeRequestBody = false;
};
VANTOREL_DECLARE(ReactHookQueryKey);

struct ReactHook {
  bool Disabled = false;
  std::string Name;
  std::string Type;  // "infer" (default), "query" or "mutation"
  std::optional<ReactHookQueryKey> QueryKey;
};
VANTOREL_DECLARE(ReactHook);

struct WindowStrategy {
  std::int64_t Rate = 0;
  std::string Period;
};
VANTOREL_DECLARE(WindowStrategy);

struct RateLimit {
  std::string Strategy;
  std::optional<WindowStrategy> SlidingWindow;
  std::string Identifier;
  std::string Description;
};
VANTOREL_DECLARE(RateLimit);

}  // namespace generator::extensions
