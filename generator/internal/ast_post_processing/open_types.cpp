/*
 * Decides which enums and unions accept values unknown at generation time, by setting their open
 * flags from the settings map. Both passes open by setting only types used in responses, and the
 * unknown-values extension on a type takes precedence over the setting. The union pass reads the
 * discriminator, so an inferred one counts only if inference ran earlier. A union left closed for
 * want of a discriminator may also be reported to the log.
 */
#include "generator/internal/ast_post_processing/open_types.h"

#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/typedef.h"
#include "generator/pkg/logging/logging.h"
#include "support/errors.h"
#include "support/format.h"

namespace generator::ast_post_processing {

namespace dt = ast::datatypes;

namespace {

using WordSet = std::set<std::string, std::less<>>;

// Day and month names: an enum of exactly these values is complete and stays closed.
const std::array<WordSet, 4>& SpecialCasePatterns() {
  // Entries must be lower case, because values are lowered before the lookup.
  static const std::array<WordSet, 4> patterns = {
      WordSet{"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"},
      WordSet{"mon", "tue", "wed", "thu", "fri", "sat", "sun"},
      WordSet{"january", "february", "march", "april", "may", "june", "july", "august", "september", "october",
              "november", "december"},
      WordSet{"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"},
  };
  return patterns;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: passing a negative char to tolower is undefined behaviour.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool HasUnknownValuesKey(const ast::TypeDef* t) { return t->Extensions && t->Extensions->Has(kUnknownValuesExtension); }

const std::string* TextSetting(const support::reflect::AnyValue& v) { return v.As<std::string>(); }
// Only a boolean true counts; the text true does not.
bool IsTrue(const support::reflect::AnyValue& v) {
  const bool* b = v.As<bool>();
  return b != nullptr && *b;
}
bool IsTaggedOnly(const support::reflect::AnyValue& v) {
  const std::string* s = TextSetting(v);
  return s != nullptr && *s == "tagged-only";
}

}  // namespace

// Case and order do not matter: Sun, Mon and the other five short names match in any order. Mon
// and Tue alone fail the size check against every set, so a partial list is not treated as
// complete.
bool matchesSpecialCasePattern(const std::vector<std::string>& values) {
  if (values.empty()) return false;
  for (const WordSet& set : SpecialCasePatterns()) {
    if (values.size() != set.size()) continue;
    bool all = true;
    for (const std::string& v : values) {
      if (!set.contains(Lower(v))) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

// An enum opened here no longer has a primitive type for the discriminator search, so a later
// inference could not use it as a tag. An enum of fewer than two values stays closed.
void markEnumAsOpenIfNeeded(ast::TypeDef* type) {
  if (type == nullptr || type->Type != dt::EnumT || !type->Enum) return;
  if (!type->UsedInResponse) return;
  if (type->Enum->Values.size() < 2) return;
  // The mere presence of the extension is enough to skip the enum, whatever its value.
  if (HasUnknownValuesKey(type)) return;
  if (matchesSpecialCasePattern(type->Enum->Values)) return;
  type->Enum->Open = true;
}

void MarkOpenEnums(const ast::TypeDefs& types, const Settings& settings) {
  auto it = settings.find(std::string(kForwardCompatibleEnumsKey));
  // A missing key, or anything but the boolean true, turns the pass off.
  if (it == settings.end() || !IsTrue(it->second)) return;
  for (ast::TypeDef* t : types) markEnumAsOpenIfNeeded(t);
}

void markDiscriminatedUnionAsOpenIfNeeded(ast::TypeDef* type, const support::reflect::AnyValue& setting) {
  if (type == nullptr || type->Type != dt::Union) return;
  // The extension is handled before the response check, so allow opens even a union that is not
  // used in responses. With any other value the flag stays as it was.
  if (HasUnknownValuesKey(type)) {
    auto [value, ok] = type->Extensions->Get(kUnknownValuesExtension);
    const std::string* s = ok ? value.As<std::string>() : nullptr;
    if (s != nullptr && *s == "allow") type->IsUnionOpen = true;
    return;
  }
  const bool tagged = type->Discriminator != nullptr;
  // This return keeps the current flag, whereas the assignment below also overwrites it with
  // false, for instance when the setting is the boolean false.
  if (!tagged && IsTaggedOnly(setting)) return;
  if (!type->UsedInResponse) return;
  const std::string* s = TextSetting(setting);
  // Under tagged-and-untagged, the boolean true or the text true, a union opens with or without a
  // discriminator; under tagged-only it needs one.
  type->IsUnionOpen = IsTrue(setting) || (s != nullptr && (*s == "tagged-and-untagged" || *s == "true")) ||
                      (s != nullptr && *s == "tagged-only" && tagged);
}

void warnIfForwardCompatSilentlyDropped(const support::Context& ctx, const ast::TypeDef* type,
                                        const support::reflect::AnyValue& setting) {
  // Reads the flag set by the marking step, so it has to run after it for the same type.
  if (type == nullptr || type->Type != dt::Union || type->IsUnionOpen || !type->UsedInResponse ||
      type->Discriminator != nullptr || !IsTaggedOnly(setting) || HasUnknownValuesKey(type))
    return;
  auto [description, applies] = SummarizeMixedTagging(type);
  // Without at least two tagged members, or with a map or untyped member, there is no near miss to
  // describe and the union stays closed without a warning.
  if (!applies) return;
  const std::string name = type->Name.empty() ? "<unnamed>" : type->Name;
  logging::LogWarning(
      ctx, support::Sprintf("union %q will not be forward-compatible", name),
      support::Errorf("no single discriminator property could be inferred for union %q, so it is generated WITHOUT "
                      "the Unknown* fallback; unrecognized or partial variants from newer servers will fail to parse. "
                      "%s. Align all members on one required const-tagged property, or set "
                      "x-vantorel-unknown-values to silence this warning.",
                      name, description));
}

void MarkUnionsOpen(const support::Context& ctx, const ast::TypeDefs& types, const Settings& settings) {
  auto it = settings.find(std::string(kForwardCompatibleUnionsKey));
  // Without the key no flag changes and no warning is given.
  if (it == settings.end()) return;
  for (ast::TypeDef* t : types) {
    markDiscriminatedUnionAsOpenIfNeeded(t, it->second);
    warnIfForwardCompatSilentlyDropped(ctx, t, it->second);
  }
}

}  // namespace generator::ast_post_processing
