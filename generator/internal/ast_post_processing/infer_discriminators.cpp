/*
 * Finds a property whose values tell the members of a union apart and stores it as the union's
 * discriminator. InferUnionDiscriminators hands each listed union to ProcessUnionType, which
 * leaves an existing discriminator alone. Otherwise findBestDiscriminator tries the properties of
 * the first member: parseDiscriminator checks and grades each against all members, and
 * buildDiscriminatorFromParsed converts the best into the AST's form. Other functions describe
 * unions for the debug log, or list the properties that members tag on when they do not share one.
 */
#include "generator/internal/ast_post_processing/infer_discriminators.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/env/env.h"
#include "support/format.h"

namespace generator::ast_post_processing {

namespace dt = ast::datatypes;

namespace {

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

bool IsObject(const ast::TypeDef* t) { return t != nullptr && (t->Type == dt::Class || t->Type == dt::Error); }

// The member's first field that holds the property.
const ast::FieldDef* FieldFor(const ast::TypeDef* member, const std::string& propertyName) {
  for (const ast::FieldDef* f : member->FieldList())
    if (f != nullptr && PropertyNameOf(f) == propertyName) return f;
  return nullptr;
}

bool IsEnumType(const ast::TypeDef* t) { return t != nullptr && t->Type == dt::EnumT && t->Enum != nullptr; }

// The values the field can hold as a tag: its const, else its enum's values.
std::optional<std::vector<support::reflect::AnyValue>> ValuesOf(const ast::FieldDef* f) {
  if (f->Const) return std::vector<support::reflect::AnyValue>{f->Const->Value};
  if (IsEnumType(f->Type) && !f->Type->Enum->Values.empty()) {
    std::vector<support::reflect::AnyValue> out;
    for (const std::string& v : f->Type->Enum->Values) out.emplace_back(v);
    return out;
  }
  // No fixed set of values: a plain string field, for example, cannot prove which member it
  // belongs to, and parseDiscriminator rejects the property.
  return std::nullopt;
}

// Grades a field as a tag, lower being better: 1 for a const, 2 for an enum of one value, 3 for an
// enum of several, 4 for anything else, including an enum without values.
DiscriminatorSpecificity SpecificityOf(const ast::FieldDef* f) {
  if (f->Const) return 1;
  if (IsEnumType(f->Type)) {
    if (f->Type->Enum->Values.size() == 1) return 2;
    if (f->Type->Enum->Values.size() >= 2) return 3;
  }
  return 4;
}

}  // namespace

// When `on` is false, the caller gets a shared logger that drops its text, so no caller has to
// test for a missing logger.
logging::LoggerPtr DebugLogger(const support::Context& ctx, bool on) {
  if (on) return logging::From(ctx);
  static const logging::LoggerPtr discard =
      logging::NewWriterLogger(logging::Level::Error, [](std::string_view) {}, [](std::string_view) {});
  return discard;
}

// Both the matching of fields across members and the stored TypePropertyName use this name, so
// they cannot disagree.
std::string PropertyNameOf(const ast::FieldDef* field) {
  return field->OriginalName.empty() ? field->Name : field->OriginalName;
}

// Strings are taken as they are and other values are formatted. The number 1 and the string "1"
// therefore give the same text and count as equal in hasOverlap.
std::string ValueText(const support::reflect::AnyValue& value) {
  if (const std::string* s = value.As<std::string>()) return *s;
  return support::Sprintf("%v", value);
}

// Gives the type name under which two tag fields are compared, or nothing if the field cannot be a
// tag. A null field or a field without a type also gives nothing.
std::optional<std::string> parsePrimitiveDataType(const ast::FieldDef* field) {
  const ast::TypeDef* t = field != nullptr ? field->Type : nullptr;
  if (t == nullptr) return std::nullopt;
  if (t->Type == dt::EnumT) {
    // A closed enum counts as its base type, so a string enum in one member can be matched with a
    // string const in another. An open enum gives no type and so rules the property out.
    if (t->Enum && t->Enum->Type && !t->Enum->Open) return t->Enum->Type->Type.str();
    return std::nullopt;
  }
  static const std::set<std::string, std::less<>> kNotPrimitive = {
      "class", "error", "union", "map", "set", "array", "bytes", "event-stream", "request-stream", "response-stream"};
  if (kNotPrimitive.contains(t->Type.str())) return std::nullopt;
  // A plain `any` passes, but one with members or marked complex is treated like the structured
  // types above.
  if (t->Type == dt::Any && (!t->Members().empty() || t->ComplexAny)) return std::nullopt;
  return t->Type.str();
}

// Compares by text, not by type. An empty list overlaps with nothing.
bool hasOverlap(const std::vector<support::reflect::AnyValue>& a, const std::vector<support::reflect::AnyValue>& b) {
  std::set<std::string> seen;
  for (const auto& v : a) seen.insert(ValueText(v));
  for (const auto& v : b)
    if (seen.contains(ValueText(v))) return true;
  return false;
}

// Checks one property against all members, pair by pair, and returns nothing as soon as it cannot
// serve. A result is only a candidate: buildDiscriminatorFromParsed may still refuse it.
std::optional<discriminator> parseDiscriminator(const std::string& propertyName, const ast::TypeDefs& members) {
  if (members.size() < 2) return std::nullopt;
  std::vector<const ast::FieldDef*> fields;
  for (const ast::TypeDef* m : members) {
    const ast::FieldDef* f = m != nullptr ? FieldFor(m, propertyName) : nullptr;
    // The property must be present and required in every member, or a value without it could not
    // be assigned.
    if (f == nullptr || f->Optional) return std::nullopt;
    fields.push_back(f);
  }
  discriminator d;
  d.PropertyName = propertyName;
  // Slot i belongs to members[i]. A slot may be filled again by later pairs, with the same
  // content, or stay empty if its member's type matched no other.
  d.Mapping.resize(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    for (std::size_t j = i + 1; j < members.size(); ++j) {
      auto ti = parsePrimitiveDataType(fields[i]);
      auto tj = parsePrimitiveDataType(fields[j]);
      if (!ti || !tj) return std::nullopt;
      if (d.TypeDefType.empty()) d.TypeDefType = *ti;
      // Differing types do not reject the candidate at once, but grade it 4. It then loses to any
      // candidate graded 1 to 3, and the build step refuses it.
      if (*ti != *tj) {
        d.TypeDefType = "any";
        d.Specificity = 4;
        continue;
      }
      if (d.TypeDefType == "any") return std::nullopt;
      auto vi = ValuesOf(fields[i]);
      auto vj = ValuesOf(fields[j]);
      // The values of any two members must be disjoint, since a shared one would name both. Consts
      // "cat" and "dog" pass; const "cat" against an enum of "cat" and "lion" does not.
      if (!vi || !vj || hasOverlap(*vi, *vj)) return std::nullopt;
      d.Mapping[i] = discriminatorMapping{*vi, members[i]};
      d.Mapping[j] = discriminatorMapping{*vj, members[j]};
      // The weakest field sets the grade of the whole property: a const (1) in one member and an
      // enum of two values (3) in another give 3.
      d.Specificity = std::max({d.Specificity, SpecificityOf(fields[i]), SpecificityOf(fields[j])});
    }
  }
  return d;
}

// Accepts only grades up to 3 and string tags, and returns an error for the rest.
support::Result<std::shared_ptr<ast::Discriminator>> buildDiscriminatorFromParsed(const discriminator& candidate) {
  if (candidate.Specificity > 3) return std::unexpected(support::Errorf("unsupported specificity: %d", candidate.Specificity));
  if (candidate.TypeDefType != "string")
    return std::unexpected(support::Errorf("unsupported type: %s (only string supported)", candidate.TypeDefType));
  auto out = std::make_shared<ast::Discriminator>();
  out->TypePropertyName = candidate.PropertyName;
  out->Inferred = true;
  for (const discriminatorMapping& slot : candidate.Mapping) {
    // A slot that no pair filled carries neither type nor values and is passed over; a type
    // without values is an error.
    if (slot.Type == nullptr && slot.Consts.empty()) continue;
    if (slot.Consts.empty()) return std::unexpected(support::New("mapping has no values"));
    // Each value gets its own entry. A member tagged by an enum of "b" and "c" yields two entries
    // with the same type, so the mapping can be longer than the member list.
    for (const auto& v : slot.Consts) {
      auto m = std::make_shared<ast::DiscriminatorMapping>();
      m->Name = ValueText(v);
      m->Type = slot.Type;
      out->Mapping.push_back(std::move(m));
    }
  }
  return out;
}

// Sets the discriminator only on success; on error the union is left as it was. The pointer must
// not be null.
support::Error findBestDiscriminator(ast::TypeDef* unionType) {
  const ast::TypeDefs& members = unionType->Members();
  if (members.size() < 2) return support::New("union must have at least two members");
  for (const ast::TypeDef* m : members)
    if (!IsObject(m)) return support::New("all union members must be objects (classes or errors)");
  std::optional<discriminator> best;
  // The fields of the first member are enough, because a usable property has to exist in every
  // member.
  for (const ast::FieldDef* f : members.front()->FieldList()) {
    if (f == nullptr) continue;
    auto candidate = parseDiscriminator(PropertyNameOf(f), members);
    // The strict comparison keeps the earlier field on a tie. If `type` is graded 3 and `kind` and
    // `name` are both graded 1, `kind` wins.
    if (candidate && (!best || candidate->Specificity < best->Specificity)) best = std::move(candidate);
  }
  if (!best) return support::New("no valid discriminator property found");
  auto built = buildDiscriminatorFromParsed(*best);
  if (!built) return built.error();
  unionType->Discriminator = *built;
  return {};
}

std::string getLocationInfo(const ast::TypeDef* unionType, std::string_view documentPath) {
  const ast::OpenAPILocation* loc = unionType->Location.get();
  if (loc == nullptr && !unionType->Members().empty() && unionType->Members().front() != nullptr)
    loc = unionType->Members().front()->Location.get();
  if (loc == nullptr || !loc->Node) return "?:?:?";
  if (!documentPath.empty()) return support::Sprintf("%s:%d:%d", documentPath, loc->Node->Line, loc->Node->Column);
  return support::Sprintf("%d:%d", loc->Node->Line, loc->Node->Column);
}

// One line per type for the log, kept short by showing at most three enum values and ten fields.
// An enum of a, b, c and d reads "enum: a, b, c ...".
std::string summarizeType(const ast::TypeDef* type) {
  if (type == nullptr) return "";
  if (type->Type == dt::EnumT) {
    if (!type->Enum || type->Enum->Values.empty()) return "enum";
    const auto& values = type->Enum->Values;
    std::vector<std::string> first(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, values.size())));
    return "enum: " + Join(first, ", ") + (values.size() >= 4 ? " ..." : "");
  }
  if (IsObject(type)) {
    const ast::Fields& fields = type->FieldList();
    if (fields.empty()) return type->Type.str() + ": empty";
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < fields.size() && i < 10; ++i) {
      const ast::FieldDef* f = fields[i];
      std::string name = PropertyNameOf(f) + (f->Optional ? "?" : "");
      std::string what = f->Type != nullptr ? f->Type->Type.str() : "";
      // The most telling text comes first: the const value, then a component's name, then the only
      // value of an enum, and otherwise the type. A class may read "class: kind: cat, age?:
      // integer".
      if (f->Const) {
        what = ValueText(f->Const->Value);
      } else if (f->Type != nullptr && f->Type->IsComponent) {
        what = f->Type->Name;
      } else if (IsEnumType(f->Type) && f->Type->Enum->Values.size() == 1) {
        what = f->Type->Enum->Values.front();
      }
      parts.push_back(support::Sprintf("%s: %s", name, what));
    }
    return type->Type.str() + ": " + Join(parts, ", ") + (fields.size() > 10 ? " ..." : "");
  }
  if (type->Type == dt::Union) return support::Sprintf("union: %d members", type->Members().size());
  return type->Type.str();
}

std::string summarizeUnion(const ast::TypeDef* unionType) {
  std::vector<std::string> parts;
  const ast::TypeDefs& members = unionType->Members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::string s = summarizeType(members[i]);
    if (unionType->Discriminator && unionType->Discriminator->Mapping.size() > i && unionType->Discriminator->Mapping[i])
      s = support::Sprintf("%s [%s=%s]", s, unionType->Discriminator->TypePropertyName,
                           unionType->Discriminator->Mapping[i]->Name);
    parts.push_back(std::move(s));
  }
  // The separator repeats the leading marker, so each member gets an indented line of its own.
  return "  - " + Join(parts, "\n  - ");
}

namespace {

// Reports success only if the union has a discriminator and no error came with it. The Inferred
// flag tells one found here from one that was already set.
void logDiscriminatorResult(const logging::LoggerPtr& logger, const ast::TypeDef* unionType,
                            std::string_view documentPath, const support::Error& err) {
  const std::string name = unionType->Name.empty() ? "<unnamed>" : unionType->Name;
  const std::string location = getLocationInfo(unionType, documentPath);
  const std::string summary = summarizeUnion(unionType);
  if (unionType->Discriminator && !err) {
    const char* label = unionType->Discriminator->Inferred ? "✓ inferred_discriminator" : "✓ explicit_discriminator";
    logger->Debug(support::Sprintf("%s: %q for union %q %s \n%s", label, unionType->Discriminator->TypePropertyName,
                                   name, location, summary));
    return;
  }
  logger->Debug(support::Sprintf("❌ no_discriminator - %s for union %q %s \n%s", err ? err.Message() : std::string(),
                                 name, location, summary));
}

}  // namespace

void ProcessUnionType(const logging::LoggerPtr& logger, ast::TypeDef* unionType, std::string_view documentPath) {
  if (unionType->Discriminator) {
    logDiscriminatorResult(logger, unionType, documentPath, {});
    return;
  }
  // A union without a usable property is a normal outcome: the reason goes to the log and is not
  // passed on to the caller.
  support::Error err = findBestDiscriminator(unionType);
  logDiscriminatorResult(logger, unionType, documentPath, err);
}

// Looks only at the types in the list, so a union nested in another type has to be listed itself.
// Null entries and other types are skipped.
void InferUnionDiscriminators(const support::Context& ctx, const ast::TypeDefs& types, std::string_view documentPath,
                              const Settings& settings) {
  if (auto it = settings.find(std::string(kInferUnionDiscriminatorsKey)); it != settings.end()) {
    const bool* b = it->second.As<bool>();
    // Only a boolean false turns the inference off. A missing key or a value of another type
    // leaves it on.
    if (b != nullptr && !*b) return;
  }
  const logging::LoggerPtr logger = DebugLogger(ctx, env::DebugInferDiscriminators());
  for (ast::TypeDef* t : types)
    if (t != nullptr && t->Type == dt::Union) ProcessUnionType(logger, t, documentPath);
}

// Names the properties that could tag this member taken alone: required, of a primitive type and
// with fixed values. Whether other members share them is not looked at here.
std::vector<std::string> taggedProperties(const ast::TypeDef* member) {
  std::vector<std::string> out;
  if (!IsObject(member)) return out;
  for (const ast::FieldDef* f : member->FieldList()) {
    if (f == nullptr || f->Optional) continue;
    if (!parsePrimitiveDataType(f) || !ValuesOf(f)) continue;
    out.push_back(PropertyNameOf(f));
  }
  return out;
}

// Describes unions whose members tag on different properties. With Cat tagged by kind, Dog by type
// and Bird by nothing, the text is: members tag on: "kind" (Cat); "type" (Dog); untagged members:
// Bird. The flag is false, and the text empty, when there is nothing to report.
std::pair<std::string, bool> SummarizeMixedTagging(const ast::TypeDef* unionType) {
  std::map<std::string, std::vector<std::string>> byProperty;  // sorted by property name
  std::vector<std::string> untagged;
  std::size_t tagged = 0;
  for (const ast::TypeDef* m : unionType->Members()) {
    if (m == nullptr) continue;
    // One map or `any` member ends the summary for the whole union, whatever was collected before
    // it.
    if (m->Type == dt::Map || m->Type == dt::Any) return {"", false};
    const std::string label = m->Name.empty() ? m->Type.str() : m->Name;
    std::vector<std::string> props = taggedProperties(m);
    if (props.empty()) {
      untagged.push_back(label);
      continue;
    }
    ++tagged;
    // A member with two tag properties is listed under both but was counted once in `tagged`, so
    // it does not meet the minimum of two alone.
    for (const std::string& p : props) byProperty[p].push_back(label);
  }
  if (tagged < 2) return {"", false};
  std::vector<std::string> parts;
  for (const auto& [prop, labels] : byProperty) parts.push_back(support::Sprintf("%q (%s)", prop, Join(labels, ", ")));
  std::string out = "members tag on: " + Join(parts, "; ");
  if (!untagged.empty()) out += "; untagged members: " + Join(untagged, ", ");
  return {out, true};
}

}  // namespace generator::ast_post_processing
