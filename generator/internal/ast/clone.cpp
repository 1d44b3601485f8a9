// Copies of type graphs and the Terraform merge.
#include <algorithm>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedefs.h"
#include "generator/pkg/errors/errors.h"

namespace generator::ast {

namespace {
// The copy of a type's own content: every field but the referenced types, which the pass fills.
TypeDef* CopyOwn(const TypeDef& t, Arena& arena) {
  // The copy constructor duplicates the pointers, not what they point to. Each record replaced
  // below would otherwise be shared, and a change to the copy would show in the source. A new
  // pointer field on TypeDef needs a line here unless sharing it is intended.
  TypeDef* c = arena.New<TypeDef>(t);
  c->DiscriminatorPreApplied.clear();
  if (t.CachedEnumNames) c->CachedEnumNames = std::make_shared<std::vector<std::string>>(*t.CachedEnumNames);
  c->ContextStack = Clone(t.ContextStack);
  c->DeduplicatedContextStacks = Clone(t.DeduplicatedContextStacks);
  if (t.Location) c->Location = std::make_shared<OpenAPILocation>(*t.Location);
  c->Comments = Comment::Clone(t.Comments);
  c->Examples = CloneExamples(t.Examples);
  c->Extensions = TypeDefExtensions::Clone(t.Extensions);
  c->Validations = Validations::Clone(t.Validations);
  // Enum and Discriminator are cloned with the arena alone, outside the pass, so they do not
  // consult its map of copied types.
  c->Enum = Enum::Clone(arena, t.Enum);
  c->Discriminator = Discriminator::Clone(arena, t.Discriminator);
  // Cleared so that a copy still being filled never points into the source graph.
  c->AssociatedTypes = nullptr;
  c->Fields = nullptr;
  c->ItemType = nullptr;
  return c;
}
}  // namespace

// Copies a graph and keeps its shape. The pass remembers each finished copy, so a type reached
// along several paths is copied once and those paths meet again in the copy.
TypeDef* TypeDef::clone(ClonePass& pass) const {
  if (auto it = pass.types.find(this); it != pass.types.end()) return it->second;
  TypeDef* c = CopyOwn(*this, *pass.arena);
  // Must come before the children are copied. A type that contains itself then finds this entry
  // and links back to the copy, where it would otherwise recurse without end.
  pass.types.emplace(this, c);
  c->AssociatedTypes = CloneTypeDefList(AssociatedTypes, pass);
  c->Fields = CloneFieldList(Fields, pass);
  c->ItemType = ItemType ? ItemType->clone(pass) : nullptr;
  return c;
}

// Unlike clone, gives every path its own copy: a type shared by two members is copied twice. Only
// a type that is still being copied further up the path is reused, which closes cycles.
TypeDef* TypeDef::deepClone(ClonePass& pass) const {
  if (auto it = pass.types.find(this); it != pass.types.end()) return it->second;
  // Once the limit has been hit, the remaining calls return null and the recursion unwinds
  // quickly.
  if (pass.err) return nullptr;
  // Zero means no limit. With a limit of 3, three copies are made and the fourth request fails.
  // The bound matters because copies grow with the number of paths: ten levels that each refer
  // twice to the next give about a thousand.
  if (pass.maxCopies != 0 && ++pass.copies > pass.maxCopies) {
    pass.err = support::Errorf("deep copy stopped after %d copies: the type graph has too many paths",
                               static_cast<long long>(pass.maxCopies));
    return nullptr;
  }
  TypeDef* c = CopyOwn(*this, *pass.arena);
  pass.types.emplace(this, c);
  c->AssociatedTypes = DeepCloneTypeDefList(AssociatedTypes, pass);
  c->Fields = DeepCloneFieldList(Fields, pass);
  c->ItemType = ItemType ? ItemType->deepClone(pass) : nullptr;
  // Forgetting the finished type is what makes the next path to it produce a fresh copy.
  pass.types.erase(this);
  return c;
}

// Each call has its own pass, so cloning the same type twice gives two separate graphs.
TypeDef* TypeDef::Clone(Arena& arena) const {
  ClonePass pass;
  pass.arena = &arena;
  return clone(pass);
}

support::Result<TypeDef*> TypeDef::DeepClone(Arena& arena, const DeepCloneOptions& options) const {
  ClonePass pass;
  pass.arena = &arena;
  pass.maxCopies = options.MaxCopies;
  TypeDef* c = deepClone(pass);
  // After an error the copy may hold null types, so it is not handed out. What was made stays in
  // the arena until the arena goes.
  if (pass.err) return std::unexpected(pass.err);
  return c;
}

// Decides which data type a merge of b into this type ends with, or fails if they cannot be
// combined. The receiver's type usually wins, so the order of the operands matters.
support::Result<DataType> TypeDef::TerraformMergeDataType(const TypeDef* b) const {
  const TypeDef* a = this;
  if (b == nullptr || a->Type == b->Type) return a->Type;
  const std::string& at = a->Type.str();
  const std::string& bt = b->Type.str();
  if ((at == "class" && bt == "union") || (at == "union" && bt == "class")) return a->Type;
  if (at == "enum") {
    // The recursive call only tests whether the underlying type is compatible; its result is
    // dropped and the receiver stays an enum. An enum without an underlying type accepts anything.
    if (a->Enum && a->Enum->Type) {
      auto r = a->Enum->Type->TerraformMergeDataType(b);
      if (!r) return std::unexpected(support::Errorf("unwrapping enum: %w", r.error()));
    }
    return a->Type;
  }
  if (bt == "enum") {
    if (b->Enum && b->Enum->Type) {
      auto r = a->TerraformMergeDataType(b->Enum->Type);
      if (!r) return std::unexpected(support::Errorf("unwrapping enum: %w", r.error()));
    }
    return a->Type;
  }
  // This holds only with the class as receiver; "any" merged with a class reaches the mismatch
  // error.
  if (at == "class" && bt == "any") return DataType("class");
  auto in = [](const std::string& s, std::initializer_list<const char*> set) {
    return std::any_of(set.begin(), set.end(), [&](const char* x) { return s == x; });
  };
  // Between float32 and a whole-number type the latter wins in either order: int32 with float32
  // and float32 with int32 both give int32. Two whole-number types keep the receiver's.
  if (in(at, {"int32", "bigint", "integer"}) && in(bt, {"int32", "bigint", "float32", "integer"})) return a->Type;
  if (at == "float32" && in(bt, {"bigint", "integer", "int32"})) return b->Type;
  // Wrapping ErrTypeMismatch lets callers recognise this failure through the messages added around
  // it.
  return std::unexpected(support::Errorf("%w: cannot reconcile between %s and %s",
                                         support::Error(ErrTypeMismatch), at, bt));
}

// Merges b into this type in place, recursing through members, fields and item types. A null b
// changes nothing. An error returns at once and keeps the parts already merged.
support::Error TypeDef::TerraformMerge(Arena& arena, const TypeDef* b) {
  TypeDef* a = this;
  if (b == nullptr) return {};
  auto dtype = TerraformMergeDataType(b);
  if (!dtype) return dtype.error();
  a->Type = *dtype;

  // A member of b is compared under the names that both types give it. The first match in the
  // receiver is merged; without a match, a clone is appended.
  for (TypeDef* t : b->Members()) {
    const std::string fromB = b->AssociatedTypeName(t);
    const std::string fromA = a->AssociatedTypeName(t);
    TypeDef* u = nullptr;
    for (TypeDef* m : a->Members()) {
      const std::string name = a->AssociatedTypeName(m);
      if (name == fromB || name == fromA) {
        u = m;
        break;
      }
    }
    if (u != nullptr) {
      if (auto err = u->TerraformMerge(arena, t)) {
        return support::Errorf("cannot merge associated type %q: %w", a->AssociatedTypeName(u), err);
      }
    } else {
      if (!a->AssociatedTypes) a->AssociatedTypes = std::make_shared<TypeDefs>();
      a->AssociatedTypes->push_back(t->Clone(arena));
    }
  }
  if (a->AssociatedTypes) {
    // Sorting makes the order follow the original names rather than the order in which types were
    // merged.
    std::sort(a->AssociatedTypes->begin(), a->AssociatedTypes->end(),
              [](const TypeDef* x, const TypeDef* y) { return x->OriginalName < y->OriginalName; });
  }

  auto mergeComment = [](std::shared_ptr<Comment>& mine, const std::shared_ptr<Comment>& theirs) {
    if (!theirs) return;
    if (mine) {
      // The merge runs on a clone of the other comment, so the other tree's record is not altered.
      auto merged = Comment::Clone(theirs);
      merged->Merge(mine.get());
      mine = merged;
    } else {
      mine = theirs;
    }
  };
  mergeComment(a->Comments, b->Comments);
  if (!a->Discriminator) a->Discriminator = b->Discriminator;
  if (!a->Enum) a->Enum = b->Enum;
  // What is taken from the other type is copied: the receiver is merged into again later, and
  // those merges must not reach the other tree through a shared record or node.
  if (a->Examples) MergeExamples(a->Examples.get(), b->Examples.get());
  else if (b->Examples) a->Examples = std::make_shared<ast::Examples>(*b->Examples);
  if (a->Extensions) a->Extensions->TerraformMerge(b->Extensions.get());
  else a->Extensions = TypeDefExtensions::Clone(b->Extensions);

  // Fields pair up by sanitised name, so spellings that sanitise alike are merged into one field,
  // which keeps the receiver's name.
  for (FieldDef* f : b->FieldList()) {
    FieldDef* g = nullptr;
    const std::string name = SanitizedFieldName(f->Name);
    for (FieldDef* c : a->FieldList())
      if (SanitizedFieldName(c->Name) == name) {
        g = c;
        break;
      }
    if (g != nullptr) {
      if (g->Type == nullptr) return support::Errorf("cannot merge field %q: %w", g->Name,
                                                     support::New("cannot merge into nil TypeDef"));
      // If the other field has no type, this call returns without change and the receiver's type
      // stands.
      if (auto err = g->Type->TerraformMerge(arena, f->Type)) return support::Errorf("cannot merge field %q: %w", g->Name, err);
      mergeComment(g->Comments, f->Comments);
    } else {
      if (!a->Fields) a->Fields = std::make_shared<ast::Fields>();
      a->Fields->push_back(f->Clone(arena));
    }
  }
  if (a->Fields) {
    std::sort(a->Fields->begin(), a->Fields->end(), [](const FieldDef* x, const FieldDef* y) { return x->Name < y->Name; });
  }
  if (a->ContentMediaType.empty()) a->ContentMediaType = b->ContentMediaType;
  a->Input = a->Input || b->Input;
  // Item types present on both sides are merged, one found only in b is cloned, and one found only
  // in the receiver is kept.
  if (a->ItemType && b->ItemType) {
    if (auto err = a->ItemType->TerraformMerge(arena, b->ItemType)) return support::Errorf("cannot merge item type: %w", err);
  } else if (!a->ItemType && b->ItemType) {
    a->ItemType = b->ItemType->Clone(arena);
  }
  // The shorter name wins, and a tie keeps the receiver's: "PetResponse" merged with "Pet" becomes
  // "Pet".
  if (a->Name != b->Name && b->Name.size() < a->Name.size()) a->Name = b->Name;
  a->Output = a->Output || b->Output;
  if (a->Validations) a->Validations->Merge(b->Validations.get());
  else a->Validations = Validations::Clone(b->Validations);
  return {};
}

}  // namespace generator::ast
