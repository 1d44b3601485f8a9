// The mark that overlay actions made by the tool carry: the action extension
// `x-vantorel-metadata`, a `ModificationExtension` saying what kind of change the action is and
// how the document read before and after it.
//
//   openapi::overlay::Action a{.Target = target, .Remove = true};
//   core::suggestions::AddModificationExtension(a, {.Type = "remove-invalid", .Before = "<x>", .After = "<y>"});
//   auto mark = core::suggestions::GetModificationExtension(a);   // the record again
//
// Thread-safety: plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "openapi/overlay/overlay.h"

namespace core::suggestions {

inline constexpr std::string_view kModificationExtensionKey = "x-vantorel-metadata";

struct ModificationExtension {
  std::string Type;              // type
  std::string Before;            // before
  std::string After;             // after
  std::int64_t ReviewedAt = 0;   // reviewed_at, omitted when zero
  std::int64_t CreatedAt = 0;    // created_at, omitted when zero
  bool Disabled = false;         // disabled, omitted when false
};

// Stores `ext` on the action under `x-vantorel-metadata`, as a mapping in the field order above.
void AddModificationExtension(::openapi::overlay::Action& action, const ModificationExtension& ext);

// The action's mark, or nothing when it has none, when "type", "before" or "after" is missing
// or not a text, or when "reviewed_at" or "created_at" is present but no integer or
// "disabled" present but no boolean. Other keys are ignored. The record is a copy: the action
// keeps its mark as a YAML value.
std::optional<ModificationExtension> GetModificationExtension(const ::openapi::overlay::Action& action);

}  // namespace core::suggestions
