/*
 * Derives from schemas the details attached to generated types: comments with deprecation,
 * examples that fit the type, merged patterns, event stream annotations and identifying property
 * values. handleSchemaComments builds a comment and lets HandleDeprecated complete it;
 * extractIdentifiersFromProperties asks extractSingleStringValue about each resolved property. The
 * other functions stand alone. Failures travel as returned errors, and an empty Error means
 * success. State kept between calls is limited to a default extension reader and two word caches
 * guarded by mutexes.
 */
#include "generator/internal/schemas/annotations.h"

#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/naming.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/subsystem/services.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/external_documentation.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "support/reflect/codec.h"
#include "support/text/plural.h"

namespace generator::schemas {

namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace dt = ast::datatypes;

// Falls back to one shared default reader when the subsystem is null or has no reader, so callers
// need no check of their own. Otherwise the reference points into the subsystem and must not
// outlive it.
const extensions::Extensions& ReaderOf(const subsystem::Subsystem* s) {
  static const extensions::Extensions plain;
  return s != nullptr && s->Extensions ? *s->Extensions : plain;
}

support::Error Invalid(std::string message) {
  return errors::MakeError(errors::ValidationError{.Message = std::move(message), .Severity = errors::SeverityError});
}

bool IsStringOrStringEnum(const ast::TypeDef* t) {
  if (t == nullptr) return false;
  if (t->Type == dt::String) return true;
  // An enum counts only if its underlying type is present and is a string; an integer enum, or one
  // without type information, does not.
  return t->Type == dt::EnumT && t->Enum && t->Enum->Type && t->Enum->Type->Type == dt::String;
}

// Whether "data" of this type travels as JSON.
bool IsStructured(const ast::TypeDef* t) {
  if (t == nullptr) return false;
  const ast::DataType& k = t->Type;
  if (k == dt::Class || k == dt::Error || k == dt::Union || k == dt::Map || k == dt::Set || k == dt::Array ||
      k == dt::EventStream)
    return true;
  // An Any qualifies only with members or the ComplexAny mark. A bare Any is neither structured
  // nor a string, so postProcessEventStreamEnvelope rejects it as "data".
  return k == dt::Any && (!t->Members().empty() || t->ComplexAny);
}

// Creates the list on first use and appends without looking for duplicates. The list is held by
// shared pointer, so fields that share it all see the new entry.
void Annotate(ast::FieldDef* f, support::reflect::AnyValue annotation) {
  if (!f->Annotations) f->Annotations = std::make_shared<ast::Annotations>();
  f->Annotations->push_back(std::move(annotation));
}

// The mutex guards the map. Entries are not evicted, so a cache grows with the number of distinct
// words.
struct WordCache {
  std::mutex mu;
  std::unordered_map<std::string, std::string> words;
};

std::string Cached(WordCache& cache, const std::string& word, std::string (*compute)(std::string_view)) {
  // The lock is held while computing too, so a word is computed once even when threads race for
  // it. For that reason compute must not come back to the same cache: std::mutex is not recursive.
  // The result is returned as a copy, so no caller holds on to the map's contents outside the
  // lock.
  std::lock_guard lock(cache.mu);
  if (auto it = cache.words.find(word); it != cache.words.end()) return it->second;
  std::string result = compute(word);
  cache.words.emplace(word, result);
  return result;
}

}  // namespace

support::Result<std::shared_ptr<ast::Comment>> HandleDeprecated(const support::Context& ctx,
                                                                std::shared_ptr<ast::Comment> comment, bool deprecated,
                                                                const ::openapi::extensions::Extensions* extensions,
                                                                subsystem::Subsystem* container) {
  // Without deprecation the comment goes back as it came, which may be null.
  if (!deprecated) return comment;
  if (!comment) comment = std::make_shared<ast::Comment>();
  const extensions::Extensions& reader = ReaderOf(container);
  // Both texts are read before any deprecation field is set, so a malformed extension leaves the
  // caller's comment unmarked.
  auto replacement = reader.GetDeprecationReplacement(extensions);
  if (!replacement) return std::unexpected(replacement.error());
  auto message = reader.GetDeprecationMessage(extensions);
  if (!message) return std::unexpected(message.error());
  // A plain deprecation with neither text is still marked below, but is not recorded as a use of
  // the feature.
  if ((!replacement->empty() || !message->empty()) && container && container->Features)
    container->Features->RecordFeatureUsage(ctx, "deprecations");
  comment->Deprecated = true;
  comment->DeprecationReplacement = std::move(*replacement);
  comment->DeprecationMessage = std::move(*message);
  return comment;
}

support::Result<std::shared_ptr<ast::Comment>> handleSchemaComments(const support::Context& ctx,
                                                                    subsystem::Subsystem* container,
                                                                    const oas3::Schema& schema,
                                                                    std::string_view fallback) {
  const std::string description = schema.Description.value_or("");
  // Null means that there is nothing to say. The test is has_value, so an explicit "deprecated:
  // false" still produces a comment, with Deprecated left unset by HandleDeprecated.
  if (description.empty() && !schema.ExternalDocs && !schema.Deprecated.has_value() && fallback.empty())
    return std::shared_ptr<ast::Comment>();
  auto comment = std::make_shared<ast::Comment>();
  comment->Description = !description.empty() ? description : std::string(fallback);
  const std::shared_ptr<::openapi::extensions::Extensions> ext = oas3::GetExtensions(&schema);
  // The pointer is shared, so the marks land in this same comment and the result is needed only
  // for its error.
  auto deprecated = HandleDeprecated(ctx, comment, schema.Deprecated.value_or(false), ext.get(), container);
  if (!deprecated) return std::unexpected(deprecated.error());
  // External docs without a URL are dropped, along with their description.
  if (schema.ExternalDocs && !schema.ExternalDocs->URL.empty()) {
    auto docs = std::make_shared<ast::ExternalDocs>();
    docs->URL = schema.ExternalDocs->URL;
    if (schema.ExternalDocs->Description && !schema.ExternalDocs->Description->empty())
      docs->Description = *schema.ExternalDocs->Description;
    comment->ExternalDocs = std::move(docs);
  }
  auto custom = ReaderOf(container).GetCustomDocs(ext.get());
  if (!custom) return std::unexpected(custom.error());
  // Engaged even when there are no custom docs, so readers find an empty map and not an absent
  // one.
  comment->ExtendedComments.emplace();
  for (const auto& [name, c] : *custom) {
    auto extended = std::make_shared<ast::ExtendedComment>();
    extended->Summary = c.Summary;
    extended->Description = c.Description;
    (*comment->ExtendedComments)[name] = std::move(extended);
  }
  return comment;
}

bool exampleMatchesSchemaType(const support::yaml::NodePtr& example, const std::vector<std::string>& types) {
  // With no example or no declared type there is nothing to contradict, so it counts as a match.
  if (!example || types.empty()) return true;
  const std::string& tag = example->Tag;
  // One matching type is enough. Scalars go by their YAML tag and containers by node kind. An
  // example tagged !!int fits both "integer" and "number", while one tagged !!float fits only
  // "number".
  for (const std::string& t : types) {
    if ((t == "null" && tag == "!!null") || (t == "boolean" && tag == "!!bool") || (t == "integer" && tag == "!!int") ||
        (t == "number" && (tag == "!!int" || tag == "!!float")) || (t == "string" && tag == "!!str") ||
        (t == "array" && example->Kind == support::yaml::Kind::Sequence) ||
        (t == "object" && example->Kind == support::yaml::Kind::Mapping))
      return true;
  }
  return false;
}

std::vector<support::yaml::NodePtr> filterExamplesBySchemaType(const std::vector<support::yaml::NodePtr>& examples,
                                                               const std::vector<std::string>& types) {
  // Without declared types every example is kept. Otherwise the order is preserved: 1 and "a"
  // against "string" leave just "a".
  if (examples.empty() || types.empty()) return examples;
  std::vector<support::yaml::NodePtr> out;
  for (const auto& e : examples)
    if (exampleMatchesSchemaType(e, types)) out.push_back(e);
  return out;
}

// Gives one pattern that accepts what any of the inputs accepts. "^a", "^b", "^a" become
// "(^a|^b)": duplicates go and the order of first appearance stays, which keeps the output stable.
std::optional<std::string> mergePatterns(const std::vector<std::optional<std::string>>& patterns) {
  std::vector<std::string> distinct;
  std::set<std::string> seen;
  for (const auto& p : patterns) {
    // An absent pattern allows any text, so the alternatives together allow any text and no
    // pattern may remain.
    if (!p) return std::nullopt;
    if (seen.insert(*p).second) distinct.push_back(*p);
  }
  if (distinct.empty()) return std::nullopt;
  // A lone pattern is returned as written, without parentheses.
  if (distinct.size() == 1) return distinct.front();
  std::string out = "(";
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (i > 0) out += '|';
    out += distinct[i];
  }
  return out + ")";
}

// Checks and annotates the fields in a single pass. An error stops it at the offending field, and
// the fields before it keep the names and annotations they were given.
support::Error postProcessEventStreamEnvelope(ast::TypeDef* envelope) {
  if (envelope == nullptr) return {};
  for (ast::FieldDef* f : envelope->FieldList()) {
    if (f == nullptr) continue;
    // The name is restored first, because both the comparisons below and the JSON field name use
    // it, and they need the name from the document.
    if (!f->OriginalName.empty() && f->OriginalName != f->Name) f->Name = f->OriginalName;
    const ast::TypeDef* t = f->Type;
    const std::string& name = f->Name;
    if (name == "data") {
      // Only structured data is marked as JSON. String data gets no encoding annotation, and a
      // missing type fails both tests and is rejected.
      if (IsStructured(t)) Annotate(f, ast::MakeAnnotation(ast::EncodingAnnotation{.MediaType = "application/json"}));
      else if (!IsStringOrStringEnum(t)) return Invalid("server-sent event: 'data' field may be a string, object, or array");
    } else if (name == "event") {
      if (!IsStringOrStringEnum(t)) return Invalid("server-sent event: 'event' field must have a string type");
    } else if (name == "retry") {
      if (t == nullptr || (t->Type != dt::Integer && t->Type != dt::Int32))
        return Invalid("server-sent event: 'retry' field must have an integer type");
    } else if (name == "id") {
      if (t == nullptr || t->Type != dt::String) return Invalid("server-sent event: 'id' field must have a string type");
    } else if (!f->Const) {
      // Reached by a name outside the four handled above. A field with a constant is let through
      // and gets the JSON annotation like the rest.
      return Invalid("server-sent event: unknown field '" + name + "'");
    }
    // Comes on top of the encoding annotation, so a structured "data" field ends up with two.
    Annotate(f, ast::MakeAnnotation(ast::JSONAnnotation{.Ignore = false, .FieldName = name}));
  }
  return {};
}

support::Result<std::string> selectEventStreamFieldSerialization(const support::Context& ctx, std::string_view name,
                                                                 JSONSchemaValue* schema,
                                                                 const document::DocumentInfo* info) {
  // Simple data, or data without a schema, falls through to "string" at the end.
  if (name == "data" && schema != nullptr) {
    auto complex = openapi::IsComplex(ctx, *schema, info);
    if (!complex) return std::unexpected(complex.error());
    if (*complex) return std::string("json");
  }
  if (name == "retry") return std::string("json");
  return std::string("string");
}

// Finds the one string a schema can hold. An empty result stands for "no such value", whatever the
// reason.
std::string extractSingleStringValue(subsystem::Subsystem* container, JSONSchemaValue* schema) {
  if (schema == nullptr || !openapi::IsObjectSchema(schema)) return {};
  const oas3::Schema& s = *schema->GetSchema();
  const std::vector<oas3::SchemaType> types = s.GetType();
  // "string" must be the only type: with [string, null] the value could also be null, so it is not
  // fixed.
  if (types.size() != 1 || types.front() != "string") return {};
  if (s.Enum && s.Enum->size() == 1) {
    const support::yaml::NodePtr& node = s.Enum->front();
    support::reflect::AnyValue value;
    // DecodeNode returns an error that is true on failure; a value that cannot be decoded counts
    // as none.
    if (node && support::reflect::DecodeNode(*node, support::reflect::AnyRef::Of(value))) return {};
    if (const std::string* text = value.As<std::string>()) {
      auto open = ReaderOf(container).IsOpenEnum(schema);
      // An open enum admits values beyond the listed one, so it fixes nothing. A failure to read
      // the extension is treated the same way and is not reported.
      if (!open || *open) return {};
      return *text;
    }
  }
  // Also reached when the enum has several values; a sequence or mapping as the constant gives no
  // value.
  if (s.Const) return s.Const->Kind == support::yaml::Kind::Scalar ? s.Const->Value : std::string();
  return {};
}

IdentifierMap extractIdentifiersFromProperties(const support::Context& ctx, subsystem::Subsystem* container,
                                               JSONSchemaValue* parent, JSONSchemaValue* object,
                                               const document::DocumentInfo* info) {
  IdentifierMap result, required, optional;
  result.Init();
  required.Init();
  optional.Init();
  std::set<std::string> parentRequired;
  // A property counts as required if either the parent or the object itself lists it, so the
  // parent's names are collected first.
  if (parent != nullptr) {
    JSONSchemaValue* p = parent->GetResolvedSchema().Get();
    if (openapi::IsObjectSchema(p))
      for (const std::string& name : oas3::GetRequired(p->GetSchema().get())) parentRequired.insert(name);
  }
  JSONSchemaValue* o = object ? object->GetResolvedSchema().Get() : nullptr;
  if (!openapi::IsObjectSchema(o)) return result;
  const oas3::Schema& s = *o->GetSchema();
  const std::vector<std::string>& own = oas3::GetRequired(&s);
  const std::set<std::string> ownRequired(own.begin(), own.end());
  if (s.Properties) {
    s.Properties->All()([&](const std::string& name, const oas3::JSONSchemaRef& property) {
      auto resolved = resolution::Resolve(ctx, property.get(), info);
      // Returning true continues with the next property, so one that does not resolve is skipped
      // and does not fail the call.
      if (!resolved || !openapi::IsObjectSchema(*resolved)) return true;
      std::string value = extractSingleStringValue(container, *resolved);
      if (value.empty()) return true;
      if (ownRequired.contains(name) || parentRequired.contains(name)) required.Set(name, std::move(value));
      else optional.Set(name, std::move(value));
      return true;
    });
  }
  // Required properties win and optional ones are then ignored: required kind "cat" beside
  // optional version "v1" gives only kind. With none required, a single optional property is
  // accepted; two would leave it open which one identifies the object, so the result is empty.
  if (required.Len() > 0) {
    required.All()([&](const std::string& k, const std::string& v) {
      result.Set(k, v);
      return true;
    });
  } else if (optional.Len() == 1) {
    optional.All()([&](const std::string& k, const std::string& v) {
      result.Set(k, v);
      return true;
    });
  }
  return result;
}

std::string cachedSingularize(const std::string& word) {
  // Kept as it is, so the word does not reach the singularizer at all.
  if (word == "data") return word;
  // Allocated once and not freed, so the cache stays usable for code that runs during static
  // destruction at exit.
  static WordCache* cache = new WordCache();
  return Cached(*cache, word, &support::text::Singular);
}

std::string cachedPluralize(const std::string& word) {
  // Separate from the singular cache because entries are keyed by the word alone; a shared map
  // could answer a plural request with a singular.
  static WordCache* cache = new WordCache();
  return Cached(*cache, word, &support::text::Plural);
}

}  // namespace generator::schemas
