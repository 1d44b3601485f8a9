// Union discriminator inference: unions of objects without a declared discriminator get one
// when a property tells their members apart.
//
// For each union without a `Discriminator`, the search looks at the properties of the first
// member, in field order, and keeps the one that every member requires, that has one primitive
// type in all of them and whose values never overlap between members. How firmly a property
// tags a member ranks the candidates (`DiscriminatorSpecificity`, lower is better); on equal
// rank the earlier field wins. Only string-typed candidates of rank 3 or better become
// discriminators; the result has `Inferred` set and is otherwise treated like a declared one.
//
//   ast_post_processing::InferUnionDiscriminators(ctx, reg->AllTypes(), "openapi.yaml", settings);
//
// The pass is on unless the settings map holds the boolean false under
// `inferUnionDiscriminators`. Its outcome per union (the discriminator or why none was found)
// goes to the context's logger at debug level only when VANTOREL_DEBUG_INFER_DISCRIMINATORS is
// on; otherwise its lines are discarded. Nothing here fails: an error leaves the union as it
// was.
//
// `SummarizeMixedTagging` describes, for the open-union warning, which members of an untagged
// union carry which const-tagged properties.
//
// Thread-safety: none; run on the generation run's task.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fwd.h"
#include "generator/pkg/logging/logging.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::ast_post_processing {

// The settings of the post-processing passes: the target's language section of gen.yaml with
// the configuration script's values laid over it, as decoded YAML values.
using Settings = std::map<std::string, support::reflect::AnyValue>;

inline constexpr std::string_view kInferUnionDiscriminatorsKey = "inferUnionDiscriminators";

// How firmly a property tags one member: 1 a const, 2 an enum of one value, 3 an enum of
// several values, 4 not usable (or members disagree on the type).
using DiscriminatorSpecificity = std::int64_t;

// One member's share of a candidate.
struct discriminatorMapping {
  std::vector<support::reflect::AnyValue> Consts{};
  ast::TypeDef* Type = nullptr;
};

// One candidate property.
struct discriminator {
  std::string PropertyName{};
  std::string TypeDefType{};
  DiscriminatorSpecificity Specificity = 1;
  std::vector<discriminatorMapping> Mapping{};
};

void InferUnionDiscriminators(const support::Context& ctx, const ast::TypeDefs& types, std::string_view documentPath,
                              const Settings& settings);
void ProcessUnionType(const logging::LoggerPtr& logger, ast::TypeDef* unionType, std::string_view documentPath);

// The steps of the search, for tests and the open-union warning.
support::Error findBestDiscriminator(ast::TypeDef* unionType);
std::optional<discriminator> parseDiscriminator(const std::string& propertyName, const ast::TypeDefs& members);
support::Result<std::shared_ptr<ast::Discriminator>> buildDiscriminatorFromParsed(const discriminator& candidate);
bool hasOverlap(const std::vector<support::reflect::AnyValue>& a, const std::vector<support::reflect::AnyValue>& b);
// The primitive data-type name of a field's values; none for objects, containers, streams,
// open enums and complex untyped values.
std::optional<std::string> parsePrimitiveDataType(const ast::FieldDef* field);
// "path:line:column", "line:column" without a path, "?:?:?" without a source position.
std::string getLocationInfo(const ast::TypeDef* unionType, std::string_view documentPath);
std::string summarizeType(const ast::TypeDef* type);
std::string summarizeUnion(const ast::TypeDef* unionType);

// The context's logger when a debug switch is on, else a logger that discards everything.
logging::LoggerPtr DebugLogger(const support::Context& ctx, bool on);

// The property name of a field: its original name when it has one, else its name.
std::string PropertyNameOf(const ast::FieldDef* field);
// A value in its default text form ("cat", "1", "true").
std::string ValueText(const support::reflect::AnyValue& value);

// The description "members tag on: ..." and whether it applies (at least two members carry
// const-tagged properties and no member is a map or untyped).
std::pair<std::string, bool> SummarizeMixedTagging(const ast::TypeDef* unionType);
std::vector<std::string> taggedProperties(const ast::TypeDef* member);

}  // namespace generator::ast_post_processing
