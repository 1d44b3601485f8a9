// Names shared by the AST model's headers: the text types of the model, forward declarations of
// its records and the list types that hold them.
//
// Ownership (see arena.h): type and field definitions are the nodes of a cyclic graph and are
// owned by the run's `Arena`; every `TypeDef*` and `FieldDef*` in the model is a non-owning
// reference. The other records (SDKs, requests, comments, extension records, ...) never own a
// type or field definition, so they are held by `std::shared_ptr` without forming cycles. Lists
// that a shallow copy shares, or whose absence differs from emptiness, are held through a
// `std::shared_ptr` to the list (null: absent).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"

namespace generator::ast {

// The kind of a type definition ("string", "class", "union", ...).
VANTOREL_TEXT(DataType, "ast.DataType");
// The output bucket of a type or operation ("shared", "operations", ...).
VANTOREL_TEXT(Scope, "ast.Scope");
// The kind of a context frame ("operation", "group", ...).
VANTOREL_TEXT(ContextType, "ast.ContextType");
// The kind name of an annotation ("param", "json", ...).
VANTOREL_TEXT(AnnotationType, "ast.AnnotationType");
// How a body travels ("json", "form", "multipart", "raw", "string").
VANTOREL_TEXT(SerializationMethod, "ast.SerializationMethod");
VANTOREL_TEXT(SecurityScheme, "ast.SecurityScheme");
VANTOREL_TEXT(SecurityOptionalityReason, "ast.SecurityOptionalityReason");
VANTOREL_TEXT(OAuth2Flow, "ast.OAuth2Flow");

class Arena;
struct TypeDef;
struct FieldDef;
struct ContextFrame;
struct Enum;
struct Validations;
struct Discriminator;
struct DiscriminatorMapping;
struct OpenAPILocation;
struct Comment;
struct Example;
struct TypeDefExtensions;
struct AnyValue;
struct SDK;
struct Operation;
struct Servers;

using Fields = std::vector<FieldDef*>;
using TypeDefs = std::vector<TypeDef*>;
using ContextStack = std::vector<ContextFrame>;
using ContextStacks = std::vector<std::shared_ptr<ContextStack>>;
using Examples = std::vector<std::shared_ptr<Example>>;
// Each element holds a `std::shared_ptr` to one annotation record of annotations.h.
using Annotations = std::vector<support::reflect::AnyValue>;
using DiscriminatorMappings = std::vector<std::shared_ptr<DiscriminatorMapping>>;
using SDKs = std::vector<std::shared_ptr<SDK>>;

// The data types and scopes the model names.
namespace datatypes {
inline const DataType String{"string"}, Integer{"integer"}, Int32{"int32"}, BigInt{"bigint"}, Number{"number"},
    Float32{"float32"}, Decimal{"decimal"}, Boolean{"boolean"}, Date{"date"}, DateTime{"date-time"}, EnumT{"enum"},
    Any{"any"}, JSONL{"jsonl"}, Request{"request"}, Response{"response"}, Map{"map"}, Set{"set"}, Array{"array"},
    EventStream{"event-stream"}, Bytes{"bytes"}, RequestStream{"request-stream"}, ResponseStream{"response-stream"},
    Class{"class"}, Error{"error"}, Union{"union"};
}  // namespace datatypes
namespace scopes {
inline const Scope Shared{"shared"}, Operations{"operations"}, Utils{"utils"}, SDK{"sdk"}, Webhooks{"webhooks"},
    Callbacks{"callbacks"}, Errors{"errors"};
}  // namespace scopes

}  // namespace generator::ast
