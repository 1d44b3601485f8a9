/*
 * Gives scripts their type-related functions: name cleaning, casing, sorting, building of types
 * and fields, buckets, operation models and cycle queries. Arguments are unwrapped from host
 * objects to AST pointers, checked for kind, passed to the service concerned, and the result is
 * wrapped again with an owner that keeps it alive. Registration picks the arena for new types and
 * a bucketer for names once, and the lambdas share them. Services missing from the run are
 * reported when a function is called, not at registration.
 */
#include "generator/pkg/jstemplate/script_funcs_types.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/script.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/imports/relative_import.h"
#include "generator/internal/register/register.h"
#include "generator/internal/sanitization/sanitization.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/jstemplate/precalculator.h"
#include "generator/pkg/jstemplate/script_args.h"
#include "support/errors.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"

namespace generator::jstemplate {

using support::js::HostValue;
using Result = support::Result<HostValue>;
using script_args::Text;

namespace script_funcs_types_detail {

namespace js = support::js;
namespace r = support::reflect;

// The script's casing object: one per catalogue, shared by every `caser()` call.
struct CaserObject {
  std::shared_ptr<const casing::Casing> casing;
  // Compares the shared pointers, so two objects are equal when they refer to the same casing
  // instance, not when two instances hold equal settings.
  bool operator==(const CaserObject&) const = default;
};
VANTOREL_OPAQUE(CaserObject, "casing.Casing");

// What keeps a value alive for as long as a script holds it.
std::shared_ptr<void> OwnerOf(const js::HostObject& o) { return o.owner ? o.owner : o.scope.lock(); }

// Merges two lifetimes into one owner. A pair is allocated only for two different, non-null
// owners; otherwise the one that exists is returned, or null when neither does.
std::shared_ptr<void> Both(std::shared_ptr<void> a, std::shared_ptr<void> b) {
  if (!b || a == b) return a;
  if (!a) return b;
  return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(std::move(a), std::move(b));
}

// The host record of kind T an argument holds, or null.
template <class T>
T* As(const HostValue& v) {
  // A plain script value, a record that is no longer alive and a record of another kind all end as
  // null. Liveness is tested before the reference is used.
  const js::HostObject* o = v.AsObject();
  return o != nullptr && o->Alive() ? o->ref.As<T>() : nullptr;
}

// Turns that null into an error naming function, argument and expected kind, as in
// "typeDefToFieldDef: type must be a TypeDef, got ...". On success the pointer is never null, so
// callers dereference it directly.
template <class T>
support::Result<T*> Required(const HostValue& v, std::string_view fn, std::string_view what, std::string_view want) {
  if (T* p = As<T>(v)) return p;
  return std::unexpected(support::Errorf("%s: %s must be %s, got %s", std::string(fn), std::string(what),
                                         std::string(want), HostTypeName(v)));
}

// The record itself is not copied; the owner passed in must be what keeps `ref` valid while the
// script holds the value.
HostValue Shared(r::AnyRef ref, std::shared_ptr<void> owner) {
  return HostValue(js::HostObject::Shared(ref, std::move(owner)));
}

bool IsClass(const ast::TypeDef* t) { return t != nullptr && t->Type == ast::datatypes::Class; }

// Needs a non-null type, which the sort ensures by asking IsClass first. A class without a field
// list counts as 0.
std::size_t FieldCount(const ast::TypeDef* t) { return t->Fields ? t->Fields->size() : 0; }

// Null and non-class types count 0, as do classes without a field list; null entries in the list
// are skipped.
std::size_t RequiredCount(const ast::TypeDef* t) {
  if (!IsClass(t) || !t->Fields) return 0;
  return static_cast<std::size_t>(
      std::count_if(t->Fields->begin(), t->Fields->end(), [](const ast::FieldDef* f) { return f && !f->Optional; }));
}

// More required fields first; types that count none, and ties, keep their order.
bool RequiredBefore(const ast::TypeDef* a, const ast::TypeDef* b) {
  if (IsClass(a) && IsClass(b)) return RequiredCount(a) > RequiredCount(b);
  // A class with no required fields ties with a non-class. For a map, a class with one required
  // field and a class with three, the order becomes three, one, map.
  if (IsClass(a) && RequiredCount(a) > 0) return true;
  return false;
}

// The elements of a list argument with their host objects; "invalid slice type" for a value
// that is not a list, a type-mismatch failure for an element of another kind.
template <class T>
support::Result<std::vector<std::pair<T*, HostValue>>> Elements(const HostValue& v, std::string_view fn,
                                                               std::string_view want) {
  const js::List* list = v.AsList();
  if (list == nullptr) return std::unexpected(support::Errorf("invalid slice type: %v", HostTypeName(v)));
  std::vector<std::pair<T*, HostValue>> out;
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    // The first element of the wrong kind ends the conversion, so callers get a full list or an
    // error, never a partial one.
    T* p = As<T>((*list)[i]);
    if (p == nullptr) {
      return std::unexpected(support::Errorf("%s: element %d must be a %s, got %s", std::string(fn),
                                             static_cast<long long>(i), std::string(want),
                                             HostTypeName((*list)[i])));
    }
    // The host value travels with the pointer: it carries the owner, and it is what goes back to
    // the script after sorting.
    out.emplace_back(p, (*list)[i]);
  }
  return out;
}

// Builds a new list from the original host values, so sorting leaves the script's own list in its
// old order while the elements remain the same records.
template <class T>
HostValue ListOf(const std::vector<std::pair<T*, HostValue>>& items) {
  js::List out;
  out.reserve(items.size());
  for (const auto& [p, v] : items) out.push_back(v);
  return HostValue(std::move(out));
}

// A new type in the arena with an empty extension map.
ast::TypeDef* NewType(ast::Arena& arena, const ast::DataType& kind) {
  // The arena owns the type, so a caller that hands it to a script must attach the arena's owner.
  ast::TypeDef* t = arena.New<ast::TypeDef>();
  t->Type = kind;
  t->EnsureExtensions();
  return t;
}

// A child record of the object the method was called on, living like it.
HostValue Child(js::CallContext& call, r::AnyRef ref) {
  const HostValue self = call.This();
  const js::HostObject* o = self.AsObject();
  // Copying the parent's host object brings its owner and scope along; only the reference is then
  // pointed at the child. Without a host object as receiver the child has no owner.
  js::HostObject child = o != nullptr ? *o : js::HostObject{};
  child.ref = ref;
  return HostValue(std::move(child));
}

HostValue TypeList(js::CallContext& call, const ast::TypeDefs& types) {
  js::List out;
  out.reserve(types.size());
  for (ast::TypeDef* t : types) {
    // Null entries become script nulls instead of being dropped, so positions match the underlying
    // list.
    out.push_back(t != nullptr ? Child(call, r::AnyRef::Of(*t)) : HostValue(js::Null{}));
  }
  return HostValue(std::move(out));
}

// Installs the four read methods for a map type M. `value` converts what Get finds into a host
// value and receives the call, so that it can build a child of the map.
template <class M, class F>
void AddMapMethods(F value) {
  auto self = [](r::AnyRef ref) -> M* { return ref.As<M>(); };
  js::RegisterHostMethods(
      r::TypeOf<M>(),
      {js::HostMethod{"Len",
                      [self](r::AnyRef ref, js::CallContext&) -> support::Result<HostValue> {
                        M* m = self(ref);
                        return HostValue(static_cast<long long>(m ? m->Len() : 0));
                      }},
       js::HostMethod{"Keys",
                      [self](r::AnyRef ref, js::CallContext&) -> support::Result<HostValue> {
                        js::List out;
                        if (M* m = self(ref)) {
                          // Keys hands back an iteration function that takes a callback; returning
                          // true asks for the next key.
                          m->Keys()([&](const std::string& key) {
                            out.emplace_back(key);
                            return true;
                          });
                        }
                        return HostValue(std::move(out));
                      }},
       js::HostMethod{"Has",
                      [self](r::AnyRef ref, js::CallContext& c) -> support::Result<HostValue> {
                        M* m = self(ref);
                        // Keys are compared as text, so a script's number 1 looks up "1".
                        return HostValue(m != nullptr && m->Has(c.Argument(0).ToString()));
                      }},
       js::HostMethod{"Get", [self, value](r::AnyRef ref, js::CallContext& c) -> support::Result<HostValue> {
                        M* m = self(ref);
                        if (m == nullptr) return HostValue();
                        auto [v, found] = m->Get(c.Argument(0).ToString());
                        // A missing key gives undefined, which keeps it distinct from a key that
                        // is present with a null value.
                        if (!found) return HostValue();
                        return value(c, v);
                      }}});
}

// The methods of the casing object and of bucket maps, registered once per process.
void RegisterMethods() {
  // The host method table is shared by the process, while catalogues may be built repeatedly and
  // from several threads; the flag lets later callers wait for the first and then skip the work.
  static std::once_flag once;
  std::call_once(once, [] {
    ast::RegisterScriptMethods();
    using Conversion = std::string (casing::Casing::*)(std::string_view) const;
    const std::vector<std::pair<const char*, Conversion>> conversions = {
        {"ToCamel", &casing::Casing::ToCamel},
        {"ToGoCamel", &casing::Casing::ToGoCamel},
        {"ToGoPascal", &casing::Casing::ToGoPascal},
        {"ToGoPascalIgnoreAcronyms", &casing::Casing::ToGoPascalIgnoreAcronyms},
        {"ToKEBAB", &casing::Casing::ToKEBAB},
        {"ToKebab", &casing::Casing::ToKebab},
        {"ToPascal", &casing::Casing::ToPascal},
        {"ToSNAKE", &casing::Casing::ToSNAKE},
        {"ToSnake", &casing::Casing::ToSnake}};
    std::vector<js::HostMethod> methods;
    for (const auto& [name, fn] : conversions) {
      // The member pointer is captured by value because the conversion table is gone once
      // registration ends.
      methods.push_back(js::HostMethod{
          name, [fn](r::AnyRef ref, js::CallContext& c) -> support::Result<HostValue> {
            const CaserObject* o = ref.As<CaserObject>();
            // Guards the member call below, which needs both a record of the right kind and a
            // casing inside it.
            if (o == nullptr || !o->casing) return std::unexpected(support::New("method called on the wrong record"));
            const HostValue arg = c.Argument(0);
            return HostValue(((*o->casing).*fn)(arg.IsString() ? arg.AsString() : arg.ToString()));
          }});
    }
    js::RegisterHostMethods(r::TypeOf<CaserObject>(), std::move(methods));
    AddMapMethods<ast::BucketedTypesMap>(
        [](js::CallContext& c, const std::shared_ptr<ast::TypeDefsMap>& inner) -> support::Result<HostValue> {
          // A bucket stored without a map reads as null, while an unknown bucket name reads as
          // undefined.
          if (!inner) return HostValue(js::Null{});
          return Child(c, r::AnyRef::Of(*inner));
        });
    AddMapMethods<ast::TypeDefsMap>([](js::CallContext& c, const ast::TypeDefs& types) -> support::Result<HostValue> {
      return TypeList(c, types);
    });
  });
}

// The services of the run, or a failure naming what is missing.
support::Result<subsystem::Subsystem*> Run(const Config& cfg) {
  if (cfg.Subsystem == nullptr) return std::unexpected(support::New("no run services configured"));
  return cfg.Subsystem;
}

}  // namespace script_funcs_types_detail

// Reads the "customCasings" language setting. Missing services, a missing configuration, an absent
// setting or one that is not a map lead to the default casing instead of an error.
casing::Casing CatalogueCasing(const Config& cfg) {
  if (cfg.Subsystem == nullptr || !cfg.Subsystem->Config) return casing::Casing();
  auto value = cfg.Subsystem->Config->GetLanguageConfigValue("customCasings");
  if (!value) return casing::Casing();
  const auto* map = value->As<std::map<std::string, support::reflect::AnyValue>>();
  if (map == nullptr) return casing::Casing();
  return casing::NewCasingFromCustomCasings(*map);
}

void AddTypeScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const Config& cfg,
                        std::shared_ptr<const casing::Casing> casingObject) {
  namespace d = script_funcs_types_detail;
  namespace js = support::js;
  namespace r = support::reflect;
  // Runs before the functions are entered, so the objects they return already have their methods
  // when a script first sees them.
  d::RegisterMethods();
  // The configuration is copied, but the subsystem and bucketer inside it are plain pointers, so
  // both must outlive the registered functions.
  auto conf = std::make_shared<const Config>(cfg);
  // A caller may pass null and gets the default casing, which keeps the pointer in the casing
  // object non-null.
  if (!casingObject) casingObject = std::make_shared<const casing::Casing>();
  auto caser = std::make_shared<d::CaserObject>(d::CaserObject{std::move(casingObject)});

  // New types live in the run's arena (kept by the register), else in one of the catalogue.
  std::shared_ptr<void> arenaOwner;
  ast::Arena* arena = nullptr;
  // Using the register's arena places script-made types beside the run's own. The owner is kept
  // next to the raw pointer, and the lambdas capture both, so the arena lasts as long as the
  // functions do.
  if (conf->Subsystem != nullptr && conf->Subsystem->Register && conf->Subsystem->Register->Arena) {
    arenaOwner = conf->Subsystem->Register->Arena;
    arena = conf->Subsystem->Register->Arena.get();
  } else {
    // Without a register, one private arena serves the whole catalogue. The raw pointer is taken
    // before the owner is moved away.
    auto own = std::make_shared<ast::Arena>();
    arena = own.get();
    arenaOwner = std::move(own);
  }
  // The model name needs only the configuration: without the run's bucketer, one of our own.
  std::shared_ptr<buckettypes::Bucketer> ownBucketer;
  // With neither a bucketer nor a configuration this stays null, and the name function reports it
  // when called.
  if (conf->Bucketer == nullptr && conf->Subsystem != nullptr && conf->Subsystem->Config) {
    ownBucketer = std::make_shared<buckettypes::Bucketer>(
        buckettypes::Bucketer::Options{.Config = conf->Subsystem->Config.get(), .Target = conf->Subsystem->Target.Target});
  }

  funcs["sanitizeName"] = [](templating::CallContext& c) -> Result {
    const HostValue name = c.Argument(0);
    return HostValue(sanitization::SanitizeName(name.IsString() ? name.AsString() : name.ToString()));
  };
  funcs["sanitizeFile"] = [](templating::CallContext& c) -> Result {
    return HostValue(sanitization::SanitizeFile(Text(c, 0), Text(c, 1)));
  };
  funcs["pythonRelativeImport"] = [](templating::CallContext& c) -> Result {
    return HostValue(imports::PythonRelativeImport(Text(c, 0), Text(c, 1)));
  };
  // Repeated calls return the same object, which is also its own owner, so a script may keep it
  // after the catalogue is gone.
  funcs["caser"] = [caser](templating::CallContext&) -> Result { return d::Shared(r::AnyRef::Of(*caser), caser); };

  funcs["sortTypeDefFieldCount"] = [](templating::CallContext& c) -> Result {
    auto items = d::Elements<ast::TypeDef>(c.Argument(0), "sortTypeDefFieldCount", "TypeDef");
    if (!items) return std::unexpected(items.error());
    // Classes come first, fewest fields leading; other types follow in their given order. A map, a
    // class with three fields and a class with one become one, three, map. The stable sort keeps
    // ties in place.
    std::stable_sort(items->begin(), items->end(), [](const auto& a, const auto& b) {
      if (d::IsClass(a.first) != d::IsClass(b.first)) return d::IsClass(a.first);
      return d::IsClass(a.first) && d::FieldCount(a.first) < d::FieldCount(b.first);
    });
    return d::ListOf(*items);
  };
  funcs["sortTypeDefRequiredFieldsDescending"] = [](templating::CallContext& c) -> Result {
    auto items = d::Elements<ast::TypeDef>(c.Argument(0), "sortTypeDefRequiredFieldsDescending", "TypeDef");
    if (!items) return std::unexpected(items.error());
    std::stable_sort(items->begin(), items->end(),
                     [](const auto& a, const auto& b) { return d::RequiredBefore(a.first, b.first); });
    return d::ListOf(*items);
  };
  funcs["sortDiscriminatorMappingRequiredFieldsDescending"] = [](templating::CallContext& c) -> Result {
    auto items = d::Elements<ast::DiscriminatorMapping>(c.Argument(0), "sortDiscriminatorMappingRequiredFieldsDescending",
                                                        "DiscriminatorMapping");
    if (!items) return std::unexpected(items.error());
    // Checked before sorting because the comparison would quietly rank a missing type as one with
    // no required fields; the error names the mapping instead.
    for (const auto& [m, v] : *items) {
      if (m->Type == nullptr) return std::unexpected(support::Errorf("discriminator mapping %q has no type", m->Name));
    }
    std::stable_sort(items->begin(), items->end(),
                     [](const auto& a, const auto& b) { return d::RequiredBefore(a.first->Type, b.first->Type); });
    return d::ListOf(*items);
  };

  funcs["getAllTypes"] = [conf](templating::CallContext&) -> Result {
    auto run = d::Run(*conf);
    if (!run) return std::unexpected(run.error());
    const std::shared_ptr<register_::Register>& reg = (*run)->Register;
    // A run may have services but no register, so the two are tested separately and fail with
    // different messages.
    if (!reg) return std::unexpected(support::New("no type register in this run"));
    js::List out;
    const ast::TypeDefs types = reg->AllTypes();
    out.reserve(types.size());
    // The register is the owner of every returned type, so one type kept by a script keeps the
    // whole register alive.
    for (ast::TypeDef* t : types) out.push_back(d::Shared(r::AnyRef::Of(*t), reg));
    return HostValue(std::move(out));
  };
  funcs["getGenericMapTypeDef"] = [arena, arenaOwner](templating::CallContext&) -> Result {
    // Both types are new on each call, so a script that changes the map type does not affect one
    // obtained earlier.
    ast::TypeDef* t = d::NewType(*arena, ast::datatypes::Map);
    t->ItemType = d::NewType(*arena, ast::datatypes::Any);
    return d::Shared(r::AnyRef::Of(*t), arenaOwner);
  };
  funcs["getGenericArrayTypeDef"] = [arena, arenaOwner](templating::CallContext&) -> Result {
    ast::TypeDef* t = d::NewType(*arena, ast::datatypes::Array);
    // The element type is a separate new record, reachable through the array type and held by the
    // same arena.
    t->ItemType = d::NewType(*arena, ast::datatypes::Any);
    return d::Shared(r::AnyRef::Of(*t), arenaOwner);
  };
  funcs["createZeroTypeDef"] = [arena, arenaOwner](templating::CallContext&) -> Result {
    // The default-constructed kind is left for the script to set; the extension map already
    // exists.
    return d::Shared(r::AnyRef::Of(*d::NewType(*arena, ast::DataType{})), arenaOwner);
  };
  funcs["typeDefToFieldDef"] = [arena, arenaOwner](templating::CallContext& c) -> Result {
    const HostValue typeArg = c.Argument(0);
    auto type = d::Required<ast::TypeDef>(typeArg, "typeDefToFieldDef", "type", "a TypeDef");
    if (!type) return std::unexpected(type.error());
    const HostValue fieldArg = c.Argument(1);
    const ast::FieldDef* given = nullptr;
    // Null, undefined and an omitted argument mean "no field given"; another value must be a
    // FieldDef or the call fails.
    if (!fieldArg.IsNullish()) {
      auto f = d::Required<ast::FieldDef>(fieldArg, "typeDefToFieldDef", "field", "a FieldDef");
      if (!f) return std::unexpected(f.error());
      given = *f;
    }
    ast::FieldDef* field = arena->New<ast::FieldDef>();
    // A given field supplies both names. Without one, the type's name is used and the original
    // name stays empty.
    field->Name = given != nullptr ? given->Name : (*type)->Name;
    field->OriginalName = given != nullptr ? given->OriginalName : std::string();
    // The field points at the script's type and does not copy it, so later changes to the type
    // show through the field.
    field->Type = *type;
    // Both flags come from the third and fourth arguments, even when a field was given; its own
    // flags are not carried over.
    field->Optional = script_args::Boolean(c.Argument(2));
    field->Nullable = script_args::Boolean(c.Argument(3));
    // Two owners are needed: the field lives in this arena, while its type may belong to another.
    // The dereference holds because the argument was already accepted as a host record.
    return d::Shared(r::AnyRef::Of(*field), d::Both(arenaOwner, d::OwnerOf(*typeArg.AsObject())));
  };
  // The sort function is created once at registration and kept in the lambda.
  funcs["topologicalSortTypeDefs"] = [sort = ast::TopologicalSortTypeDefsFunction()](templating::CallContext& c) -> Result {
    // Tested here so that a value that is no list fails with the same wording as the other sort
    // functions.
    if (c.Argument(0).AsList() == nullptr) {
      return std::unexpected(support::Errorf("invalid slice type: %v", HostTypeName(c.Argument(0))));
    }
    return sort(c.Call());
  };

  funcs["createBucket"] = [](templating::CallContext& c) -> Result {
    // The script's map is changed in place, and the call itself answers undefined.
    auto buckets = d::Required<ast::BucketedTypesMap>(c.Argument(0), "createBucket", "buckets", "a bucket map");
    if (!buckets) return std::unexpected(buckets.error());
    (*buckets)->Set(Text(c, 1), std::make_shared<ast::TypeDefsMap>());
    return HostValue();
  };
  funcs["addTypeToBucket"] = [](templating::CallContext& c) -> Result {
    const HostValue bucketsArg = c.Argument(0);
    auto buckets = d::Required<ast::BucketedTypesMap>(bucketsArg, "addTypeToBucket", "buckets", "a bucket map");
    if (!buckets) return std::unexpected(buckets.error());
    auto type = d::Required<ast::TypeDef>(c.Argument(2), "addTypeToBucket", "type", "a TypeDef");
    if (!type) return std::unexpected(type.error());
    // The map stays the script's: an aliasing pointer that keeps its owner.
    buckettypes::AddTypeToBucket(
        buckettypes::BucketedTypes(d::OwnerOf(*bucketsArg.AsObject()), *buckets), Text(c, 1), *type);
    // Returns the same host object it was given, now holding the type, so a script can feed the
    // result into the next call.
    return bucketsArg;
  };
  funcs["getOperationModels"] = [conf](templating::CallContext& c) -> Result {
    const HostValue opArg = c.Argument(0);
    auto op = d::Required<ast::Operation>(opArg, "getOperationModels", "operation", "an Operation");
    if (!op) return std::unexpected(op.error());
    // The private bucketer made at registration is no substitute here: it serves model names only,
    // and models need the run's own.
    if (conf->Bucketer == nullptr) return std::unexpected(support::New("no model bucketer in this run"));
    auto models = conf->Bucketer->GetOperationModels(**op, script_args::Boolean(c.Argument(1)),
                                                     script_args::Boolean(c.Argument(2)),
                                                     script_args::Boolean(c.Argument(3)));
    if (!models) return std::unexpected(models.error());
    // A null result becomes a new empty map, so the script can call Len or Keys without a null
    // check.
    buckettypes::BucketedTypes map = *models ? *models : buckettypes::NewBucketedTypes();
    // The map's types belong to the operation's AST.
    return d::Shared(r::AnyRef::Of(*map), d::Both(map, d::OwnerOf(*opArg.AsObject())));
  };
  funcs["getOperationModelName"] = [conf, ownBucketer](templating::CallContext& c) -> Result {
    auto op = d::Required<ast::Operation>(c.Argument(0), "getOperationModelName", "operation", "an Operation");
    if (!op) return std::unexpected(op.error());
    // The run's bucketer takes precedence; the private one is the fallback and may itself be null.
    const buckettypes::Bucketer* bucketer = conf->Bucketer != nullptr ? conf->Bucketer : ownBucketer.get();
    if (bucketer == nullptr) return std::unexpected(support::New("no run configuration for model names"));
    auto name = bucketer->GetOperationModelName(**op);
    if (!name) return std::unexpected(name.error());
    return HostValue(std::move(*name));
  };
  funcs["areCircular"] = [conf](templating::CallContext& c) -> Result {
    auto a = d::Required<ast::TypeDef>(c.Argument(0), "areCircular", "a", "a TypeDef");
    if (!a) return std::unexpected(a.error());
    auto b = d::Required<ast::TypeDef>(c.Argument(1), "areCircular", "b", "a TypeDef");
    if (!b) return std::unexpected(b.error());
    // Arguments are checked before services, so a wrong argument is reported as such even in a run
    // without services.
    auto run = d::Run(*conf);
    if (!run) return std::unexpected(run.error());
    if (!(*run)->Cycles) return std::unexpected(support::New("no cycle detector in this run"));
    return HostValue((*run)->Cycles->AreCircular(*a, *b));
  };
  funcs["isPartOfCycle"] = [conf](templating::CallContext& c) -> Result {
    auto t = d::Required<ast::TypeDef>(c.Argument(0), "isPartOfCycle", "type", "a TypeDef");
    if (!t) return std::unexpected(t.error());
    auto run = d::Run(*conf);
    if (!run) return std::unexpected(run.error());
    // The detector is looked up on each call, so it has to be present when the script asks, not
    // when the function is registered.
    if (!(*run)->Cycles) return std::unexpected(support::New("no cycle detector in this run"));
    return HostValue((*run)->Cycles->IsPartOfCycle(*t));
  };
}

}  // namespace generator::jstemplate
