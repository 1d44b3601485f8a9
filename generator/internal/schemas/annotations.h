// What a schema says about a type besides its shape, for the schema converters: comments and
// deprecation, examples that fit the declared types, merged patterns, server-sent event
// envelopes, the constant string properties that identify an object variant, and cached
// English singular and plural forms of names.
//
//   auto comment = schemas::handleSchemaComments(ctx, &container, *schema, "fallback text");
//   if (!comment) return comment.error();
//   type->Comments = *comment;                      // null when the schema documents nothing
//   schemas::mergePatterns({"a", "b", "a"});        // "(a|b)"
//
// The functions read the run's extension reader and feature recorder through the service
// container and keep no state, except the two caches of word forms.
//
// Thread-safety: the word-form caches take their own locks (render workers use them); every
// other function runs on the caller's task.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/document/document.h"
#include "generator/internal/openapi/resolve.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::extensions {
class Extensions;
}
namespace generator::subsystem {
class Subsystem;
}

namespace generator::schemas {

using JSONSchemaValue = openapi::JSONSchemaValue;
using IdentifierMap = ::openapi::sequencedmap::Map<std::string, std::string>;

// The comment with the deprecation marks, when `deprecated`: the replacement and message of
// the object's extensions (the default message when it has none), recording the feature
// "deprecations" when either is not empty. An absent comment stays absent when not deprecated.
support::Result<std::shared_ptr<ast::Comment>> HandleDeprecated(const support::Context& ctx,
                                                                std::shared_ptr<ast::Comment> comment, bool deprecated,
                                                                const ::openapi::extensions::Extensions* extensions,
                                                                subsystem::Subsystem* container);

// The comment of a schema (description or fallback, external documentation, deprecation,
// per-target documentation); null when the schema has no description, no external docs, no
// `deprecated` keyword and the fallback is empty.
support::Result<std::shared_ptr<ast::Comment>> handleSchemaComments(const support::Context& ctx,
                                                                    subsystem::Subsystem* container,
                                                                    const ::openapi::jsonschema::oas3::Schema& schema,
                                                                    std::string_view fallback);

// Whether one of the type names accepts the example node (always for no node or no types).
bool exampleMatchesSchemaType(const support::yaml::NodePtr& example, const std::vector<std::string>& types);
std::vector<support::yaml::NodePtr> filterExamplesBySchemaType(const std::vector<support::yaml::NodePtr>& examples,
                                                               const std::vector<std::string>& types);

// One pattern for several: absent when any is absent or none is given, the pattern when all
// are the same, else "(a|b|...)" of the distinct ones in order.
std::optional<std::string> mergePatterns(const std::vector<std::optional<std::string>>& patterns);

// Checks the fields of a server-sent event envelope class and gives each its wire annotations
// (a JSON field name; "application/json" encoding for structured data). The first failure is
// returned; fields before it keep what they were given.
support::Error postProcessEventStreamEnvelope(ast::TypeDef* envelope);

// "json" for a complex "data" field and for "retry", "string" otherwise.
support::Result<std::string> selectEventStreamFieldSerialization(const support::Context& ctx, std::string_view name,
                                                                 JSONSchemaValue* schema,
                                                                 const document::DocumentInfo* info);

// The one string a schema of type string admits (its single closed enum value, else its
// const), or empty.
std::string extractSingleStringValue(subsystem::Subsystem* container, JSONSchemaValue* schema);

// The constant string properties of an object schema that tell its variant apart: all the
// required ones (required by the object or by the `oneOf` parent), else a single optional one.
IdentifierMap extractIdentifiersFromProperties(const support::Context& ctx, subsystem::Subsystem* container,
                                               JSONSchemaValue* parent, JSONSchemaValue* object,
                                               const document::DocumentInfo* info);

// The word's singular ("data" stays "data") and plural, cached process-wide.
std::string cachedSingularize(const std::string& word);
std::string cachedPluralize(const std::string& word);

}  // namespace generator::schemas
