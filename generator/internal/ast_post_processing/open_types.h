// Open enums and open unions: which enums and unions are generated forward compatible.
//
// An open enum keeps a value the document does not list; an open union parses an unknown
// variant into a fallback model. Both only matter for what a server sends, so only types used
// in responses (`UsedInResponse`) are opened, according to two per-target settings:
//
//   - `forwardCompatibleEnumsByDefault`: the boolean true opens every response enum of at least
//     two values that carries no explicit "x-vantorel-unknown-values" choice, except enums
//     whose values are exactly the day or month names (full or short, any case);
//   - `forwardCompatibleUnionsByDefault`: the boolean true, "true" or "tagged-and-untagged"
//     open every response union; "tagged-only" opens the discriminated ones and warns about an
//     untagged one whose members are tagged inconsistently; any other value closes them. A
//     union marked "allow" is open whenever the key is present at all.
//
//   ast_post_processing::MarkUnionsOpen(ctx, reg->AllTypes(), settings);
//   ast_post_processing::MarkOpenEnums(reg->AllTypes(), settings);
//
// The passes never fail; the only report is the "tagged-only" warning through `LogWarning`.
//
// Thread-safety: none; run on the generation run's task.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast_post_processing/infer_discriminators.h"
#include "support/context.h"
#include "support/reflect/reflect.h"

namespace generator::ast_post_processing {

inline constexpr std::string_view kForwardCompatibleEnumsKey = "forwardCompatibleEnumsByDefault";
inline constexpr std::string_view kForwardCompatibleUnionsKey = "forwardCompatibleUnionsByDefault";
inline constexpr std::string_view kUnknownValuesExtension = "x-vantorel-unknown-values";

void MarkOpenEnums(const ast::TypeDefs& types, const Settings& settings);
void markEnumAsOpenIfNeeded(ast::TypeDef* type);
// Whether the values, lower-cased, are exactly one of the day or month name sets (their count
// equal to the set's size, repeats included).
bool matchesSpecialCasePattern(const std::vector<std::string>& values);

void MarkUnionsOpen(const support::Context& ctx, const ast::TypeDefs& types, const Settings& settings);
void markDiscriminatedUnionAsOpenIfNeeded(ast::TypeDef* type, const support::reflect::AnyValue& setting);
void warnIfForwardCompatSilentlyDropped(const support::Context& ctx, const ast::TypeDef* type,
                                        const support::reflect::AnyValue& setting);

}  // namespace generator::ast_post_processing
