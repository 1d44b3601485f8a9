// Small builders for the AST model's tests (header only; included by tests alone).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"

namespace generator::ast::testing {

// Builds nodes in one arena held by shared pointer. The returned raw pointers belong to that
// arena, so a test has to keep the builder or a copy of the arena pointer while it uses them.
struct Builder {
  std::shared_ptr<Arena> arena = std::make_shared<Arena>();

  TypeDef* Type(std::string dataType, std::string name = "", std::string scope = "") {
    TypeDef* t = arena->New<TypeDef>();
    t->Type = DataType(std::move(dataType));
    t->Name = std::move(name);
    t->Scope = Scope(std::move(scope));
    return t;
  }
  // A registrable type with a present (possibly empty) context stack.
  TypeDef* Custom(std::string dataType, std::string name, std::string scope = "shared",
                  std::vector<std::pair<std::string, std::string>> frames = {}) {
    TypeDef* t = Type(std::move(dataType), std::move(name), std::move(scope));
    // GetRegistrationID reports an error for a null stack, but accepts an empty one: a type Pet
    // with no frames gets "scope:shared originalName:Pet".
    t->ContextStack = std::make_shared<ContextStack>();
    for (auto& [k, v] : frames) Append(*t->ContextStack, ContextType(k), v);
    return t;
  }
  TypeDef* Class(std::string name, std::vector<FieldDef*> fields = {}) {
    TypeDef* t = Custom("class", std::move(name));
    // Fields is set even for an empty list, so the pointer is not null on a class built here.
    t->Fields = std::make_shared<Fields>(std::move(fields));
    return t;
  }
  TypeDef* Array(TypeDef* item) {
    // Containers come from Type and not Custom, so they get no context stack from the builder.
    TypeDef* t = Type("array");
    t->ItemType = item;
    return t;
  }
  TypeDef* Union(std::string name, std::vector<TypeDef*> members) {
    TypeDef* t = Custom("union", std::move(name));
    t->AssociatedTypes = std::make_shared<TypeDefs>(std::move(members));
    return t;
  }
  FieldDef* Field(std::string name, TypeDef* type, bool optional = false) {
    FieldDef* f = arena->New<FieldDef>();
    // OriginalName is not set here, so a test of code that looks fields up by it has to fill it
    // in.
    f->Name = std::move(name);
    f->Type = type;
    f->Optional = optional;
    return f;
  }
  FieldDef* ParamField(std::string name, TypeDef* type, std::string paramType = "queryParam") {
    FieldDef* f = Field(std::move(name), type);
    f->Annotations = std::make_shared<Annotations>();
    // The name was moved into the field above, so it has to be read back from there.
    f->Annotations->push_back(MakeAnnotation(ParamAnnotation{.ParamType = std::move(paramType), .Name = f->Name}));
    return f;
  }
};

// Keeps the order of the list and expects no null entries, since each one is dereferenced.
inline std::vector<std::string> Names(const Fields& fields) {
  std::vector<std::string> out;
  for (const FieldDef* f : fields) out.push_back(f->Name);
  return out;
}

}  // namespace generator::ast::testing
